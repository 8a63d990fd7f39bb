// The readers of the pages' figures over fixture snapshots of /proc and /sys,
// and against this machine's own.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "figures/PageFigures.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProcFixture.h"
#include "win32/Clock.h"

namespace {

using tavik_test::CProcFixture;
using tavik_test::NetDevText;

std::string StatLines(std::initializer_list<std::pair<int, std::pair<int, int>>> cpus) {
    std::string text = "cpu  1 0 1 1 0 0 0 0 0 0\n";
    for (const auto& cpu : cpus)
        text += "cpu" + std::to_string(cpu.first) + " " + std::to_string(cpu.second.first) +
                " 0 0 " + std::to_string(cpu.second.second) + " 0 0 0 0 0 0\n";
    return text + "intr 1 2 3\n";
}

// Each processor's share of busy ticks since the read before; one that came
// online since, or whose count went backwards, has no figure this time.
TEST(PageFiguresTest, CpuLoads) {
    CProcFixture fixture;
    tavik::CCpuLoads loads(fixture.Machine());
    std::vector<int> percents{7};
    EXPECT_FALSE(loads.Read(percents));  // no file

    fixture.Write("proc/stat", StatLines({{0, {100, 100}}, {1, {100, 100}}, {3, {50, 50}}}));
    EXPECT_FALSE(loads.Read(percents));  // nothing to compare with
    fixture.Write("proc/stat", StatLines({{0, {150, 150}}, {1, {190, 110}}, {3, {50, 50}}}));
    ASSERT_TRUE(loads.Read(percents));
    EXPECT_EQ(percents, (std::vector<int>{50, 90, 0}));

    fixture.Write("proc/stat",
                  StatLines({{0, {140, 160}}, {1, {290, 110}}, {2, {5, 5}}, {3, {75, 125}}}));
    ASSERT_TRUE(loads.Read(percents));
    EXPECT_EQ(percents, (std::vector<int>{-1, 100, -1, 25}));
}

// The names of the interfaces that count: the named ones, else the physical,
// else all but loopback.
TEST(PageFiguresTest, CountedInterfaces) {
    const std::vector<std::string> names{"br0", "docker0", "eth0", "lo", "veth1", "wlan0"};
    const std::vector<bool> physical{false, false, true, false, false, true};
    const std::vector<bool> none(names.size(), false);
    const struct {
        const char* pszName;
        const std::vector<bool>& physical;
        std::vector<std::string> chosen;
        std::vector<size_t> counted;
    } kCases[] = {
        {"Physical", physical, {}, {2, 5}},
        {"Named", physical, {"br0", "wlan0", "tun9"}, {0, 5}},
        {"NamedLoopback", physical, {"lo"}, {3}},
        {"NoneNamedThere", physical, {"tun9"}, {}},
        {"NonePhysical", none, {}, {0, 1, 2, 4, 5}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(tavik::CountedInterfaces(names, c.physical, c.chosen), c.counted);
    }
}

class NetworkTest : public testing::Test {
protected:
    NetworkTest() {
        m_fixture.Write("sys/class/net/eth0/device/vendor", "0x8086\n");
        m_fixture.Write("sys/class/net/wlan0/device/vendor", "0x8086\n");
        m_fixture.Write("sys/class/net/br0/bridge/hello_time", "200\n");
        m_fixture.Write("sys/class/net/lo/mtu", "65536\n");
    }
    void Write(uint64_t eth0, uint64_t wlan0, uint64_t br0) {
        m_fixture.Write("proc/net/dev", NetDevText({{"lo", 99999, 99999},
                                                    {"eth0", eth0, eth0 / 2},
                                                    {"br0", br0, br0},
                                                    {"wlan0", wlan0, wlan0 / 2}}));
    }
    tavik_test::CFakeClock m_clock{1000};
    tavik::CScopedClock m_scopedClock{&m_clock};
    CProcFixture m_fixture;
};

// By default the physical interfaces' bytes: a bridge's are also its
// members' and would count twice.
TEST_F(NetworkTest, PhysicalByDefault) {
    tavik::CNetworkTraffic network(m_fixture.Machine());
    uint64_t received = 7, sent = 7;
    Write(1000, 2000, 500);
    EXPECT_FALSE(network.Read(received, sent));  // no interval yet
    m_clock.Advance(2000);
    Write(5000, 6000, 100500);
    ASSERT_TRUE(network.Read(received, sent));
    EXPECT_EQ(received, 4000u);  // (4000 + 4000) over two seconds
    EXPECT_EQ(sent, 2000u);

    // A count that went backwards (the interface was reset) gives no rate.
    m_clock.Advance(1000);
    Write(10, 7000, 0);
    EXPECT_FALSE(network.Read(received, sent));
    m_clock.Advance(1000);
    Write(1010, 7000, 0);
    ASSERT_TRUE(network.Read(received, sent));
    EXPECT_EQ(received, 1000u);
}

TEST_F(NetworkTest, TheNamedOnes) {
    tavik::CNetworkTraffic network(m_fixture.Machine(), {"br0"});
    uint64_t received = 0, sent = 0;
    Write(0, 0, 0);
    EXPECT_FALSE(network.Read(received, sent));
    m_clock.Advance(500);
    Write(1000, 1000, 300);
    ASSERT_TRUE(network.Read(received, sent));
    EXPECT_EQ(received, 600u);
    EXPECT_EQ(sent, 600u);

    tavik::CNetworkTraffic missing(m_fixture.Machine(), {"tun0"});
    EXPECT_FALSE(missing.Read(received, sent));
    m_clock.Advance(500);
    EXPECT_FALSE(missing.Read(received, sent)) << "no interface of that name";
}

// An interface that comes between two reads moved nothing in between; its
// bytes count from the read after.
TEST_F(NetworkTest, InterfaceComing) {
    tavik::CNetworkTraffic network(m_fixture.Machine());
    uint64_t received = 0, sent = 0;
    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 1000, 0}}));
    EXPECT_FALSE(network.Read(received, sent));
    m_clock.Advance(1000);
    Write(2000, 50000, 0);
    ASSERT_TRUE(network.Read(received, sent));
    EXPECT_EQ(received, 1000u);
    m_clock.Advance(1000);
    Write(3000, 51000, 0);
    ASSERT_TRUE(network.Read(received, sent));
    EXPECT_EQ(received, 2000u);
}

