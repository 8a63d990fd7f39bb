#include "status/Pages.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <utility>

#include "figures/ClockText.h"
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
const int kPercentFullScale = 100;
// The mount's name in the texts: six columns, three where the panel is narrow.
const int kMountColumns = 6;
const int kShortMountColumns = 3;

// The blank column between a figure's text and its bar.
const int kBarGap = 1;

int Length(const std::string& text) { return static_cast<int>(text.size()); }
int Length(const CString& text) { return static_cast<int>(std::strlen(text)); }

// The cells of a bar given nRoom: all of it up to the most, none below the least.
int BarCells(int nRoom) {
    if (nRoom < kLeastBarCells) return 0;
    return nRoom < kMostBarCells ? nRoom : kMostBarCells;
}

// A bar's figure: nValue against nMax, FIGURE_UNKNOWN for none.
struct Bar {
    int nValue = FIGURE_UNKNOWN;
    int nMax = 1;
};

// The nCells codes of bar at pCodes: see BarCodes.
void FillBar(char* pCodes, Bar bar, int nCells) {
    if (bar.nValue == FIGURE_UNKNOWN) {
        std::fill_n(pCodes, nCells, ' ');
        return;
    }
    const BAR_SHAPE shape = MeasureBar(bar.nValue, bar.nMax, nCells);
    std::fill_n(pCodes, nCells, static_cast<char>(GLYPH_EMPTY));
    std::fill_n(pCodes, shape.nFull, static_cast<char>(GLYPH_FULL));
    if (shape.nPart != 0) pCodes[shape.nFull] = static_cast<char>(shape.nPart);
}

// How a line takes the width it gets.
enum class LineShape {
    Text,      // the text from column 0
    Centred,   // the text in the middle
    WholeBar,  // the bar on the whole line, as wide as the line allows
    Figure,    // the text, then its bar nGap columns on in what the line leaves
    Pair,      // two figures side by side: see PutLine
    Made,      // a text made for the width, from column 0
};

// A line of a page, laid out for the width it gets once the page's lines are
// arranged on the panel. Plain data rather than a function of the width: a
// page is planned and laid out once a second.
struct Line {
    Line(LineShape shapeOf, CString&& textOf, Bar barOf = Bar(), int nGapOf = kBarGap)
        : shape(shapeOf), text(std::move(textOf)), bar(barOf), nGap(nGapOf) {}

    LineShape shape;
    CString text;
    Bar bar;
    int nGap;
    // A pair's second figure.
    CString text2;
    Bar bar2;
    std::function<std::string(int nWidth)> make;  // LineShape::Made
};

using PagePlan = std::vector<Line>;

// The lines most pages have, at most.
const size_t kPlanLines = 4;

// The lines of the plan, each made in its place.
void AddText(PagePlan& plan, CString&& text) {
    plan.emplace_back(LineShape::Text, std::move(text));
}

void AddCentred(PagePlan& plan, CString&& text) {
    plan.emplace_back(LineShape::Centred, std::move(text));
}

void AddBar(PagePlan& plan, Bar bar) { plan.emplace_back(LineShape::WholeBar, CString(), bar); }

// The figure's text, then its bar nGap columns on.
void AddFigure(PagePlan& plan, CString&& text, Bar bar, int nGap = kBarGap) {
    plan.emplace_back(LineShape::Figure, std::move(text), bar, nGap);
}

void AddMade(PagePlan& plan, std::function<std::string(int nWidth)> make) {
    plan.emplace_back(LineShape::Made, CString()).make = std::move(make);
}

// value against full as ints for the bar, both halved until full fits.
Bar WideBar(bool bKnown, uint64_t value, uint64_t full) {
    if (!bKnown) return Bar{FIGURE_UNKNOWN, 1};
    while (full > static_cast<uint64_t>(INT_MAX)) {
        full >>= 1;
        value >>= 1;
    }
    if (value > full) value = full;
    return Bar{static_cast<int>(value), static_cast<int>(full)};
}

Bar IntBar(int nValue, int nMax) { return Bar{nValue, nMax}; }

int DiskFullKB(const CSettings& settings) {
    const uint64_t kb = settings.diskFullBytes / 1024;
    return kb > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(kb);
}

