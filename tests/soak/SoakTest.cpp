// A week of the program's life, simulated as seven days that CTest runs side
// by side, each from its own seed, with a fault every few minutes, figures
// that change and keys pressed all along: every judged second right, no
// phantom step, no press lost that an open saw, the slow retry's pace while
// the panel is away, the heap flat, the chip given back at the end. A failing
// day prints its seed; TAVIK_SOAK_SEED=n runs the week from seeds n to n + 6
// instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "tests/soak/Soak.h"

namespace {

class SoakTest : public ::testing::TestWithParam<int> {};

TEST_P(SoakTest, ADayOfFaultsAndKeys) {
    const char* pszSeed = std::getenv("TAVIK_SOAK_SEED");
    const uint64_t nSeed =
        (pszSeed ? std::strtoull(pszSeed, nullptr, 10) : 2000) + static_cast<uint64_t>(GetParam());
    const soak::SoakReport r = soak::RunSoak(nSeed, 1);
    std::cout << r;
    // Enough of everything for the day to say something.
    EXPECT_GT(r.nSecondsJudged, 40000u);
    EXPECT_GT(r.nPressesSeen, 3000u);
    EXPECT_GT(r.nPressesHeldThrough, 0u);
    EXPECT_GT(r.nGlitches + r.nUnplugs + r.nSleeps + r.nProcFaults + r.nNewsStreams, 100u);

    EXPECT_EQ(r.nSecondsWrong, 0u) << r.firstWrong;
    EXPECT_EQ(r.nPhantomSteps, 0u) << r.firstPhantom;
    EXPECT_EQ(r.nPressesLost, 0u) << r.firstLost;
    EXPECT_EQ(r.nViolations, 0u) << r.firstViolation;
    EXPECT_TRUE(r.bChipGivenBack) << r.chipAtEnd;
    // Once every second and a half while away, once a second at most while
    // another chip's news comes, and a few more for each time the cable goes
    // out (the try at once when the panel is lost, one after each burst of
    // notifications) and for each stream of news (the tries' credit).
    const double dQuietHours = r.dHoursUnplugged - r.dHoursUnpluggedInNews;
    EXPECT_LE(r.nOpensUnplugged, dQuietHours * 3600 / 1.5 + r.dHoursUnpluggedInNews * 3600 +
                                     8.0 * (r.nUnplugs + r.nQuickUnplugs) + 6.0 * r.nNewsStreams)
        << r.OpensPerHourUnplugged() << " opens an hour over " << r.nUnplugs << " unplugs, "
        << r.nOpensUnpluggedInNews << " of them in " << r.dHoursUnpluggedInNews
        << " h of another chip's news";
    EXPECT_LE(r.nHeapEnd, r.nHeapStart + 16 * 1024) << "the heap grew";
}

INSTANTIATE_TEST_SUITE_P(Week, SoakTest, ::testing::Range(1, 8),
                         [](const ::testing::TestParamInfo<int>& day) {
                             return "Day" + std::to_string(day.param);
                         });

}  // namespace
