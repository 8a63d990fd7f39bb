#include <gtest/gtest.h>

#include <climits>

#include "status/BarGraph.h"

namespace {

TEST(MeasureBarTest, FullScaleIsAFullBarForEveryScale) {
    // A value at its full scale lights every column, whatever the scale.
    for (int nMax = 1; nMax <= 5000; ++nMax) {
        for (int nCells : {1, 7, 16}) {
            const BAR_SHAPE shape = MeasureBar(nMax, nMax, nCells);
            ASSERT_EQ(shape.nFull, nCells) << "nMax " << nMax << ", " << nCells << " cells";
            ASSERT_EQ(shape.nPart, 0) << "nMax " << nMax << ", " << nCells << " cells";
            ASSERT_EQ(shape.nEmpty, 0) << "nMax " << nMax << ", " << nCells << " cells";
        }
    }
}

TEST(MeasureBarTest, ExtremeArgumentsStayExact) {
    struct Case {
        int nValue, nMax, nCells;
        int nFull, nPart, nEmpty;
    };
    const Case cases[] = {
        // INT_MAX cells of five columns times the value would overflow 64 bits.
        {1 << 30, INT_MAX, INT_MAX, 1 << 30, 0, (1 << 30) - 1},
        {INT_MAX - 1, INT_MAX, INT_MAX, INT_MAX - 1, 0, 1},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0},
        {1, INT_MAX, INT_MAX - 1, 0, 4, INT_MAX - 2},
        {INT_MAX - 1, INT_MAX, 16, 15, 4, 0},
        {INT_MIN, INT_MAX, 16, 0, 0, 16},
        {INT_MAX, 1, 16, 16, 0, 0},
    };
    for (const Case& c : cases) {
        const BAR_SHAPE shape = MeasureBar(c.nValue, c.nMax, c.nCells);
        EXPECT_EQ(shape.nFull, c.nFull) << c.nValue << "/" << c.nMax << " in " << c.nCells;
        EXPECT_EQ(shape.nPart, c.nPart) << c.nValue << "/" << c.nMax << " in " << c.nCells;
        EXPECT_EQ(shape.nEmpty, c.nEmpty) << c.nValue << "/" << c.nMax << " in " << c.nCells;
    }
}

TEST(MeasureBarTest, NoCellsIsNoBar) {
    for (int nCells : {0, -1, INT_MIN}) {
        for (int nMax : {100, 0}) {
            const BAR_SHAPE shape = MeasureBar(50, nMax, nCells);
            EXPECT_EQ(shape.nFull, 0) << nCells << " cells";
            EXPECT_EQ(shape.nPart, 0) << nCells << " cells";
            EXPECT_EQ(shape.nEmpty, 0) << nCells << " cells";
        }
    }
}

}  // namespace
