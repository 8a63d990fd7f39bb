// Uptime, load average and the CPU's temperature, over fixture snapshots of
// /proc and /sys and against this machine's own numbers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "figures/SystemFigures.h"
#include "proc/CpuSensors.h"
#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"
#include "tests/support/ProcFixture.h"

namespace {

using tavik_test::CProcFixture;

TEST(SystemFiguresTest, UptimeAndLoadFromProc) {
    CProcFixture fixture;
    tavik::CUptimeAndLoad figures(fixture.Machine());
    ULONGLONG seconds = 7;
    tavik::LoadAverages load;
    EXPECT_FALSE(figures.Uptime(seconds));  // no file
    EXPECT_FALSE(figures.LoadAverage(load));

    fixture.Write("proc/uptime", "350000.99 1.00\n");
    fixture.Write("proc/loadavg", "0.52 1.07 12.00 2/300 999\n");
    ASSERT_TRUE(figures.Uptime(seconds));
    EXPECT_EQ(seconds, 350000u);
    ASSERT_TRUE(figures.LoadAverage(load));
    EXPECT_EQ(load.one, 52u);
    EXPECT_EQ(load.five, 107u);
    EXPECT_EQ(load.fifteen, 1200u);

    // Read afresh each time, from the file kept open.
    fixture.Write("proc/uptime", "350001.00 1.00\n");
    fixture.Write("proc/loadavg", "garbled\n");
    ASSERT_TRUE(figures.Uptime(seconds));
    EXPECT_EQ(seconds, 350001u);
    EXPECT_FALSE(figures.LoadAverage(load));
}

// Intel's coretemp, as it lists itself.
void WriteCoretemp(const CProcFixture& fixture, const char* pszPackage) {
    fixture.Write("sys/class/hwmon/hwmon1/name", "coretemp\n");
    fixture.Write("sys/class/hwmon/hwmon1/temp1_label", "Package id 0\n");
    fixture.Write("sys/class/hwmon/hwmon1/temp1_input", pszPackage);
    fixture.Write("sys/class/hwmon/hwmon1/temp2_label", "Core 0\n");
    fixture.Write("sys/class/hwmon/hwmon1/temp2_input", "39000\n");
}

TEST(SystemFiguresTest, TemperatureOfTheCpuPackage) {
    CProcFixture fixture;
    fixture.Write("sys/class/hwmon/hwmon0/name", "nvme\n");
    fixture.Write("sys/class/hwmon/hwmon0/temp1_input", "35000\n");
    fixture.Write("sys/class/thermal/thermal_zone0/type", "acpitz\n");
    fixture.Write("sys/class/thermal/thermal_zone0/temp", "27800\n");
    WriteCoretemp(fixture, "47500\n");

    tavik::CCpuTemperature temperature(fixture.Machine());
    int tenths = 0;
    ASSERT_TRUE(temperature.Read(tenths));
    EXPECT_EQ(tenths, 475);
    fixture.Write("sys/class/hwmon/hwmon1/temp1_input", "61234\n");
    ASSERT_TRUE(temperature.Read(tenths));
    EXPECT_EQ(tenths, 612);
}

// A machine without a CPU sensor reads n/a; it is looked at again after a
// minute of reads, as a sensor's driver may load late, and a sensor that goes
// is looked for again at once.
TEST(SystemFiguresTest, TemperatureWithoutASensor) {
    CProcFixture fixture;
    fixture.Write("sys/class/hwmon/hwmon0/name", "nvme\n");
    fixture.Write("sys/class/hwmon/hwmon0/temp1_input", "35000\n");
    tavik::CCpuTemperature temperature(fixture.Machine());
    int tenths = 4242;
    EXPECT_FALSE(temperature.Read(tenths));
    EXPECT_EQ(tenths, 4242);

    WriteCoretemp(fixture, "50000\n");
    int nReads = 1;
    while (!temperature.Read(tenths) && nReads < 100) ++nReads;
    EXPECT_EQ(nReads, 61);
    EXPECT_EQ(tenths, 500);

    // The driver unloads; a thermal zone is still there.
    fixture.Remove("sys/class/hwmon/hwmon1");
    fixture.Write("sys/class/thermal/thermal_zone3/type", "x86_pkg_temp\n");
    fixture.Write("sys/class/thermal/thermal_zone3/temp", "48000\n");
    ASSERT_TRUE(temperature.Read(tenths));
    EXPECT_EQ(tenths, 480);

    // A reading the sensor cannot give (a zone whose device sleeps) is n/a.
    fixture.Write("sys/class/thermal/thermal_zone3/temp", "");
    EXPECT_FALSE(temperature.Read(tenths));
}

// A sensor the user named is read, and no other: a name no sensor has (yet)
// reads n/a, and is looked for again after a minute of reads.
TEST(SystemFiguresTest, TemperatureOfTheSensorNamed) {
    CProcFixture fixture;
    WriteCoretemp(fixture, "47500\n");
    fixture.Write("sys/class/hwmon/hwmon0/name", "nvme\n");
    fixture.Write("sys/class/hwmon/hwmon0/temp1_input", "35900\n");
    int tenths = 0;
    tavik::CCpuTemperature nvme(fixture.Machine(), "nvme/temp1");
    ASSERT_TRUE(nvme.Read(tenths));
    EXPECT_EQ(tenths, 359);
    tavik::CCpuTemperature core(fixture.Machine(), "coretemp/temp2");
    ASSERT_TRUE(core.Read(tenths));
    EXPECT_EQ(tenths, 390);
    tavik::CCpuTemperature cpu(fixture.Machine(), tavik::kCpuSensorName);
    ASSERT_TRUE(cpu.Read(tenths));
    EXPECT_EQ(tenths, 475);

    tavik::CCpuTemperature later(fixture.Machine(), "amdgpu/temp1");
    EXPECT_FALSE(later.Read(tenths));
    fixture.Write("sys/class/hwmon/hwmon5/name", "amdgpu\n");
    fixture.Write("sys/class/hwmon/hwmon5/temp1_input", "55000\n");
    int nReads = 1;
    while (!later.Read(tenths) && nReads < 100) ++nReads;
    EXPECT_EQ(nReads, 61);
    EXPECT_EQ(tenths, 550);
}

TEST(SystemFiguresTest, TemperatureUnits) {
    const struct {
        int tenthsC, tenthsF;
    } kCases[] = {
        {0, 320},           {1000, 2120},       {475, 1175},
        {471, 1168},                                         // 116.78 F
        {-400, -400},       {-178, -0},         {-179, -2},  // -0.22 F
        {3, 325},           {-1, 318},          {2147483647 / 9, 429497049},
        {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN},  // past any reading: held, not wrapped
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tenthsC);
        EXPECT_EQ(tavik::TenthsInUnit(c.tenthsC, tavik::TemperatureUnit::Fahrenheit), c.tenthsF);
        EXPECT_EQ(tavik::TenthsInUnit(c.tenthsC, tavik::TemperatureUnit::Celsius), c.tenthsC);
    }
}

