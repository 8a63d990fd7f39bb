// The figures of the pages beyond the counters, as CSystemFigures gives them:
// network rates summed over interfaces, over fixture snapshots of
// /proc/net/dev on a clock the test moves, and against this machine's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"
#include "status/CounterSource.h"
#include "status/SystemFigures.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProcFixture.h"
#include "win32/Clock.h"

namespace {

using tavik_test::CProcFixture;
using tavik_test::NetDevText;

class SystemFiguresNetworkTest : public testing::Test {
protected:
    tavik_test::CFakeClock m_clock{5000};
    tavik::CScopedClock m_scopedClock{&m_clock};
    CProcFixture m_fixture;
};

TEST_F(SystemFiguresNetworkTest, RatesOverEveryInterfaceButLoopback) {
    m_fixture.Write("proc/net/dev",
                    NetDevText({{"lo", 100, 100}, {"eth0", 0, 0}, {"wlan0", 0, 0}}));
    CSystemFigures figures(m_fixture.Machine());
    uint64_t received = 7, sent = 7;
    EXPECT_FALSE(figures.SampleNetwork(received, sent));  // one sample: no rate yet
    EXPECT_EQ(received, 7u);

    m_fixture.Write(
        "proc/net/dev",
        NetDevText({{"lo", 900100, 900100}, {"eth0", 2000, 400}, {"wlan0", 1000, 100}}));
    m_clock.Advance(1000);
    ASSERT_TRUE(figures.SampleNetwork(received, sent));
    EXPECT_EQ(received, 3000u);
    EXPECT_EQ(sent, 500u);

    // Over the time since the call before, whatever it was.
    m_fixture.Write(
        "proc/net/dev",
        NetDevText({{"lo", 900100, 900100}, {"eth0", 3000, 400}, {"wlan0", 1000, 100}}));
    m_clock.Advance(250);
    ASSERT_TRUE(figures.SampleNetwork(received, sent));
    EXPECT_EQ(received, 4000u);
    EXPECT_EQ(sent, 0u);
}

// A call within RATE_SHORTEST_INTERVAL_MS of the last collection (a key press
// just after the second's redraw) makes none: the interval before stands,
// rather than a rate over a few milliseconds.
TEST_F(SystemFiguresNetworkTest, TooSoonTheIntervalBeforeStands) {
    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 0, 0}}));
    CSystemFigures figures(m_fixture.Machine());
    uint64_t received = 0, sent = 0;
    figures.SampleNetwork(received, sent);
    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 2000, 1000}}));
    m_clock.Advance(1000);
    ASSERT_TRUE(figures.SampleNetwork(received, sent));
    EXPECT_EQ(received, 2000u);
    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 2600, 1000}}));
    m_clock.Advance(20);
    ASSERT_TRUE(figures.SampleNetwork(received, sent));
    EXPECT_EQ(received, 2000u) << "not 600 over 20 ms, 30 KB/s";
    EXPECT_EQ(sent, 1000u);
    m_clock.Advance(RATE_SHORTEST_INTERVAL_MS - 20);
    ASSERT_TRUE(figures.SampleNetwork(received, sent));
    EXPECT_EQ(received, 600u * 1000 / RATE_SHORTEST_INTERVAL_MS);
    EXPECT_EQ(sent, 0u);
}

