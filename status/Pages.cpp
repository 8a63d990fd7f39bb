#include "status/Pages.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "status/BarGraph.h"
#include "status/FigureTexts.h"
#include "status/PageTexts.h"

namespace {

const int kCpuFullScale = 100;  // percent
// The width the pages' own texts are made for: below it, eight-column texts.
const int kNormalColumns = 16;
// From here a row holds two lines side by side, each at least sixteen wide.
const int kFoldColumns = 34;
// A longer bar reads no finer; a shorter one shows too few levels to read.
const int kMostBarCells = 20;
const int kLeastBarCells = 3;
// Past this the network's two figures each get a bar beside them.
const int kPairedBarsColumns = 30;
const int kNetworkPairColumn = 9;  // under the bars of the rows above
const char kTitle[] = "= Quillomarve =";
const char kTitleHint[] = "Press any key !";
const char kLoadHeads[] = "    1m   5m  15m";  // over the three figures' columns
const int kHistoryLevelsPerRow = HISTORY_GLYPHS;

// A line of a page: its fields from column 0 of row 0, for the width given.
using Line = std::vector<PageField>;
using LineFn = std::function<Line(int nWidth)>;
// A bar of the cells given.
using BarFn = std::function<std::string(int nCells)>;

using PagePlan = std::vector<LineFn>;

std::string Text(const CString& text) { return std::string(static_cast<LPCSTR>(text)); }

int Length(const std::string& text) { return static_cast<int>(text.size()); }

// The cells of a bar given nRoom: all of it up to the most, none below the least.
int BarCells(int nRoom) {
    if (nRoom < kLeastBarCells) return 0;
    return nRoom < kMostBarCells ? nRoom : kMostBarCells;
}

LineFn TextLine(const std::string& text) {
    return [text](int) { return Line{{0, 0, text}}; };
}

LineFn CentredLine(const std::string& text) {
    return [text](int nWidth) {
        const int nCol = (nWidth - Length(text)) / 2;
        return Line{{nCol > 0 ? nCol : 0, 0, text}};
    };
}

// The bar on the whole line, as wide as the line allows.
LineFn BarLine(const BarFn& bar) {
    return [bar](int nWidth) {
        const int nCells = BarCells(nWidth);
        return nCells > 0 ? Line{{0, 0, bar(nCells)}} : Line{};
    };
}

// The figure's text, then its bar nGap columns on in what the line leaves.
LineFn FigureLine(const std::string& text, int nGap, const BarFn& bar) {
    return [text, nGap, bar](int nWidth) {
        Line line{{0, 0, text}};
        const int nCol = Length(text) + nGap;
        const int nCells = BarCells(nWidth - nCol);
        if (nCells > 0) line.push_back({nCol, 0, bar(nCells)});
        return line;
    };
}

// value against full as ints for the bar, both halved until full fits.
BarFn WideBar(bool bKnown, uint64_t value, uint64_t full) {
    return [=](int nCells) {
        if (!bKnown) return BarCodes(FIGURE_UNKNOWN, 1, nCells);
        uint64_t v = value, f = full;
        while (f > static_cast<uint64_t>(INT_MAX)) {
            f >>= 1;
            v >>= 1;
        }
        if (v > f) v = f;
        return BarCodes(static_cast<int>(v), static_cast<int>(f), nCells);
    };
}

BarFn IntBar(int nValue, int nMax) {
    return [=](int nCells) { return BarCodes(nValue, nMax, nCells); };
}

int DiskFullKB(const CSettings& settings) {
    const uint64_t kb = settings.diskFullBytes / 1024;
    return kb > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(kb);
}

int DiskKB(const PageFigures& f) {
    return f.nDiskBytes == FIGURE_UNKNOWN ? FIGURE_UNKNOWN : f.nDiskBytes / 1024;
}

// Received and sent on one line: each with a bar where the line has room
// for two, else the two texts, the sent one under the bars of the rows above.
LineFn NetworkPairLine(const PageFigures& f, const CSettings& settings) {
    const LineFn received = FigureLine(Text(FormatShortReceived(f.bNetwork, f.received)), 1,
                                       WideBar(f.bNetwork, f.received, settings.networkFullBytes));
    const LineFn sent = FigureLine(Text(FormatShortSent(f.bNetwork, f.sent)), 1,
                                   WideBar(f.bNetwork, f.sent, settings.networkFullBytes));
    return [received, sent](int nWidth) {
        const bool bBars = nWidth >= kPairedBarsColumns;
        const int nSentCol = bBars ? nWidth / 2 : kNetworkPairColumn;
        // Halves as wide as each other, a blank column after each.
        Line line = received(bBars ? nSentCol - 1 : 0);
        for (PageField field : sent(bBars ? nSentCol - 1 : 0)) {
            field.nCol += nSentCol;
            line.push_back(field);
        }
        return line;
    };
}

// The lines a panel holds at once: one a row, two a row from kFoldColumns on.
// Where it holds four, the CPU and memory page adds the disk, and the network
// where its two figures fit a line.
int LinesRoom(int nColumns, int nRows) { return nRows * (nColumns >= kFoldColumns ? 2 : 1); }
bool AddsDisk(int nColumns, int nRows) { return LinesRoom(nColumns, nRows) >= 4; }
bool AddsNetwork(int nColumns, int nRows) {
    return AddsDisk(nColumns, nRows) && nColumns >= kNormalColumns;
}

PagePlan Plan(PageKind kind, const PageFigures& f, const CSettings& settings, int nColumns,
              int nRows) {
    const bool bNarrow = nColumns < kNormalColumns;
    const bool bWide = nColumns >= kFoldColumns;
    const bool bOneRow = nRows == 1;
    PagePlan plan;
    switch (kind) {
        case PageKind::Title:
            if (nColumns >= Length(kTitle))
                plan = {CentredLine(kTitle), CentredLine(kTitleHint)};
            else
                plan = {CentredLine("Quillo-"), CentredLine("marve")};
            break;
        case PageKind::CpuMem:
            plan = {
                FigureLine(Text(FormatCpuLoad(f.nCpu)), 1, IntBar(f.nCpu, kCpuFullScale)),
                FigureLine(Text(FormatMemoryUsed(f.nUsedMB)), 1, IntBar(f.nUsedMB, f.nTotalMB))};
            if (AddsDisk(nColumns, nRows))
                plan.push_back(FigureLine(Text(FormatDiskShort(DiskKB(f))), 1,
                                          IntBar(DiskKB(f), DiskFullKB(settings))));
            if (AddsNetwork(nColumns, nRows)) plan.push_back(NetworkPairLine(f, settings));
            break;
        case PageKind::Disk: {
            const int nKB = DiskKB(f);
            const std::string text = Text(FormatDiskRate(nKB));
            const BarFn bar = IntBar(nKB, DiskFullKB(settings));
            if (bWide)
                plan = {FigureLine(text, 1, bar)};
            else if (bOneRow)
                plan = {FigureLine(Text(FormatDiskShort(nKB)), 1, bar)};
            else if (bNarrow)
                // The row's two halves, the name and the figure.
                plan = {TextLine(text.substr(0, 8)), TextLine(text.substr(8))};
            else
                plan = {TextLine(text), BarLine(bar)};
            break;
        }
        case PageKind::Network: {
            const BarFn receivedBar = WideBar(f.bNetwork, f.received, settings.networkFullBytes);
            const BarFn sentBar = WideBar(f.bNetwork, f.sent, settings.networkFullBytes);
            const std::string received = Text(FormatReceived(f.bNetwork, f.received));
            const std::string sent = Text(FormatSent(f.bNetwork, f.sent));
            if (bNarrow)
                plan = {
                    FigureLine(Text(FormatShortReceived(f.bNetwork, f.received)), 1, receivedBar),
                    FigureLine(Text(FormatShortSent(f.bNetwork, f.sent)), 1, sentBar)};
            else if (bOneRow && !bWide)
                plan = {NetworkPairLine(f, settings)};
            else if (nRows >= 4 && !bWide)
                plan = {TextLine(received), BarLine(receivedBar), TextLine(sent), BarLine(sentBar)};
            else
                plan = {FigureLine(received, 0, receivedBar), FigureLine(sent, 0, sentBar)};
            break;
        }
        case PageKind::Temperature: {
            const std::string text =
                Text(bNarrow ? FormatShortTemperature(f.bTemperature, f.tenthsC)
                             : FormatTemperature(f.bTemperature, f.tenthsC));
            const BarFn bar =
                IntBar(f.bTemperature ? f.tenthsC : FIGURE_UNKNOWN, settings.temperatureFullC * 10);
            if (bWide || bOneRow)
                plan = {FigureLine(text, 1, bar)};
            else
                plan = {TextLine(text), BarLine(bar)};
            break;
        }
        case PageKind::Uptime:
            // Narrow, the uptime takes both lines; the time of day is the clock's.
            if (bNarrow)
                plan = {CentredLine(Text(FormatUptimeDays(f.bUptime, f.uptime))),
                        CentredLine(Text(FormatUptimeClock(f.bUptime, f.uptime)))};
            else
                plan = {CentredLine(Text(FormatUptime(f.bUptime, f.uptime))),
                        CentredLine(Text(FormatTime(f.time)))};
            break;
        case PageKind::Clock:
            if (bNarrow)
                plan = {CentredLine(Text(FormatShortTime(f.time))),
                        CentredLine(Text(FormatShortDate(f.time)))};
            else
                plan = {CentredLine(Text(FormatTime(f.time))),
                        CentredLine(Text(FormatDate(f.time)))};
            break;
        case PageKind::Load:
            if (bNarrow) {
                plan = {TextLine(Text(FormatShortLoad(f.bLoad, 1, f.load.one))),
                        TextLine(Text(FormatShortLoad(f.bLoad, 5, f.load.five))),
                        TextLine(Text(FormatShortLoad(f.bLoad, 15, f.load.fifteen)))};
            } else {
                // On one row the figures alone, in the order load averages always have.
                if (!bOneRow) plan.push_back(CentredLine(kLoadHeads));
                plan.push_back(CentredLine(Text(FormatLoad(f.bLoad, f.load))));
            }
            break;
        case PageKind::CpuHistory:
            break;  // not lines: see HistoryFields
    }
    return plan;
}

// Keeps the fields to nWidth columns from nCol and moves them there, on nRow.
void PlaceLine(const Line& line, int nCol, int nRow, int nWidth, std::vector<PageField>& fields) {
    for (const PageField& field : line) {
        if (field.nCol >= nWidth) continue;
        PageField placed = field;
        placed.nCol += nCol;
        placed.nRow = nRow;
        if (Length(placed.codes) > nWidth - field.nCol)
            placed.codes.resize(static_cast<size_t>(nWidth - field.nCol));
        if (!placed.codes.empty()) fields.push_back(placed);
    }
}

// Lines that the panel has room for: one a row at its whole width, or, where
// there are more lines than rows, down the left half and then the right,
// each half with a blank column after it.
std::vector<PageField> Arrange(const std::vector<LineFn>& lines, int nColumns, int nRows) {
    std::vector<PageField> fields;
    const int nLines = static_cast<int>(lines.size());
    if (nLines <= nRows) {
        // Fewer lines than rows stand in the middle.
        const int nTop = (nRows - nLines) / 2;
        for (int i = 0; i < nLines; ++i)
            PlaceLine(lines[static_cast<size_t>(i)](nColumns), 0, nTop + i, nColumns, fields);
        return fields;
    }
    const int nHalf = nColumns / 2;
    for (int i = 0; i < nLines; ++i)
        PlaceLine(lines[static_cast<size_t>(i)](nHalf - 1), (i / nRows) * nHalf, i % nRows,
                  nHalf - 1, fields);
    return fields;
}

// The panel's rows whole, from the fields: so that a line shown in turn
// leaves nothing of the one before.
std::vector<PageField> WholeRows(const std::vector<PageField>& fields, int nColumns, int nRows) {
    std::vector<PageField> rows;
    for (int r = 0; r < nRows; ++r) rows.push_back({0, r, std::string(nColumns, ' ')});
    for (const PageField& field : fields)
        rows[static_cast<size_t>(field.nRow)].codes.replace(static_cast<size_t>(field.nCol),
                                                            field.codes.size(), field.codes);
    return rows;
}

std::vector<PageField> Lay(const PagePlan& plan, int nColumns, int nRows, unsigned nTurn) {
    const size_t nRoom = static_cast<size_t>(LinesRoom(nColumns, nRows));
    if (plan.size() <= nRoom) return Arrange(plan, nColumns, nRows);
    // More lines than room: a group at a time, each in its turn.
    const size_t nGroups = (plan.size() + nRoom - 1) / nRoom;
    const size_t nFirst = nTurn % nGroups * nRoom;
    const std::vector<LineFn> group(
        plan.begin() + static_cast<std::ptrdiff_t>(nFirst),
        plan.begin() + static_cast<std::ptrdiff_t>(std::min(nFirst + nRoom, plan.size())));
    return WholeRows(Arrange(group, nColumns, nRows), nColumns, nRows);
}

std::vector<PageField> HistoryFields(const PageFigures& f, int nColumns, int nRows) {
    // The newest at the right; columns not yet read are blank.
    std::vector<int> loads(static_cast<size_t>(nColumns), FIGURE_UNKNOWN);
    const size_t nKept = std::min(f.cpuHistory.size(), loads.size());
    for (size_t i = 0; i < nKept; ++i)
        loads[loads.size() - nKept + i] = f.cpuHistory[f.cpuHistory.size() - nKept + i];
    std::vector<PageField> fields;
    int nRow = 0;
    for (const std::string& row : HistoryRows(loads, std::min(nRows, PANEL_MAX_ROWS)))
        fields.push_back({0, nRow++, row});
    return fields;
}

}  // namespace