TEST(PageFiguresTest, FilesystemFillArithmetic) {
    const struct {
        uint64_t nBlockSize, nBlocks, nFree, nAvailable;
        uint64_t total, free;
        int percent;
    } kCases[] = {
        {4096, 1000, 500, 450, 4096000, 1843200, 53},  // 500 used of 950 usable: 52.6 up
        {4096, 1000, 1000, 1000, 4096000, 4096000, 0},
        {1024, 1000, 50, 0, 1024000, 0, 100},      // only root's reserve left
        {512, 0, 0, 0, 0, 0, 0},                   // a filesystem of nothing (proc)
        {4096, 100, 200, 300, 409600, 409600, 0},  // garbled counts held to the blocks
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.nBlocks);
        const tavik::FilesystemFill fill =
            tavik::FillOf(c.nBlockSize, c.nBlocks, c.nFree, c.nAvailable);
        EXPECT_EQ(fill.totalBytes, c.total);
        EXPECT_EQ(fill.freeBytes, c.free);
        EXPECT_EQ(fill.usedPercent, c.percent);
    }
}

// The root filesystem as statvfs and df see it, and a mount point that is
// not there.
TEST(PageFiguresTest, FilesystemOfThisMachine) {
    tavik::FilesystemFill fill;
    ASSERT_TRUE(tavik::ReadFilesystemFill("", fill));
    struct statvfs st {};
    ASSERT_EQ(statvfs("/", &st), 0);
    EXPECT_EQ(fill.totalBytes, uint64_t{st.f_blocks} * st.f_frsize);
    const std::filesystem::space_info space = std::filesystem::space("/");
    EXPECT_EQ(fill.totalBytes, space.capacity);
    // Free space moves as other programs write.
    EXPECT_NEAR(static_cast<double>(fill.freeBytes), static_cast<double>(space.available), 1e9);
    EXPECT_GE(fill.usedPercent, 0);
    EXPECT_LE(fill.usedPercent, 100);
    EXPECT_FALSE(tavik::ReadFilesystemFill("/no/such/mount", fill));
}

