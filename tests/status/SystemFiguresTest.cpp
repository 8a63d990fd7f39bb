// The figures of the pages beyond the counters, as CSystemFigures gives them:
// network rates summed over interfaces, over fixture snapshots of
// /proc/net/dev on a clock the test moves, and against this machine's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"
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
    Sleep(200);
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
