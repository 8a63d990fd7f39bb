// Which temperature sensor is the CPU's, from tables of the sensors machines
// list, and the listing of /sys over fixture folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "proc/CpuSensors.h"
#include "tests/support/ProcFixture.h"

namespace {

using tavik::TemperatureSensor;
const TemperatureSensor::Kind Hwmon = TemperatureSensor::Hwmon;
const TemperatureSensor::Kind Zone = TemperatureSensor::ThermalZone;

struct ChoiceCase {
    const char* pszName;
    std::vector<TemperatureSensor> sensors;
    int nChosen;
};

const ChoiceCase kChoiceCases[] = {
    {"IntelPackageOverCoresAndZones",
     {{Zone, "acpitz", "", "z0", ""},
      {Hwmon, "nvme", "Composite", "n", ""},
      {Hwmon, "coretemp", "Core 0", "c0", ""},
      {Hwmon, "coretemp", "Package id 0", "p", ""},
      {Zone, "x86_pkg_temp", "", "z1", ""}},
     3},
    {"IntelPackageOfOlderKernels",
     {{Hwmon, "coretemp", "Core 0", "c0", ""}, {Hwmon, "coretemp", "Physical id 0", "p", ""}},
     1},
    {"AmdTdieOverTctl",
     {{Hwmon, "k10temp", "Tctl", "t", ""},
      {Hwmon, "k10temp", "Tdie", "d", ""},
      {Hwmon, "k10temp", "Tccd1", "c", ""}},
     1},
    {"AmdTctlAlone", {{Hwmon, "amdgpu", "edge", "g", ""}, {Hwmon, "k10temp", "Tctl", "t", ""}}, 1},
    {"Zenpower", {{Hwmon, "zenpower", "Tdie", "d", ""}}, 0},
    {"PackageZoneOverOtherZones",
     {{Zone, "acpitz", "", "a", ""},
      {Zone, "x86_pkg_temp", "", "x", ""},
      {Zone, "cpu-thermal", "", "c", ""}},
     1},
    {"PackageZoneOverACore",
     {{Hwmon, "coretemp", "Core 0", "c", ""}, {Zone, "x86_pkg_temp", "", "x", ""}},
     1},
    {"ArmBoardZoneNamedForTheCpu",
     {{Zone, "gpu-thermal", "", "g", ""}, {Zone, "CPU-therm", "", "c", ""}},
     1},
    {"ArmBoardHwmonNamedForTheCpu", {{Hwmon, "cpu_thermal", "", "c", ""}}, 0},
    {"FirstZoneElse", {{Zone, "acpitz", "", "a", ""}, {Zone, "pch_skylake", "", "p", ""}}, 0},
    // A disk's, a graphics card's or a wireless card's sensor is not the CPU's.
    {"NoCpuSensor",
     {{Hwmon, "nvme", "Composite", "n", ""},
      {Hwmon, "amdgpu", "edge", "g", ""},
      {Hwmon, "iwlwifi_1", "", "w", ""}},
     -1},
    {"None", {}, -1},
};

TEST(CpuSensorsTest, ChoosesTheCpuPackage) {
    for (const ChoiceCase& c : kChoiceCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(tavik::ChooseCpuSensor(c.sensors), c.nChosen);
    }
}

// hwmon chips and their inputs, then zones, each in the order of their
// numbers (hwmon10 after hwmon2), with the names and labels they have.
TEST(CpuSensorsTest, ListsHwmonThenZonesByNumber) {
    tavik_test::CProcFixture fixture;
    fixture.Write("sys/class/hwmon/hwmon10/name", "k10temp\n");
    fixture.Write("sys/class/hwmon/hwmon10/temp1_input", "51000\n");
    fixture.Write("sys/class/hwmon/hwmon10/temp1_label", "Tctl\n");
    fixture.Write("sys/class/hwmon/hwmon2/name", "nvme\n");
    fixture.Write("sys/class/hwmon/hwmon2/temp10_input", "38000\n");
    fixture.Write("sys/class/hwmon/hwmon2/temp2_input", "39000\n");
    fixture.Write("sys/class/hwmon/hwmon2/temp2_max", "80000\n");  // not an input
    fixture.Write("sys/class/thermal/thermal_zone1/type", "x86_pkg_temp\n");
    fixture.Write("sys/class/thermal/thermal_zone1/temp", "50000\n");
    fixture.Write("sys/class/thermal/cooling_device0/type", "Fan\n");  // not a zone

    std::vector<TemperatureSensor> sensors;
    tavik::ListTemperatureSensors(fixture.Root(), sensors);
    std::vector<std::string> listed;
    for (const TemperatureSensor& s : sensors)
        listed.push_back(std::string(s.kind == Hwmon ? "hwmon " : "zone ") + s.chip + " '" +
                         s.label + "' " + s.path);
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "hwmon nvme '' /sys/class/hwmon/hwmon2/temp2_input",
                          "hwmon nvme '' /sys/class/hwmon/hwmon2/temp10_input",
                          "hwmon k10temp 'Tctl' /sys/class/hwmon/hwmon10/temp1_input",
                          "zone x86_pkg_temp '' /sys/class/thermal/thermal_zone1/temp",
                      }));
}