const BYTE kHistoryGlyphRows[HISTORY_GLYPHS * 8] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F,  // 0: the bottom row
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F,  // 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F,  // 2
    0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F,  // 3
    0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,  // 4
    0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,  // 5
    0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,  // 6
    0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,  // 7: the whole cell
};

std::string BarCodes(int nValue, int nMax, int nCells) {
    if (nCells <= 0) return std::string();
    if (nValue == FIGURE_UNKNOWN) return std::string(static_cast<size_t>(nCells), ' ');
    const BAR_SHAPE shape = MeasureBar(nValue, nMax, nCells);
    std::string codes(static_cast<size_t>(shape.nFull), static_cast<char>(GLYPH_FULL));
    if (shape.nPart != 0) codes += static_cast<char>(shape.nPart);
    codes.append(static_cast<size_t>(shape.nEmpty), static_cast<char>(GLYPH_EMPTY));
    return codes;
}

std::vector<std::string> HistoryRows(const std::vector<int>& loads, int nRows) {
    if (nRows < 1) return {};
    const int nLevels = nRows * kHistoryLevelsPerRow;
    std::vector<std::string> rows(static_cast<size_t>(nRows));
    for (int nLoad : loads) {
        int nLevel = 0;
        if (nLoad != FIGURE_UNKNOWN && nLoad > 0) {
            // Any load lights a level; a full one all of them.
            nLevel = nLoad >= kCpuFullScale ? nLevels
                                            : (nLoad * nLevels + kCpuFullScale - 1) / kCpuFullScale;
        }
        for (int r = 0; r < nRows; ++r) {
            // Row r from the top holds the levels above those of the rows below it.
            const int nBelow = (nRows - 1 - r) * kHistoryLevelsPerRow;
            const int nLit = std::min(nLevel - nBelow, kHistoryLevelsPerRow);
            rows[static_cast<size_t>(r)] += nLit <= 0 ? ' ' : static_cast<char>(nLit - 1);
        }
    }
    return rows;
}