int DiskKB(const PageFigures& f) {
    return f.nDiskBytes == FIGURE_UNKNOWN ? FIGURE_UNKNOWN : f.nDiskBytes / 1024;
}

// Received and sent on one line: each with a bar where the line has room
// for two, else the two texts, the sent one under the bars of the rows above.
void AddNetworkPair(PagePlan& plan, const PageFigures& f, const CSettings& settings) {
    Line& line = plan.emplace_back(LineShape::Pair, FormatShortReceived(f.bNetwork, f.received),
                                   WideBar(f.bNetwork, f.received, settings.networkFullBytes));
    line.text2 = FormatShortSent(f.bNetwork, f.sent);
    line.bar2 = WideBar(f.bNetwork, f.sent, settings.networkFullBytes);
}

// The lines a panel holds at once: one a row, two a row from kFoldColumns on.
// Where it holds four, the CPU and memory page adds the disk, and the network
// where its two figures fit a line.
int LinesRoom(int nColumns, int nRows) { return nRows * (nColumns >= kFoldColumns ? 2 : 1); }
bool AddsDisk(int nColumns, int nRows) { return LinesRoom(nColumns, nRows) >= 4; }
bool AddsNetwork(int nColumns, int nRows) {
    return AddsDisk(nColumns, nRows) && nColumns >= kNormalColumns;
}

char UnitLetter(const CSettings& settings) {
    return settings.temperatureUnit == tavik::TemperatureUnit::Fahrenheit ? 'F' : 'C';
}

// The rows of a clock pattern, one a line, each laid out for its width.
void AddPatternLines(PagePlan& plan, const std::string& pattern, const SYSTEMTIME& time) {
    int nRows = 1;
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (pattern[++i] == 'n') ++nRows;
    }
    if (nRows > PANEL_MAX_ROWS) nRows = PANEL_MAX_ROWS;
    for (int r = 0; r < nRows; ++r)
        AddMade(plan, [pattern, time, r, nRows](int nWidth) {
            return tavik::ClockRows(pattern.c_str(), time, nWidth, nRows)[static_cast<size_t>(r)];
        });
}

// The process at place i, the whole line wide; a line with no process is blank.
void AddProcess(PagePlan& plan, const PageFigures& f, size_t i, bool bByMemory) {
    const bool bShown = f.bProcesses && i < f.processes.size();
    const tavik::ProcessUse process = bShown ? f.processes[i] : tavik::ProcessUse();
    const bool bUnknown = !f.bProcesses && i == 0;
    AddMade(plan, [=](int nWidth) {
        std::string text(static_cast<size_t>(nWidth), ' ');
        if (bShown) text = static_cast<LPCSTR>(FormatProcess(process, bByMemory, nWidth));
        if (bUnknown) text.replace(0, std::min<size_t>(3, text.size()), "n/a", 0, 3);
        return text;
    });
}

// The time the big clock shows: its hour on the clock the settings' pattern
// reads; on the 12-hour one, 12 for midnight and noon, as %I writes it.
SYSTEMTIME BigClockTime(const SYSTEMTIME& time, const CSettings& settings) {
    SYSTEMTIME shown = time;
    shown.wHour = static_cast<WORD>(time.wHour % 24u);
    if (tavik::ClockPatternIsTwelveHour(settings.clockFormat.c_str()))
        shown.wHour = static_cast<WORD>(shown.wHour % 12u == 0 ? 12u : shown.wHour % 12u);
    return shown;
}