void WriteBattery(const CProcFixture& fixture, const std::string& name, const char* pszCapacity,
                  const char* pszStatus, const char* pszEnergyFull) {
    const std::string folder = "sys/class/power_supply/" + name;
    fixture.Write(folder + "/type", "Battery\n");
    fixture.Write(folder + "/capacity", pszCapacity);
    fixture.Write(folder + "/status", pszStatus);
    if (pszEnergyFull) fixture.Write(folder + "/energy_full", pszEnergyFull);
}

TEST(PageFiguresTest, Battery) {
    CProcFixture fixture;
    fixture.Write("sys/class/power_supply/AC/type", "Mains\n");
    fixture.Write("sys/class/power_supply/AC/online", "1\n");
    tavik::CBattery battery(fixture.Machine());
    tavik::BatteryState state;
    EXPECT_FALSE(battery.Read(state)) << "a mains supply is no battery";

    // A wireless mouse's battery is not the machine's.
    WriteBattery(fixture, "hidpp_battery_0", "5\n", "Discharging\n", nullptr);
    fixture.Write("sys/class/power_supply/hidpp_battery_0/scope", "Device\n");
    WriteBattery(fixture, "BAT0", "80\n", "Charging\n", nullptr);
    tavik::CBattery laptop(fixture.Machine());
    ASSERT_TRUE(laptop.Read(state));
    EXPECT_EQ(state.percent, 80);
    EXPECT_EQ(state.status, tavik::BatteryState::Charging);
    fixture.Write("sys/class/power_supply/BAT0/status", "Full\n");
    fixture.Write("sys/class/power_supply/BAT0/capacity", "100\n");
    ASSERT_TRUE(laptop.Read(state));
    EXPECT_EQ(state.percent, 100);
    EXPECT_EQ(state.status, tavik::BatteryState::Full);

    // Two batteries as one, weighted by what each holds.
    fixture.Write("sys/class/power_supply/BAT0/energy_full", "30000000\n");
    fixture.Write("sys/class/power_supply/BAT0/capacity", "90\n");
    fixture.Write("sys/class/power_supply/BAT0/status", "Not charging\n");
    WriteBattery(fixture, "BAT1", "10\n", "Discharging\n", "10000000\n");
    tavik::CBattery two(fixture.Machine());
    ASSERT_TRUE(two.Read(state));
    EXPECT_EQ(state.percent, 70);
    EXPECT_EQ(state.status, tavik::BatteryState::Discharging);

    // One taken out: the rest are listed afresh.
    fixture.Remove("sys/class/power_supply/BAT1");
    EXPECT_FALSE(two.Read(state));
    ASSERT_TRUE(two.Read(state));
    EXPECT_EQ(state.percent, 90);
    EXPECT_EQ(state.status, tavik::BatteryState::NotCharging);
}

void WriteProcess(const CProcFixture& fixture, unsigned nPid, const std::string& name,
                  uint64_t ticks, uint64_t pages, uint64_t start = 100) {
    fixture.Write("proc/" + std::to_string(nPid) + "/stat",
                  std::to_string(nPid) + " (" + name + ") S 1 1 1 0 -1 0 0 0 0 0 " +
                      std::to_string(ticks) + " 0 0 0 20 0 1 0 " + std::to_string(start) +
                      " 1000 " + std::to_string(pages) + " 0 0\n");
}

std::vector<std::string> Shown(const std::vector<tavik::ProcessUse>& top) {
    std::vector<std::string> shown;
    for (const tavik::ProcessUse& p : top)
        shown.push_back(
            std::to_string(p.nPid) + " " + p.name + " " + std::to_string(p.cpuTenths) + " " +
            std::to_string(p.residentBytes / static_cast<uint64_t>(sysconf(_SC_PAGESIZE))));
    return shown;
}

