// The pages as pure functions: what each shows, from the figures it is drawn
// from and the panel's columns and rows, as the fields of its rows.
// CStatusPages samples the figures, chooses the page and writes its fields;
// nothing here touches the panel, so what a page reads is known from its
// figures and the panel's size alone.
//
// A page is a few lines, each laid out for the width it gets: on 16 columns
// the rows Tavik has always shown; wider, the bars grow, up to 20 cells (a
// longer one reads no better), and from 34 columns on the text stands beside
// its bar, two lines to a row where a page has more lines than rows; below
// 16 columns, eight-column texts. Pages with more to show take it where there
// are four rows (the CPU and memory page adds the disk and the network). On a
// panel with fewer rows than a page has lines, the lines are shown as many at
// a time as there is room for, in turn, one group a second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "figures/Gpu.h"
#include "figures/PageFigures.h"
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
// The big digits' glyphs, loaded while the big clock is shown: the strokes
// and the colon's dots that its digits are drawn from.
#define BIG_DIGIT_GLYPHS 7

// The glyph set a page draws with: loaded after the clear that brings the
// page, so that no cell shows a glyph of another set.
enum class PageGlyphs { Bars, Levels, BigDigits };
PageGlyphs GlyphsOf(PageKind kind);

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
    // The load of each processor, in percent, FIGURE_UNKNOWN for one not
    // known this time; bCpuLoads false: none known.
    bool bCpuLoads = false;
    std::vector<int> cpuLoads;
    // The mounts' fill, in the order the settings name them.
    struct Mount {
        std::string name;  // "" for the root one
        bool bKnown = false;
        tavik::FilesystemFill fill;
    };
    std::vector<Mount> mounts;
    bool bBattery = false;
    tavik::BatteryState battery;
    // Those that use most, most first; bProcesses false: not known.
    bool bProcesses = false;
    std::vector<tavik::ProcessUse> processes;
    tavik::GpuFigures gpu;
};

// One field: the bytes written from (nCol, nRow) on, one character code each.
struct PageField {
    int nCol;
    int nRow;
    std::string codes;
};

// The fields of a page on a panel of nColumns x nRows, in the order they are
// written; nTurn counts the redraws since the page was reached, for the pages
// shown in turn. Every field lies within the panel, none overlaps another,
// and each is as wide at every value, so that a redraw writes the same fields
// in place; pages shown in turn write their rows whole.
std::vector<PageField> ComposePage(PageKind kind, const PageFigures& figures,
                                   const CSettings& settings, int nColumns, int nRows,
                                   unsigned nTurn = 0);
// The same fields into fields, whatever it held before: a page redrawn each
// second keeps the room of one vector rather than making it anew.
void ComposePage(PageKind kind, const PageFigures& figures, const CSettings& settings, int nColumns,
                 int nRows, unsigned nTurn, std::vector<PageField>& fields);

// The figures a page shows on a panel of nColumns x nRows, so that it is
// sampled for those alone; the CPU history's seconds are kept apart.
constexpr unsigned SHOWS_CPU = 1u << 0;
constexpr unsigned SHOWS_MEMORY = 1u << 1;
constexpr unsigned SHOWS_DISK = 1u << 2;
constexpr unsigned SHOWS_NETWORK = 1u << 3;
constexpr unsigned SHOWS_TEMPERATURE = 1u << 4;
constexpr unsigned SHOWS_UPTIME = 1u << 5;
constexpr unsigned SHOWS_TIME = 1u << 6;
constexpr unsigned SHOWS_LOAD = 1u << 7;
constexpr unsigned SHOWS_CPU_LOADS = 1u << 8;
constexpr unsigned SHOWS_FILESYSTEMS = 1u << 9;
constexpr unsigned SHOWS_BATTERY = 1u << 10;
constexpr unsigned SHOWS_PROCESSES = 1u << 11;
constexpr unsigned SHOWS_GPU = 1u << 12;
unsigned PageFiguresShown(PageKind kind, int nColumns, int nRows);

// How many processes the processes page lists on a panel of nColumns x nRows.
int ProcessesShown(int nColumns, int nRows);

// A bar of nCells bar glyphs, nValue against nMax (see MeasureBar); for a
// value of FIGURE_UNKNOWN, nCells blanks, so that no level is shown.
std::string BarCodes(int nValue, int nMax, int nCells);

// The CPU history's nRows rows (1 to 4), top first, for loads in percent, one
// column each: eight levels a row, a row lit only above the levels of those
// below it. A load that is not known, and none at all, is a blank column.
std::vector<std::string> HistoryRows(const std::vector<int>& loads, int nRows);

// The history glyphs' rows, eight a glyph.
extern const BYTE kHistoryGlyphRows[HISTORY_GLYPHS * 8];
// The big digits' glyphs' rows, eight a glyph.
extern const BYTE kBigDigitGlyphRows[BIG_DIGIT_GLYPHS * 8];