PagePlan Plan(PageKind kind, const PageFigures& f, const CSettings& settings, int nColumns,
              int nRows) {
    const bool bNarrow = nColumns < kNormalColumns;
    const bool bWide = nColumns >= kFoldColumns;
    const bool bOneRow = nRows == 1;
    PagePlan plan;
    plan.reserve(kPlanLines);
    switch (kind) {
        case PageKind::Title:
            if (nColumns >= static_cast<int>(sizeof(kTitle)) - 1) {
                AddCentred(plan, kTitle);
                AddCentred(plan, kTitleHint);
            } else {
                AddCentred(plan, "Quillo-");
                AddCentred(plan, "marve");
            }
            break;
        case PageKind::CpuMem:
            AddFigure(plan, FormatCpuLoad(f.nCpu), IntBar(f.nCpu, kCpuFullScale));
            AddFigure(plan, FormatMemoryUsed(f.nUsedMB), IntBar(f.nUsedMB, f.nTotalMB));
            if (AddsDisk(nColumns, nRows))
                AddFigure(plan, FormatDiskShort(DiskKB(f)),
                          IntBar(DiskKB(f), DiskFullKB(settings)));
            if (AddsNetwork(nColumns, nRows)) AddNetworkPair(plan, f, settings);
            break;
        case PageKind::Disk: {
            const int nKB = DiskKB(f);
            CString text = FormatDiskRate(nKB);
            const Bar bar = IntBar(nKB, DiskFullKB(settings));
            if (bWide) {
                AddFigure(plan, std::move(text), bar);
            } else if (bOneRow) {
                AddFigure(plan, FormatDiskShort(nKB), bar);
            } else if (bNarrow) {
                // The row's two halves, the name and the figure.
                AddText(plan, CString(text, 8));
                AddText(plan, CString(static_cast<LPCSTR>(text) + 8));
            } else {
                AddText(plan, std::move(text));
                AddBar(plan, bar);
            }
            break;
        }
        case PageKind::Network: {
            const Bar receivedBar = WideBar(f.bNetwork, f.received, settings.networkFullBytes);
            const Bar sentBar = WideBar(f.bNetwork, f.sent, settings.networkFullBytes);
            if (bNarrow) {
                AddFigure(plan, FormatShortReceived(f.bNetwork, f.received), receivedBar);
                AddFigure(plan, FormatShortSent(f.bNetwork, f.sent), sentBar);
            } else if (bOneRow && !bWide) {
                AddNetworkPair(plan, f, settings);
            } else if (nRows >= 4 && !bWide) {
                AddText(plan, FormatReceived(f.bNetwork, f.received));
                AddBar(plan, receivedBar);
                AddText(plan, FormatSent(f.bNetwork, f.sent));
                AddBar(plan, sentBar);
            } else {
                AddFigure(plan, FormatReceived(f.bNetwork, f.received), receivedBar, 0);
                AddFigure(plan, FormatSent(f.bNetwork, f.sent), sentBar, 0);
            }
            break;
        }
        case PageKind::Temperature: {
            const int nTenths = tavik::TenthsInUnit(f.tenthsC, settings.temperatureUnit);
            const char cUnit = UnitLetter(settings);
            CString text = bNarrow ? FormatShortTemperature(f.bTemperature, nTenths, cUnit)
                                   : FormatTemperature(f.bTemperature, nTenths, cUnit);
            const Bar bar =
                IntBar(f.bTemperature ? f.tenthsC : FIGURE_UNKNOWN, settings.temperatureFullC * 10);
            if (bWide || bOneRow) {
                AddFigure(plan, std::move(text), bar);
            } else {
                AddText(plan, std::move(text));
                AddBar(plan, bar);
            }
            break;
        }
        case PageKind::Uptime:
            // Narrow, the uptime takes both lines; the time of day is the clock's.
            if (bNarrow) {
                AddCentred(plan, FormatUptimeDays(f.bUptime, f.uptime));
                AddCentred(plan, FormatUptimeClock(f.bUptime, f.uptime));
            } else {
                AddCentred(plan, FormatUptime(f.bUptime, f.uptime));
                AddCentred(plan, FormatTime(f.time));
            }
            break;
        case PageKind::Clock:
            if (!settings.clockFormat.empty()) {
                AddPatternLines(plan, settings.clockFormat, f.time);
            } else if (bNarrow) {
                AddCentred(plan, FormatShortTime(f.time));
                AddCentred(plan, FormatShortDate(f.time));
            } else {
                AddCentred(plan, FormatTime(f.time));
                AddCentred(plan, FormatDate(f.time));
            }
            break;
        case PageKind::Load:
            if (bNarrow) {
                AddText(plan, FormatShortLoad(f.bLoad, 1, f.load.one));
                AddText(plan, FormatShortLoad(f.bLoad, 5, f.load.five));
                AddText(plan, FormatShortLoad(f.bLoad, 15, f.load.fifteen));
            } else {
                // On one row the figures alone, in the order load averages always have.
                if (!bOneRow) AddCentred(plan, kLoadHeads);
                AddCentred(plan, FormatLoad(f.bLoad, f.load));
            }
            break;
        case PageKind::Filesystem: {
            const int nName = bNarrow ? kShortMountColumns : kMountColumns;
            for (const PageFigures::Mount& mount : f.mounts)
                AddFigure(plan,
                          FormatMountFill(mount.name, mount.bKnown, mount.fill.usedPercent, nName),
                          IntBar(mount.bKnown ? mount.fill.usedPercent : FIGURE_UNKNOWN,
                                 kPercentFullScale));
            if (f.mounts.empty()) AddText(plan, FormatMountFill("", false, 0, nName));
            break;
        }
        case PageKind::Battery:
            AddFigure(plan, FormatBatteryCharge(f.bBattery, f.battery.percent),
                      IntBar(f.bBattery ? f.battery.percent : FIGURE_UNKNOWN, kPercentFullScale));
            AddText(plan, FormatBatteryState(f.bBattery, f.battery.status, bNarrow));
            break;
        case PageKind::Processes:
            for (int i = 0; i < ProcessesShown(nColumns, nRows); ++i)
                AddProcess(plan, f, static_cast<size_t>(i), settings.bProcessesByMemory);
            break;
        case PageKind::Gpu: {
            const int nTenths = tavik::TenthsInUnit(f.gpu.tenthsC, settings.temperatureUnit);
            AddFigure(
                plan,
                FormatGpuTemperature(f.gpu.bTemperature, nTenths, UnitLetter(settings), bNarrow),
                IntBar(f.gpu.bTemperature ? f.gpu.tenthsC : FIGURE_UNKNOWN,
                       settings.temperatureFullC * 10));
            AddFigure(plan, FormatGpuLoad(f.gpu.bLoad, f.gpu.loadPercent, bNarrow),
                      IntBar(f.gpu.bLoad ? f.gpu.loadPercent : FIGURE_UNKNOWN, kPercentFullScale));
            break;
        }
        case PageKind::BigClock: {
            // Where the digits do not fit, the time as text.
            const SYSTEMTIME time = BigClockTime(f.time, settings);
            AddCentred(plan, bNarrow ? FormatShortTime(time) : FormatTime(time));
            break;
        }
        case PageKind::CpuHistory:
        case PageKind::Cpus:
            break;  // not lines: see HistoryFields and CpusFields
    }
    return plan;
}