// By CPU: the share of one processor each used since the read before (two
// processors, 200 ticks of each); by memory: the resident pages. A process id
// used again by a new process starts afresh.
TEST(PageFiguresTest, TopProcesses) {
    CProcFixture fixture;
    fixture.Write("proc/stat", "cpu  100 0 0 100 0 0 0 0 0 0\ncpu0 50 0 0 50\ncpu1 50 0 0 50\n");
    WriteProcess(fixture, 1, "init", 10, 300);
    WriteProcess(fixture, 42, "a (b) c", 100, 5000);
    WriteProcess(fixture, 7, "idle", 0, 10);
    fixture.Write("proc/self/stat", "not a process folder\n");
    tavik::CTopProcesses processes(fixture.Machine());
    std::vector<tavik::ProcessUse> top;
    EXPECT_FALSE(processes.Read(tavik::CTopProcesses::ByCpu, 2, top));
    ASSERT_TRUE(processes.Read(tavik::CTopProcesses::ByMemory, 2, top));
    EXPECT_EQ(Shown(top), (std::vector<std::string>{"42 a (b) c 0 5000", "1 init 0 300"}));

    fixture.Write("proc/stat",
                  "cpu  300 0 0 300 0 0 0 0 0 0\ncpu0 150 0 0 150\ncpu1 150 0 0 150\n");
    WriteProcess(fixture, 1, "init", 30, 300);
    WriteProcess(fixture, 42, "a (b) c", 250, 5000);
    WriteProcess(fixture, 7, "idle", 0, 10, 999);  // another process, under the same id
    ASSERT_TRUE(processes.Read(tavik::CTopProcesses::ByCpu, 5, top));
    EXPECT_EQ(Shown(top),
              (std::vector<std::string>{"42 a (b) c 750 5000", "1 init 100 300", "7 idle 0 10"}));

    fixture.Remove("proc/42");
    ASSERT_TRUE(processes.Read(tavik::CTopProcesses::ByMemory, 5, top));
    EXPECT_EQ(Shown(top), (std::vector<std::string>{"1 init 100 300", "7 idle 0 10"}));
}

// This machine's own processes: this one among them, with its name and
// memory.
TEST(PageFiguresTest, TopProcessesOfThisMachine) {
    tavik::CTopProcesses processes;
    std::vector<tavik::ProcessUse> top;
    ASSERT_TRUE(processes.Read(tavik::CTopProcesses::ByMemory, 100000, top));
    const unsigned nSelf = static_cast<unsigned>(getpid());
    bool bFound = false;
    for (const tavik::ProcessUse& p : top) {
        if (p.nPid != nSelf) continue;
        bFound = true;
        EXPECT_EQ(p.name, std::string("tavik_figures_tests").substr(0, 15));
        EXPECT_GT(p.residentBytes, 1000000u);
    }
    EXPECT_TRUE(bFound);
    for (size_t i = 1; i < top.size(); ++i)
        EXPECT_GE(top[i - 1].residentBytes, top[i].residentBytes);
    // A second read gives each processor's share.
    // Spun on this process's own CPU time, not a count of additions: the
    // kernel counts it in ticks, and a fast machine adds 20 million numbers
    // within one.
    volatile uint64_t n = 0;
    const std::clock_t start = std::clock();
    while (std::clock() - start < CLOCKS_PER_SEC / 20) n = n + 1;
    ASSERT_TRUE(processes.Read(tavik::CTopProcesses::ByCpu, 3, top));
    ASSERT_FALSE(top.empty());
    EXPECT_GT(top[0].cpuTenths, 0);
}

// Each processor of this machine, as many as the kernel has online.
TEST(PageFiguresTest, CpuLoadsOfThisMachine) {
    tavik::CCpuLoads loads;
    std::vector<int> percents;
    EXPECT_FALSE(loads.Read(percents));
    usleep(50000);
    ASSERT_TRUE(loads.Read(percents));
    EXPECT_EQ(percents.size(), static_cast<size_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    for (int percent : percents) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    }
}

}  // namespace
