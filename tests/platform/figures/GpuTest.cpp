// The GPU's figures over fixture DRM cards, through a stand-in NVML loaded at
// run time, and the engines' sum as Task Manager makes it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "figures/Gpu.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProcFixture.h"
#include "win32/Clock.h"

namespace {

using tavik_test::CProcFixture;

// A DRM card whose device's driver is pszDriver.
std::string AddCard(const CProcFixture& fixture, int nCard, const char* pszDriver) {
    const std::string device = "devices/pci0000:00/0000:0" + std::to_string(nCard) + ":00.0";
    std::filesystem::create_directories(fixture.m_root / "sys" / device);
    std::filesystem::create_directories(fixture.m_root / "sys/bus/pci/drivers" / pszDriver);
    std::filesystem::create_directory_symlink(std::string("../../../bus/pci/drivers/") + pszDriver,
                                              fixture.m_root / "sys" / device / "driver");
    const std::string card = "sys/class/drm/card" + std::to_string(nCard);
    std::filesystem::create_directories(fixture.m_root / card);
    std::filesystem::create_directory_symlink(fixture.m_root / "sys" / device,
                                              fixture.m_root / card / "device");
    fixture.Write("sys/class/drm/card" + std::to_string(nCard) + "-HDMI-A-1/status", "connected\n");
    return card;
}

class GpuTest : public testing::Test {
protected:
    tavik_test::CFakeClock m_clock{1000};
    tavik::CScopedClock m_scopedClock{&m_clock};
    CProcFixture m_fixture;
    // No NVML: a path where there is none.
    const std::string m_noNvml = (m_fixture.m_root / "no-libnvidia-ml.so.1").string();
};

// amdgpu: the board's "edge" temperature of its hwmon, and gpu_busy_percent.
TEST_F(GpuTest, Amdgpu) {
    const std::string card = AddCard(m_fixture, 1, "amdgpu");
    m_fixture.Write(card + "/device/hwmon/hwmon4/temp2_label", "junction\n");
    m_fixture.Write(card + "/device/hwmon/hwmon4/temp2_input", "71000\n");
    m_fixture.Write(card + "/device/hwmon/hwmon4/temp1_label", "edge\n");
    m_fixture.Write(card + "/device/hwmon/hwmon4/temp1_input", "54000\n");
    m_fixture.Write(card + "/device/gpu_busy_percent", "23\n");
    tavik::CGpu gpu(m_fixture.Machine(), m_noNvml.c_str());
    tavik::GpuFigures figures;
    ASSERT_TRUE(gpu.Read(figures));
    EXPECT_TRUE(figures.bTemperature);
    EXPECT_EQ(figures.tenthsC, 540);
    EXPECT_TRUE(figures.bLoad);
    EXPECT_EQ(figures.loadPercent, 23);
    m_fixture.Write(card + "/device/gpu_busy_percent", "100\n");
    m_fixture.Write(card + "/device/hwmon/hwmon4/temp1_input", "");  // the card asleep
    ASSERT_TRUE(gpu.Read(figures));
    EXPECT_FALSE(figures.bTemperature);
    EXPECT_EQ(figures.loadPercent, 100);
}

// i915 (and xe) give the time the GT was idle: the load is the rest of the
// interval, known from the second read on. Without a hwmon temperature, the
// temperature is not known.
TEST_F(GpuTest, IntelIdleResidency) {
    const struct {
        const char* pszDriver;
        const char* pszIdle;  // under the card, or its device
    } kCases[] = {
        {"i915", "/gt/gt0/rc6_residency_ms"},
        {"i915", "/power/rc6_residency_ms"},
        {"xe", "/device/tile0/gt0/gtidle/idle_residency_ms"},
    };
    int nCard = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.pszDriver) + c.pszIdle);
        CProcFixture fixture;
        const std::string card = AddCard(fixture, nCard++, c.pszDriver);
        fixture.Write(card + c.pszIdle, "5000\n");
        tavik::CGpu gpu(fixture.Machine(), m_noNvml.c_str());
        tavik::GpuFigures figures;
        ASSERT_TRUE(gpu.Read(figures));
        EXPECT_FALSE(figures.bLoad);
        EXPECT_FALSE(figures.bTemperature);
        m_clock.Advance(2000);
        fixture.Write(card + c.pszIdle, "6500\n");  // idle 1.5 s of 2
        ASSERT_TRUE(gpu.Read(figures));
        ASSERT_TRUE(figures.bLoad);
        EXPECT_EQ(figures.loadPercent, 25);
        m_clock.Advance(1000);
        fixture.Write(card + c.pszIdle, "7700\n");  // more idle than time: a late count
        ASSERT_TRUE(gpu.Read(figures));
        EXPECT_EQ(figures.loadPercent, 0);
    }
}