// Where a line goes: nWidth columns from (nCol, nRow) of the panel.
struct Place {
    int nCol;
    int nRow;
    int nWidth;
    std::vector<PageField>& fields;

    // The nLength codes at pCodes from column nAt of the line, kept to the
    // line's width.
    void Put(int nAt, const char* pCodes, int nLength) const {
        if (nAt >= nWidth) return;
        if (nLength > nWidth - nAt) nLength = nWidth - nAt;
        if (nLength <= 0) return;
        // Made in its place, its codes appended to the empty string: a field
        // moved in, or an assignment, costs its string about twice as much.
        PageField& field = fields.emplace_back();
        field.nCol = nCol + nAt;
        field.nRow = nRow;
        field.codes.append(pCodes, static_cast<size_t>(nLength));
    }
    void Put(int nAt, const CString& text) const { Put(nAt, text, Length(text)); }
    // A bar of nCells, at most kMostBarCells (see BarCells), from column nAt.
    void PutBar(int nAt, Bar bar, int nCells) const {
        char codes[kMostBarCells];
        FillBar(codes, bar, nCells);
        Put(nAt, codes, nCells);
    }
};

// A figure's text from column nAt of the line, then its bar nGap columns on
// in what nWidth columns from nAt leave.
void PutFigure(const CString& text, int nGap, Bar bar, int nAt, int nWidth, const Place& place) {
    const int nLength = Length(text);
    place.Put(nAt, text, nLength);
    const int nBarCol = nLength + nGap;
    const int nCells = BarCells(nWidth - nBarCol);
    if (nCells > 0) place.PutBar(nAt + nBarCol, bar, nCells);
}