// What --list-sensors prints of a fixture machine: each sensor by the name a
// setting takes, its label and its reading, the CPU's marked.
TEST(SystemFiguresTest, SensorList) {
    CProcFixture fixture;
    fixture.Write("sys/class/hwmon/hwmon0/name", "nvme\n");
    fixture.Write("sys/class/hwmon/hwmon0/temp1_input", "35850\n");
    fixture.Write("sys/class/hwmon/hwmon0/temp1_label", "Composite\n");
    WriteCoretemp(fixture, "-1500\n");
    fixture.Write("sys/class/thermal/thermal_zone0/type", "acpitz\n");
    fixture.Write("sys/class/thermal/thermal_zone0/temp", "");  // a zone that gives no reading
    EXPECT_EQ(tavik::SensorListLines(tavik::ReadTemperatureSensors(fixture.Machine())),
              (std::vector<std::string>{
                  "nvme/temp1      Composite     35.8C",
                  "coretemp/temp1  Package id 0  -1.5C  cpu",
                  "coretemp/temp2  Core 0        39.0C",
                  "zone/acpitz     -             n/a",
              }));
    EXPECT_TRUE(tavik::SensorListLines({}).empty());
}

// The same figures the kernel gives this machine, by other ways of asking.
TEST(SystemFiguresTest, AgreeWithThisMachine) {
    ULONGLONG seconds = 0;
    tavik::CUptimeAndLoad figures;  // this machine's
    ASSERT_TRUE(figures.Uptime(seconds));
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(boot.tv_sec), 2.0);

    tavik::LoadAverages load;
    double system[3];
    ASSERT_TRUE(figures.LoadAverage(load));
    ASSERT_EQ(getloadavg(system, 3), 3);
    // The load moves only every five seconds; a read across a change may differ.
    EXPECT_NEAR(load.one / 100.0, system[0], 0.5 + system[0] / 4);
    EXPECT_NEAR(load.fifteen / 100.0, system[2], 0.1 + system[2] / 10);

    // Every sensor listed reads by its name what the list read.
    for (const tavik::SensorReading& reading : tavik::ReadTemperatureSensors()) {
        SCOPED_TRACE(reading.name);
        tavik::CCpuTemperature named(tavik::CMachine(), reading.name);
        int tenthsNamed = 0;
        EXPECT_EQ(named.Read(tenthsNamed), reading.bKnown);
        if (reading.bKnown) {
            EXPECT_NEAR(tenthsNamed, reading.tenthsC, 50);
        }
    }

    // A CPU sensor where the kernel lists one, reading what its file says.
    std::vector<tavik::TemperatureSensor> sensors;
    tavik::ListTemperatureSensors(tavik::MachineProcRoot(), sensors);
    const int nChosen = tavik::ChooseCpuSensor(sensors);
    tavik::CCpuTemperature temperature;  // this machine's
    int tenths = 0;
    const bool bRead = temperature.Read(tenths);
    if (nChosen < 0) {
        EXPECT_FALSE(bRead) << "no CPU sensor here, yet a temperature of " << tenths;
        return;
    }
    std::string text;
    int direct = 0;
    ASSERT_TRUE(tavik::MachineProcRoot().ReadFile(
        sensors[static_cast<size_t>(nChosen)].path.c_str(), text));
    ASSERT_TRUE(tavik::ParseMillidegrees(text, direct));
    ASSERT_TRUE(bRead);
    EXPECT_NEAR(tenths, direct, 50);  // five degrees: it moves between the reads
    EXPECT_GT(tenths, -400);
    EXPECT_LT(tenths, 1500);
}

}  // namespace
