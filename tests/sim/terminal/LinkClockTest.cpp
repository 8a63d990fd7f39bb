// tavik-sim's clock: the link's time and the pacing's short waits move it on
// without sleeping, so the program costs no wake-up per instruction; its
// longer waits really pass. Either way the program and the panel, which share
// the clock, see the whole time go by.
#include <gtest/gtest.h>
#include <time.h>

#include "sim/terminal/LinkClock.h"

namespace {

uint64_t RealNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

TEST(LinkClockTest, ShortWaitsAndTheLinkMoveItOnAtOnceLongWaitsPass) {
    const struct {
        const char* what;
        bool bLinkCall;  // a D2XX call held up on the link, or the program's own wait
        uint64_t qwUs;   // how long each
        int nTimes;      // so many in a row: a few sleeps would add up past any hiccup
        bool bSleeps;    // real time passes for them
    } cases[] = {
        {"calls' round trips", true, 125, 1000, false},
        {"the waits after characters", false, 74, 1000, false},
        {"waits just under a millisecond", false, 999, 100, false},
        {"a clear's wait", false, 2187, 1, true},
        {"the power-up's wait", false, 15000, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CLinkClock clock;
        const uint64_t qwTotalNs = c.qwUs * 1000u * static_cast<uint64_t>(c.nTimes);
        const uint64_t qwClockBefore = clock.NowNs();
        const uint64_t qwRealBefore = RealNs();
        for (int i = 0; i < c.nTimes; ++i) {
            if (c.bLinkCall) {
                clock.WaitUntilNs(clock.NowNs() + c.qwUs * 1000u);
            } else {
                clock.SleepUs(c.qwUs);
            }
        }
        const uint64_t qwRealNs = RealNs() - qwRealBefore;
        EXPECT_GE(clock.NowNs() - qwClockBefore, qwTotalNs);
        if (c.bSleeps) {
            EXPECT_GE(qwRealNs, qwTotalNs);
        } else {
            EXPECT_LT(qwRealNs, qwTotalNs / 2) << "slept through them";
        }
    }
}

}  // namespace