// The line's fields for the place's width.
void PutLine(const Line& line, const Place& place) {
    const int nWidth = place.nWidth;
    switch (line.shape) {
        case LineShape::Text:
            place.Put(0, line.text);
            break;
        case LineShape::Centred: {
            const int nLength = Length(line.text);
            const int nCol = (nWidth - nLength) / 2;
            place.Put(nCol > 0 ? nCol : 0, line.text, nLength);
            break;
        }
        case LineShape::WholeBar: {
            const int nCells = BarCells(nWidth);
            if (nCells > 0) place.PutBar(0, line.bar, nCells);
            break;
        }
        case LineShape::Figure:
            PutFigure(line.text, line.nGap, line.bar, 0, nWidth, place);
            break;
        case LineShape::Pair: {
            // Halves as wide as each other, a blank column after each, where
            // the line has room for two bars; else the texts alone.
            const bool bBars = nWidth >= kPairedBarsColumns;
            const int nSecondCol = bBars ? nWidth / 2 : kNetworkPairColumn;
            const int nHalf = bBars ? nSecondCol - 1 : 0;
            PutFigure(line.text, line.nGap, line.bar, 0, nHalf, place);
            PutFigure(line.text2, line.nGap, line.bar2, nSecondCol, nHalf, place);
            break;
        }
        case LineShape::Made: {
            const std::string text = line.make(nWidth);
            place.Put(0, text.data(), Length(text));
            break;
        }
    }
}

// Lines first to last of the plan, as many as the panel has room for, after
// the fields: one a row at its whole width, or, where there are more lines
// than rows, down the left half and then the right, each half with a blank
// column after it.
void Arrange(const PagePlan& plan, size_t nFirst, size_t nLast, int nColumns, int nRows,
             std::vector<PageField>& fields) {
    const int nLines = static_cast<int>(nLast - nFirst);
    // A text and its bar a line, two of each for a pair.
    fields.reserve(fields.size() + (nLast - nFirst) * 2 + 2);
    const Line* pLines = plan.data() + nFirst;
    if (nLines <= nRows) {
        // Fewer lines than rows stand in the middle.
        const int nTop = (nRows - nLines) / 2;
        for (int i = 0; i < nLines; ++i) PutLine(pLines[i], Place{0, nTop + i, nColumns, fields});
        return;
    }
    const int nHalf = nColumns / 2;
    for (int i = 0; i < nLines; ++i)
        PutLine(pLines[i], Place{(i / nRows) * nHalf, i % nRows, nHalf - 1, fields});
}

// The panel's rows whole, from the fields, after rows: so that a line shown
// in turn leaves nothing of the one before.
void WholeRows(const std::vector<PageField>& fields, int nColumns, int nRows,
               std::vector<PageField>& rows) {
    const size_t nFirstRow = rows.size();
    for (int r = 0; r < nRows; ++r) rows.push_back({0, r, std::string(nColumns, ' ')});
    for (const PageField& field : fields)
        rows[nFirstRow + static_cast<size_t>(field.nRow)].codes.replace(
            static_cast<size_t>(field.nCol), field.codes.size(), field.codes);
}

void Lay(const PagePlan& plan, int nColumns, int nRows, unsigned nTurn,
         std::vector<PageField>& fields) {
    const size_t nRoom = static_cast<size_t>(LinesRoom(nColumns, nRows));
    if (plan.size() <= nRoom) {
        Arrange(plan, 0, plan.size(), nColumns, nRows, fields);
        return;
    }
    // More lines than room: a group at a time, each in its turn.
    const size_t nGroups = (plan.size() + nRoom - 1) / nRoom;
    const size_t nFirst = nTurn % nGroups * nRoom;
    const size_t nLast = std::min(nFirst + nRoom, plan.size());
    std::vector<PageField> group;
    Arrange(plan, nFirst, nLast, nColumns, nRows, group);
    WholeRows(group, nColumns, nRows, fields);
}

// This and the two pages below are not lines: each writes its fields into
// fields, which is empty.
void HistoryFields(const PageFigures& f, int nColumns, int nRows, std::vector<PageField>& fields) {
    // The newest at the right; columns not yet read are blank.
    std::vector<int> loads(static_cast<size_t>(nColumns), FIGURE_UNKNOWN);
    const size_t nKept = std::min(f.cpuHistory.size(), loads.size());
    for (size_t i = 0; i < nKept; ++i)
        loads[loads.size() - nKept + i] = f.cpuHistory[f.cpuHistory.size() - nKept + i];
    int nRow = 0;
    for (std::string& row : HistoryRows(loads, std::min(nRows, PANEL_MAX_ROWS)))
        fields.push_back({0, nRow++, std::move(row)});
}