// What no machine reads is not shown: a temperature no CPU sensor can read
// (a driver's fault, a sensor not wired) and an uptime of more than a
// century (a clock gone wrong) are not known, rather than "TEMP: -300C".
TEST(SystemFiguresBoundsTest, ImpossibleFiguresAreNotKnown) {
    struct Case {
        const char* temperature;  // hwmon's millidegrees
        bool bTemperature;
        const char* uptime;  // /proc/uptime
        bool bUptime;
    };
    const Case cases[] = {
        {"47500\n", true, "350000.99 1.00\n", true},
        {"-40000\n", true, "3155760000.00 0.00\n", true},
        {"150000\n", true, "86400.00 0.00\n", true},
        {"-40100\n", false, "3155760001.00 0.00\n", false},
        {"150100\n", false, "100000000000000000000.00 0.00\n", false},
        {"-300000\n", false, "18446744073709551615.00 0.00\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.temperature) + c.uptime);
        CProcFixture fixture;
        fixture.Write("sys/class/hwmon/hwmon1/name", "coretemp\n");
        fixture.Write("sys/class/hwmon/hwmon1/temp1_label", "Package id 0\n");
        fixture.Write("sys/class/hwmon/hwmon1/temp1_input", c.temperature);
        fixture.Write("proc/uptime", c.uptime);
        CSystemFigures figures(fixture.Machine());
        int tenthsC = 7;
        EXPECT_EQ(figures.CpuTemperature(tenthsC), c.bTemperature);
        if (!c.bTemperature) {
            EXPECT_EQ(tenthsC, 7) << "left as it was";
        }
        ULONGLONG seconds = 7;
        EXPECT_EQ(figures.Uptime(seconds), c.bUptime);
        if (!c.bUptime) {
            EXPECT_EQ(seconds, 7u) << "left as it was";
        }
    }
}

// An interface reset between two samples gives no figure for that second,
// rather than a rate made from a count that went backwards; the next second
// counts from the new count.
TEST_F(SystemFiguresNetworkTest, CountGoingBackwardsRestartsTheRate) {
    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 5000000, 800}, {"eth1", 0, 0}}));
    CSystemFigures figures(m_fixture.Machine());
    uint64_t received = 0, sent = 0;
    figures.SampleNetwork(received, sent);
    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 100, 800}, {"eth1", 50, 0}}));
    m_clock.Advance(1000);
    EXPECT_FALSE(figures.SampleNetwork(received, sent));
    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 1100, 900}, {"eth1", 50, 0}}));
    m_clock.Advance(1000);
    ASSERT_TRUE(figures.SampleNetwork(received, sent));
    EXPECT_EQ(received, 1000u);
    EXPECT_EQ(sent, 100u);
}

// Without the network counters (no /proc/net/dev) the figure is n/a; they
// are read again at each call, the first rate a call after they came.
TEST_F(SystemFiguresNetworkTest, NoNetworkCounters) {
    CSystemFigures figures(m_fixture.Machine());
    uint64_t received = 0, sent = 0;
    EXPECT_FALSE(figures.SampleNetwork(received, sent));
    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 0, 0}}));
    // A second on: a call sooner reads nothing new.
    m_clock.Advance(1000);
    int nCalls = 1;
    while (!figures.SampleNetwork(received, sent) && nCalls < 100) {
        m_clock.Advance(1000);
        ++nCalls;
    }
    EXPECT_EQ(nCalls, 2);  // the first read after they came has no rate yet, the next has
}

// This machine's counts, read around two samples, hold at least what the
// rate says passed between them.
TEST(SystemFiguresRealTest, NetworkAgreesWithTheKernel) {
    auto totals = [](uint64_t& received, uint64_t& sent) {
        std::string text;
        ASSERT_TRUE(tavik::MachineProcRoot().ReadFile("/proc/net/dev", text));
        std::vector<tavik::NetDevLine> lines;
        tavik::ParseNetDev(text, lines);
        received = sent = 0;
        for (const auto& line : lines) {
            if (line.name == "lo") continue;
            received += line.received;
            sent += line.sent;
        }
    };
    uint64_t receivedBefore = 0, sentBefore = 0, receivedAfter = 0, sentAfter = 0;
    CSystemFigures figures;
    uint64_t received = 0, sent = 0;
    totals(receivedBefore, sentBefore);
    figures.SampleNetwork(received, sent);
    const DWORD dwStart = timeGetTime();
    Sleep(RATE_SHORTEST_INTERVAL_MS + 10);
    ASSERT_TRUE(figures.SampleNetwork(received, sent));
    const DWORD dwMs = timeGetTime() - dwStart;
    totals(receivedAfter, sentAfter);
    // The rate is over the samples' interval, which lies within the totals'
    // (a millisecond either way for the clock's rounding).
    EXPECT_LE(received * (dwMs > 1 ? dwMs - 1 : 0) / 1000, receivedAfter - receivedBefore);
    EXPECT_LE(sent * (dwMs > 1 ? dwMs - 1 : 0) / 1000, sentAfter - sentBefore);
    if (receivedAfter == receivedBefore) {
        EXPECT_EQ(received, 0u);
    }
    if (sentAfter == sentBefore) {
        EXPECT_EQ(sent, 0u);
    }
}

TEST(SystemFiguresRealTest, UptimeLoadAndClock) {
    CSystemFigures figures;
    ULONGLONG seconds = 0;
    ASSERT_TRUE(figures.Uptime(seconds));
    EXPECT_GT(seconds, 0u);
    tavik::LoadAverages load;
    EXPECT_TRUE(figures.LoadAverage(load));  // Linux keeps one
    SYSTEMTIME time{};
    figures.LocalTime(time);
    EXPECT_GE(time.wYear, 2024);
}

}  // namespace
