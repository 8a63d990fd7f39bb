// The pages as pure functions: what each shows, from the figures it is drawn
// from and the panel's width, as the fields of its rows. CStatusPages samples
// the figures, chooses the page and writes its fields; nothing here touches
// the panel, so what a page reads is known from its figures alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "figures/SystemFigures.h"
#include "status/CounterSource.h"
#include "status/Settings.h"
#include "win32/Win32.h"

// The cells of the two glyph sets. The bar glyphs: glyph n lights its n
// leftmost pixel columns inside a frame, 0 (empty) to 5 (full). The history
// glyphs, loaded while the CPU history is shown: glyph n lights the n + 1
// bottom pixel rows, a column eight levels a cell.
#define GLYPH_EMPTY 0
#define GLYPH_FULL 5
#define HISTORY_GLYPHS 8

// Used only when the machine's memory cannot be read.
#define MEM_TOTAL_MB 256

// What the pages are drawn from. Each page reads only its own figures.
struct PageFigures {
    int nCpu = FIGURE_UNKNOWN;        // percent
    int nUsedMB = FIGURE_UNKNOWN;     // memory used
    int nTotalMB = MEM_TOTAL_MB;      // the memory bar's full scale
    int nDiskBytes = FIGURE_UNKNOWN;  // per second
    bool bNetwork = false;            // received and sent are known
    uint64_t received = 0, sent = 0;
    bool bTemperature = false;
    int tenthsC = 0;
    bool bUptime = false;
    ULONGLONG uptime = 0;  // seconds
    bool bLoad = false;
    tavik::LoadAverages load;
    SYSTEMTIME time = {};
    // The CPU load of the last seconds, oldest first, one a column;
    // FIGURE_UNKNOWN where none was read.
    std::vector<int> cpuHistory;
};

// One field: the bytes written from (nCol, nRow) on, one character code each.
struct PageField {
    int nCol;
    int nRow;
    std::string codes;
};

// The fields of a page, in the order they are written. A redraw writes the
// same fields in place; so each field is as wide at every value.
std::vector<PageField> ComposePage(PageKind kind, const PageFigures& figures,
                                   const CSettings& settings, int nColumns);

// A bar of nCells bar glyphs, nValue against nMax (see MeasureBar); for a
// value of FIGURE_UNKNOWN, nCells blanks, so that no level is shown.
std::string BarCodes(int nValue, int nMax, int nCells);

// The CPU history's two rows for loads in percent, one column each: sixteen
// levels over the two rows, the top row lit only above eight. A load that is
// not known, and none at all, is a blank column.
void HistoryCodes(const std::vector<int>& loads, std::string& top, std::string& bottom);

// The history glyphs' rows, eight a glyph.
extern const BYTE kHistoryGlyphRows[HISTORY_GLYPHS * 8];