// Rows of blanks the panel's width, to be written whole.
void BlankRows(int nColumns, int nRows, std::vector<PageField>& rows) {
    for (int r = 0; r < nRows; ++r) rows.push_back({0, r, std::string(nColumns, ' ')});
}

// A bar of levels a processor, over every row, from column 0 (a blank column
// between them where there is room); as many as the panel has columns.
void CpusFields(const PageFigures& f, int nColumns, int nRows, std::vector<PageField>& rows) {
    BlankRows(nColumns, nRows, rows);
    if (!f.bCpuLoads || f.cpuLoads.empty()) {
        const std::string text = nColumns >= 9 ? "CPUS: n/a" : "n/a";
        const int nCol = std::max((nColumns - Length(text)) / 2, 0);
        rows[static_cast<size_t>((nRows - 1) / 2)].codes.replace(
            static_cast<size_t>(nCol), std::min<size_t>(text.size(), static_cast<size_t>(nColumns)),
            text);
        for (PageField& row : rows) row.codes.resize(static_cast<size_t>(nColumns));
        return;
    }
    const int nCpus = static_cast<int>(f.cpuLoads.size());
    const int nStep = 2 * nCpus - 1 <= nColumns ? 2 : 1;
    std::vector<int> loads(static_cast<size_t>(nColumns), FIGURE_UNKNOWN);
    for (int i = 0; i < nCpus && i * nStep < nColumns; ++i)
        loads[static_cast<size_t>(i * nStep)] = f.cpuLoads[static_cast<size_t>(i)];
    const int nLevelRows = std::min(nRows, PANEL_MAX_ROWS);
    int nRow = 0;
    for (std::string& row : HistoryRows(loads, nLevelRows))
        rows[static_cast<size_t>(nRow++)].codes = std::move(row);
}

// The big digits' cells, three wide, for two rows: ' ' blank, 'T' the top
// stroke, 'B' the bottom one, '2' both, 'F' the whole cell.
const char* const kBigDigits[10][2] = {
    {"FTF", "FBF"}, {"TF ", "BFB"}, {"22F", "FBB"}, {"22F", "BBF"}, {"FBF", "  F"},
    {"F22", "BBF"}, {"F22", "FBF"}, {"TTF", "  F"}, {"F2F", "FBF"}, {"F2F", "BBF"},
};
enum { BIG_TOP = 0, BIG_BOTTOM, BIG_BOTH, BIG_FULL, BIG_DOT_LOW, BIG_DOT_HIGH, BIG_DOT_MIDDLE };
// HH:MM, and :SS where it fits: digits three wide with a blank between,
// the colons one.
const int kBigClockColumns = 15;
const int kBigClockSecondsColumns = 23;

char BigCell(char c) {
    switch (c) {
        case 'T':
            return static_cast<char>(BIG_TOP);
        case 'B':
            return static_cast<char>(BIG_BOTTOM);
        case '2':
            return static_cast<char>(BIG_BOTH);
        case 'F':
            return static_cast<char>(BIG_FULL);
    }
    return ' ';
}

// The cells of digit nDigit's row r of nRows (2 or 4): over four rows each
// cell of the two-row digit is two, its strokes at the top and the bottom.
std::string BigDigitRow(unsigned nDigit, int r, int nRows) {
    const char* pszCells = kBigDigits[nDigit % 10][nRows == 4 ? r / 2 : r];
    std::string cells;
    for (const char* p = pszCells; *p; ++p) {
        char c = *p;
        if (nRows == 4) {
            const bool bUpper = r % 2 == 0;
            if (c == '2')
                c = bUpper ? 'T' : 'B';
            else if (c == 'T' && !bUpper)
                c = ' ';
            else if (c == 'B' && bUpper)
                c = ' ';
        }
        cells += BigCell(c);
    }
    return cells;
}

char BigColon(int r, int nRows) {
    if (nRows == 4) return r == 1 || r == 2 ? static_cast<char>(BIG_DOT_MIDDLE) : ' ';
    return static_cast<char>(r == 0 ? BIG_DOT_LOW : BIG_DOT_HIGH);
}

