#include "status/BarGraph.h"

#include <cstdint>

namespace {

const int64_t kColumnsPerCell = 5;

// floor(a * v / m) for 0 <= v <= m, m > 0 and a >= 0, without forming a * v:
// with a = q * m + r the quotient is q * v + r * v / m, and r * v < m * m fits.
int64_t ScaledFloor(int64_t a, int64_t v, int64_t m) {
    const int64_t q = a / m;
    const int64_t r = a % m;
    return q * v + (r * v) / m;
}

}  // namespace

BAR_SHAPE MeasureBar(int nValue, int nMax, int nCells) {
    BAR_SHAPE shape = {0, 0, 0};
    if (nCells <= 0) {
        return shape;
    }
    if (nMax <= 0) {
        shape.nEmpty = nCells;
        return shape;
    }

    int v = nValue;
    if (v < 0) {
        v = 0;
    } else if (v > nMax) {
        v = nMax;
    }

    // At most nCells * 5, so the cell counts below fit an int again.
    const int64_t units = ScaledFloor(kColumnsPerCell * nCells, v, nMax);
    shape.nFull = static_cast<int>(units / kColumnsPerCell);
    shape.nPart = static_cast<int>(units % kColumnsPerCell);
    shape.nEmpty = nCells - shape.nFull - (shape.nPart != 0 ? 1 : 0);
    return shape;
}