// A card the kernel has put to sleep is left asleep: nothing of it is read
// but its power state; it shows idle, its temperature unknown. Awake again,
// the load counts from the first interval it was awake for.
TEST_F(GpuTest, ASleepingCardIsNotWoken) {
    const std::string card = AddCard(m_fixture, 1, "i915");
    m_fixture.Write(card + "/device/hwmon/hwmon3/temp1_input", "45000\n");
    m_fixture.Write(card + "/gt/gt0/rc6_residency_ms", "5000\n");
    m_fixture.Write(card + "/device/power/runtime_status", "active\n");
    tavik::CGpu gpu(m_fixture.Machine(), m_noNvml.c_str());
    tavik::GpuFigures figures;
    ASSERT_TRUE(gpu.Read(figures));
    EXPECT_TRUE(figures.bTemperature);

    m_fixture.Write(card + "/device/power/runtime_status", "suspended\n");
    m_clock.Advance(1000);
    m_fixture.Write(card + "/gt/gt0/rc6_residency_ms", "5100\n");
    ASSERT_TRUE(gpu.Read(figures));
    EXPECT_FALSE(figures.bTemperature);
    ASSERT_TRUE(figures.bLoad);
    EXPECT_EQ(figures.loadPercent, 0);

    // Awake: the count asleep says nothing of the interval.
    m_fixture.Write(card + "/device/power/runtime_status", "active\n");
    m_clock.Advance(1000);
    m_fixture.Write(card + "/gt/gt0/rc6_residency_ms", "9000\n");
    ASSERT_TRUE(gpu.Read(figures));
    EXPECT_TRUE(figures.bTemperature);
    EXPECT_FALSE(figures.bLoad);
    m_clock.Advance(1000);
    m_fixture.Write(card + "/gt/gt0/rc6_residency_ms", "9250\n");  // idle a quarter
    ASSERT_TRUE(gpu.Read(figures));
    ASSERT_TRUE(figures.bLoad);
    EXPECT_EQ(figures.loadPercent, 75);
}

// The first card with a figure: a display-only card (no hwmon, no load) is
// passed over; none at all reads false, and is looked for again later.
TEST_F(GpuTest, FirstCardWithAFigure) {
    tavik::CGpu gpu(m_fixture.Machine(), m_noNvml.c_str());
    tavik::GpuFigures figures;
    EXPECT_FALSE(gpu.Read(figures));
    AddCard(m_fixture, 0, "simpledrm");
    const std::string card = AddCard(m_fixture, 2, "nouveau");
    m_fixture.Write(card + "/device/hwmon/hwmon7/temp1_input", "48000\n");
    int nReads = 1;
    while (!gpu.Read(figures) && nReads < 100) ++nReads;
    EXPECT_EQ(nReads, 61);
    EXPECT_TRUE(figures.bTemperature);
    EXPECT_EQ(figures.tenthsC, 480);
    EXPECT_FALSE(figures.bLoad);  // nouveau gives no load outside debugfs
}