void BigClockFields(const PageFigures& f, const CSettings& settings, int nColumns, int nRows,
                    std::vector<PageField>& rows) {
    const bool bSeconds = nColumns >= kBigClockSecondsColumns;
    const int nDigitRows = nRows >= 4 ? 4 : 2;
    const int nWidth = bSeconds ? kBigClockSecondsColumns : kBigClockColumns;
    const unsigned nParts[3] = {BigClockTime(f.time, settings).wHour, f.time.wMinute % 60u,
                                f.time.wSecond % 60u};
    BlankRows(nColumns, nRows, rows);
    const int nLeft = (nColumns - nWidth) / 2;
    const int nTop = (nRows - nDigitRows) / 2;
    for (int r = 0; r < nDigitRows; ++r) {
        std::string cells;
        for (int n = 0; n < (bSeconds ? 3 : 2); ++n) {
            if (n > 0) cells += BigColon(r, nDigitRows);
            cells += BigDigitRow(nParts[n] / 10, r, nDigitRows) + " " +
                     BigDigitRow(nParts[n] % 10, r, nDigitRows);
        }
        rows[static_cast<size_t>(nTop + r)].codes.replace(static_cast<size_t>(nLeft), cells.size(),
                                                          cells);
    }
}

bool BigDigitsFit(int nColumns, int nRows) { return nColumns >= kBigClockColumns && nRows >= 2; }

}  // namespace

const BYTE kBigDigitGlyphRows[BIG_DIGIT_GLYPHS * 8] = {
    0x1F, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // the top stroke
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F,  // the bottom stroke
    0x1F, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F,  // both
    0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,  // the whole cell
    0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x0E, 0x00,  // the colon's upper dot, low in its cell
    0x00, 0x0E, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00,  // its lower dot, high in its cell
    0x00, 0x00, 0x00, 0x0E, 0x0E, 0x00, 0x00, 0x00,  // a dot in the middle, over four rows
};

PageGlyphs GlyphsOf(PageKind kind) {
    switch (kind) {
        case PageKind::CpuHistory:
        case PageKind::Cpus:
            return PageGlyphs::Levels;
        case PageKind::BigClock:
            return PageGlyphs::BigDigits;
        default:
            return PageGlyphs::Bars;
    }
}

int ProcessesShown(int nColumns, int nRows) { return LinesRoom(nColumns, nRows); }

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
    std::string codes(static_cast<size_t>(nCells), ' ');
    FillBar(&codes[0], Bar{nValue, nMax}, nCells);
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
        case PageKind::Cpus:
            return SHOWS_CPU_LOADS;
        case PageKind::Filesystem:
            return SHOWS_FILESYSTEMS;
        case PageKind::Battery:
            return SHOWS_BATTERY;
        case PageKind::Processes:
            return SHOWS_PROCESSES;
        case PageKind::BigClock:
            return SHOWS_TIME;
        case PageKind::Gpu:
            return SHOWS_GPU;
    }
    return 0;
}

void ComposePage(PageKind kind, const PageFigures& figures, const CSettings& settings, int nColumns,
                 int nRows, unsigned nTurn, std::vector<PageField>& fields) {
    fields.clear();
    if (nColumns < 1 || nRows < 1) return;
    if (kind == PageKind::CpuHistory) {
        HistoryFields(figures, nColumns, nRows, fields);
    } else if (kind == PageKind::Cpus) {
        CpusFields(figures, nColumns, nRows, fields);
    } else if (kind == PageKind::BigClock && BigDigitsFit(nColumns, nRows)) {
        BigClockFields(figures, settings, nColumns, nRows, fields);
    } else {
        // Each line keeps to its place on the panel, so what a panel
        // narrower than a text cuts off is cut as the lines are laid out.
        Lay(Plan(kind, figures, settings, nColumns, nRows), nColumns, nRows, nTurn, fields);
    }
}

std::vector<PageField> ComposePage(PageKind kind, const PageFigures& figures,
                                   const CSettings& settings, int nColumns, int nRows,
                                   unsigned nTurn) {
    std::vector<PageField> fields;
    ComposePage(kind, figures, settings, nColumns, nRows, nTurn, fields);
    return fields;
}