TEST(CpuSensorsTest, NoSysListsNothing) {
    tavik_test::CProcFixture fixture;
    std::vector<TemperatureSensor> sensors{{Zone, "left over", "", "x", "zone/left over"}};
    tavik::ListTemperatureSensors(fixture.Root(), sensors);
    EXPECT_TRUE(sensors.empty());
}

// The names a user chooses a sensor by: the chip's name and the input, told
// apart by the device where two chips share a name, and by number where two
// zones share a type; the same names whatever order the kernel numbered the
// chips in.
TEST(CpuSensorsTest, NamesStayTheSameAcrossNumbering) {
    for (const bool bSwapped : {false, true}) {
        SCOPED_TRACE(bSwapped ? "numbered the other way" : "numbered one way");
        tavik_test::CProcFixture fixture;
        auto chip = [&](int nHwmon, const char* pszName, const char* pszDevice) {
            const std::string folder = "sys/class/hwmon/hwmon" + std::to_string(nHwmon);
            fixture.Write(folder + "/name", std::string(pszName) + "\n");
            fixture.Write(folder + "/temp1_input", "40000\n");
            if (pszDevice)
                std::filesystem::create_directory_symlink(
                    std::string("../../../devices/pci0000:00/") + pszDevice,
                    fixture.m_root / folder / "device");
        };
        chip(bSwapped ? 3 : 1, "nvme", "nvme0");
        chip(bSwapped ? 1 : 3, "nvme", "nvme1");
        chip(2, "coretemp", "coretemp.0");
        chip(4, "acpitz", nullptr);
        fixture.Write("sys/class/hwmon/hwmon2/temp1_label", "Package id 0\n");
        for (int nZone : {0, 1}) {
            const std::string folder = "sys/class/thermal/thermal_zone" + std::to_string(nZone);
            fixture.Write(folder + "/type", "acpitz\n");
            fixture.Write(folder + "/temp", "30000\n");
        }
        fixture.Write("sys/class/thermal/thermal_zone2/type", "x86_pkg_temp\n");
        fixture.Write("sys/class/thermal/thermal_zone2/temp", "41000\n");

        std::vector<TemperatureSensor> sensors;
        tavik::ListTemperatureSensors(fixture.Root(), sensors);
        std::vector<std::string> names;
        for (const TemperatureSensor& s : sensors) names.push_back(s.name + " " + s.path);
        const std::string first = bSwapped ? "nvme@nvme1" : "nvme@nvme0";
        const std::string third = bSwapped ? "nvme@nvme0" : "nvme@nvme1";
        EXPECT_EQ(names, (std::vector<std::string>{
                             first + "/temp1 /sys/class/hwmon/hwmon1/temp1_input",
                             "coretemp/temp1 /sys/class/hwmon/hwmon2/temp1_input",
                             third + "/temp1 /sys/class/hwmon/hwmon3/temp1_input",
                             "acpitz/temp1 /sys/class/hwmon/hwmon4/temp1_input",
                             "zone@0/acpitz /sys/class/thermal/thermal_zone0/temp",
                             "zone@1/acpitz /sys/class/thermal/thermal_zone1/temp",
                             "zone/x86_pkg_temp /sys/class/thermal/thermal_zone2/temp",
                         }));
        EXPECT_EQ(tavik::FindSensor(sensors, "nvme@nvme1/temp1"), bSwapped ? 0 : 2);
        EXPECT_EQ(tavik::FindSensor(sensors, "zone/x86_pkg_temp"), 6);
        EXPECT_EQ(tavik::FindSensor(sensors, "nvme/temp1"), -1);  // which of two?
        EXPECT_EQ(tavik::FindSensor(sensors, "coretemp/temp2"), -1);
    }
}

}  // namespace