unsigned PageFiguresShown(PageKind kind, int nColumns, int nRows) {
    switch (kind) {
        case PageKind::Title:
        case PageKind::CpuHistory:
            return 0;
        case PageKind::CpuMem:
            return SHOWS_CPU | SHOWS_MEMORY | (AddsDisk(nColumns, nRows) ? SHOWS_DISK : 0) |
                   (AddsNetwork(nColumns, nRows) ? SHOWS_NETWORK : 0);
        case PageKind::Disk:
            return SHOWS_DISK;
        case PageKind::Network:
            return SHOWS_NETWORK;
        case PageKind::Temperature:
            return SHOWS_TEMPERATURE;
        case PageKind::Uptime:
            return SHOWS_UPTIME | (nColumns >= kNormalColumns ? SHOWS_TIME : 0);
        case PageKind::Clock:
            return SHOWS_TIME;
        case PageKind::Load:
            return SHOWS_LOAD;
    }
    return 0;
}

std::vector<PageField> ComposePage(PageKind kind, const PageFigures& figures,
                                   const CSettings& settings, int nColumns, int nRows,
                                   unsigned nTurn) {
    if (nColumns < 1 || nRows < 1) return {};
    if (kind == PageKind::CpuHistory) return HistoryFields(figures, nColumns, nRows);
    std::vector<PageField> fields =
        Lay(Plan(kind, figures, settings, nColumns, nRows), nColumns, nRows, nTurn);
    // What a panel narrower than any text cuts off.
    std::vector<PageField> kept;
    for (PageField& field : fields) {
        if (field.nRow >= nRows || field.nCol >= nColumns) continue;
        if (Length(field.codes) > nColumns - field.nCol)
            field.codes.resize(static_cast<size_t>(nColumns - field.nCol));
        kept.push_back(field);
    }
    return kept;
}