// NVML, loaded at run time, before the DRM cards; started once and shut
// down with the reader. With no device it is left for the cards.
TEST_F(GpuTest, Nvml) {
    const std::string card = AddCard(m_fixture, 0, "amdgpu");
    m_fixture.Write(card + "/device/gpu_busy_percent", "5\n");
    void* hFake = dlopen(TAVIK_FAKE_NVML, RTLD_NOW);
    ASSERT_NE(hFake, nullptr) << dlerror();
    auto started = reinterpret_cast<int (*)()>(dlsym(hFake, "FakeNvmlStarted"));
    ASSERT_NE(started, nullptr);
    tavik::GpuFigures figures;
    {
        tavik::CGpu gpu(m_fixture.Machine(), TAVIK_FAKE_NVML);
        ASSERT_TRUE(gpu.Read(figures));
        EXPECT_TRUE(figures.bTemperature);
        EXPECT_EQ(figures.tenthsC, 610);
        EXPECT_TRUE(figures.bLoad);
        EXPECT_EQ(figures.loadPercent, 37);
        EXPECT_EQ(started(), 1);
    }
    EXPECT_EQ(started(), 0);
    setenv("TAVIK_FAKE_NVML_DEVICES", "0", 1);
    {
        tavik::CGpu gpu(m_fixture.Machine(), TAVIK_FAKE_NVML);
        ASSERT_TRUE(gpu.Read(figures));
        EXPECT_EQ(figures.loadPercent, 5);
    }
    unsetenv("TAVIK_FAKE_NVML_DEVICES");
    EXPECT_EQ(started(), 0);
    dlclose(hFake);
}

// This machine: whatever it offers reads within reason; a machine with no
// card reads false.
TEST(GpuOfThisMachine, ReadsWhatItOffers) {
    tavik::CGpu gpu;
    tavik::GpuFigures figures;
    const bool bCard = gpu.Read(figures);
    const bool bDrm = std::filesystem::exists("/sys/class/drm");
    if (!bDrm) {
        EXPECT_FALSE(bCard);
    }
    if (figures.bTemperature) {
        EXPECT_GT(figures.tenthsC, 0);
        EXPECT_LT(figures.tenthsC, 1500);
    }
    if (figures.bLoad) {
        EXPECT_GE(figures.loadPercent, 0);
        EXPECT_LE(figures.loadPercent, 100);
    }
}

TEST(GpuEnginesTest, SummedPerEngineTypeAsTaskManagerDoes) {
    const std::string a = "_luid_0x00000000_0x0000D1B5_phys_0_eng_";
    const std::string b = "_luid_0x00000000_0x0000E2C6_phys_0_eng_";
    const struct {
        const char* pszName;
        std::vector<tavik::GpuEngineValue> values;
        bool bKnown;
        int percent;
    } kCases[] = {
        // Two processes on the 3D engine add up; the copy engine is busier
        // than neither.
        {"ProcessesAddUp",
         {{"pid_10" + a + "0_engtype_3D", 20.4},
          {"pid_11" + a + "0_engtype_3D", 30.3},
          {"pid_11" + a + "1_engtype_Copy", 40.0}},
         true,
         51},
        // Two adapters apart: the busier one shows.
        {"AdaptersApart",
         {{"pid_10" + a + "0_engtype_3D", 30.0}, {"pid_10" + b + "0_engtype_3D", 45.0}},
         true,
         45},
        {"EngineTypeWithBlanks",
         {{"pid_10" + a + "4_engtype_Video Decode", 12.0},
          {"pid_12" + a + "4_engtype_Video Decode", 13.0}},
         true,
         25},
        {"HeldToAHundred",
         {{"pid_10" + a + "0_engtype_3D", 70.0}, {"pid_11" + a + "0_engtype_3D", 70.0}},
         true,
         100},
        {"NoEngineType", {{"pid_10" + a + "0", 70.0}, {"_Total", 3}}, false, 0},
        {"NoInstances", {}, false, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        int percent = -1;
        ASSERT_EQ(tavik::GpuEngineLoad(c.values, percent), c.bKnown);
        if (c.bKnown) {
            EXPECT_EQ(percent, c.percent);
        }
    }
}

}  // namespace
