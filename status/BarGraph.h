// The bar-graph arithmetic: how many full cells, which partial glyph and how
// many empty cells show a value against its full scale. No panel here, so the
// pages and the tests share one answer.
#pragma once

// The glyph codes of a bar, left to right: nFull times glyph 5, then glyph
// nPart when it is not 0, then nEmpty times glyph 0. The three add up to the
// bar's width in cells (nPart counting as one cell when present).
struct BAR_SHAPE {
    int nFull;
    int nPart;
    int nEmpty;
};

// Each cell is five pixel columns wide. nValue is held to 0..nMax first; a bar
// with no positive full scale is empty, a bar of no cells has nothing at all.
BAR_SHAPE MeasureBar(int nValue, int nMax, int nCells);
