// The pages as pure functions of their figures and the panel's size: every
// page on every size keeps to the panel, writes each cell once, writes the
// same fields at every value, and reads. A failure shows the whole panel as
// the fields would leave it, glyph cells as {n}.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "figures/ClockText.h"
#include "status/Pages.h"

namespace {

struct PanelSize {
    int nColumns, nRows;
};

std::string SizeName(const PanelSize& size) {
    return std::to_string(size.nColumns) + "x" + std::to_string(size.nRows);
}

const PanelSize kSizes[] = {{8, 1},  {8, 2},  {16, 1}, {16, 2}, {16, 4}, {20, 1},
                            {20, 2}, {20, 4}, {24, 2}, {40, 1}, {40, 2}, {40, 4}};

const PageKind kKinds[] = {PageKind::Title,     PageKind::CpuMem,      PageKind::Disk,
                           PageKind::Network,   PageKind::Temperature, PageKind::Uptime,
                           PageKind::Clock,     PageKind::Load,        PageKind::CpuHistory,
                           PageKind::Cpus,      PageKind::Filesystem,  PageKind::Battery,
                           PageKind::Processes, PageKind::BigClock,    PageKind::Gpu};

// Enough redraws to see every group of lines a page shows in turn, and again.
const unsigned kTurns = 6;

const uint64_t kMiB = 1024 * 1024;

SYSTEMTIME Saturday() {
    SYSTEMTIME time = {};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 19;
    time.wDayOfWeek = 6;
    time.wHour = 7;
    time.wMinute = 8;
    time.wSecond = 9;
    return time;
}

// The two mounts every set has, so that a page's fields are the same in each.
std::vector<PageFigures::Mount> Mounts(bool bKnown, int nPercent, const std::string& suffix) {
    std::vector<PageFigures::Mount> mounts(2);
    mounts[0].name = "";
    mounts[1].name = "/home" + suffix;
    for (PageFigures::Mount& mount : mounts) {
        mount.bKnown = bKnown;
        mount.fill.usedPercent = nPercent;
    }
    if (bKnown && suffix.empty() && nPercent == 45) mounts[1].fill.usedPercent = 80;
    return mounts;
}

// The figures every page is tried with.
struct FigureSet {
    const char* name;
    PageFigures figures;
};

FigureSet Zero() {
    FigureSet set{"zero", {}};
    PageFigures& f = set.figures;
    f.nCpu = 0;
    f.nUsedMB = 0;
    f.nTotalMB = 4096;
    f.nDiskBytes = 0;
    f.bNetwork = f.bTemperature = f.bUptime = f.bLoad = true;
    f.cpuHistory.assign(40, 0);
    f.bCpuLoads = true;
    f.cpuLoads.assign(4, 0);
    f.mounts = Mounts(true, 0, "");
    f.bBattery = true;
    f.bProcesses = true;
    f.processes = {{1, "init", 0, 0}};
    f.gpu = {true, 0, true, 0};
    return set;
}

FigureSet Typical() {
    FigureSet set{"typical", {}};
    PageFigures& f = set.figures;
    f.nCpu = 50;
    f.nUsedMB = 200;
    f.nTotalMB = 1024;
    f.nDiskBytes = 150 * 1024;
    f.bNetwork = true;
    f.received = 5 * kMiB;
    f.sent = 999;
    f.bTemperature = true;
    f.tenthsC = 475;
    f.bUptime = true;
    f.uptime = 3 * 86400 + 4 * 3600 + 5 * 60 + 6;
    f.bLoad = true;
    f.load = {52, 107, 1200};
    f.time = Saturday();
    // The oldest first: the newest, at the right, is a full load.
    f.cpuHistory = {0, 6, 13, 25, 50, 51, 75, 100};
    f.bCpuLoads = true;
    f.cpuLoads = {0, 25, 50, 100, 13, FIGURE_UNKNOWN, 75, 6};
    f.mounts = Mounts(true, 45, "");
    f.bBattery = true;
    f.battery = {tavik::BatteryState::Charging, 87};
    f.bProcesses = true;
    f.processes = {{100, "firefox-esr", 123, 500 * kMiB},
                   {200, "Xorg", 56, 90 * kMiB},
                   {300, "tavik", 5, 3 * kMiB},
                   {400, "sshd", 0, kMiB},
                   {500, "bash", 0, kMiB / 2}};
    f.gpu = {true, 610, true, 35};
    return set;
}

// Past every full scale and past what the texts hold.
FigureSet Maximal() {
    FigureSet set{"maximal", {}};
    PageFigures& f = set.figures;
    f.nCpu = INT_MAX;
    f.nUsedMB = INT_MAX;
    f.nTotalMB = 1024;
    f.nDiskBytes = INT_MAX;
    f.bNetwork = f.bTemperature = f.bUptime = f.bLoad = true;
    f.received = f.sent = UINT64_MAX;
    f.tenthsC = INT_MAX;
    f.uptime = ULLONG_MAX;
    f.load = {UINT32_MAX, UINT32_MAX, UINT32_MAX};
    f.time.wYear = f.time.wMonth = f.time.wDay = f.time.wDayOfWeek = 0xFFFF;
    f.time.wHour = f.time.wMinute = f.time.wSecond = 0xFFFF;
    f.cpuHistory.assign(40, INT_MAX);
    f.bCpuLoads = true;
    f.cpuLoads.assign(64, INT_MAX);
    f.mounts = Mounts(true, INT_MAX, "/a/mount/point/past/any/row/of/any/panel");
    f.bBattery = true;
    f.battery = {tavik::BatteryState::NotCharging, INT_MAX};
    f.bProcesses = true;
    f.processes.assign(10, {UINT_MAX, std::string(50, 'x') + "\x01\xff", INT_MAX, UINT64_MAX});
    f.gpu = {true, INT_MAX, true, INT_MAX};
    return set;
}

// Below every scale: what a faulty counter could give.
FigureSet Below() {
    FigureSet set{"below", {}};
    PageFigures& f = set.figures;
    f.nCpu = INT_MIN + 1;
    f.nUsedMB = INT_MIN + 1;
    f.nTotalMB = 1024;
    f.nDiskBytes = INT_MIN + 1;
    f.bNetwork = f.bTemperature = f.bUptime = f.bLoad = true;
    f.tenthsC = INT_MIN;
    f.cpuHistory.assign(40, INT_MIN + 1);
    f.bCpuLoads = true;
    f.cpuLoads.assign(3, INT_MIN + 1);
    f.mounts = Mounts(true, INT_MIN + 1, "");
    f.bBattery = true;
    f.battery = {tavik::BatteryState::Unknown, INT_MIN + 1};
    f.bProcesses = true;
    f.processes = {{1, "", INT_MIN, 0}};
    f.gpu = {true, INT_MIN, true, INT_MIN + 1};
    return set;
}

FigureSet Unknown() {
    FigureSet set{"unknown", {}};
    set.figures.cpuHistory.assign(40, FIGURE_UNKNOWN);
    set.figures.mounts = Mounts(false, 0, "");
    return set;
}

const FigureSet kSets[] = {Zero(), Typical(), Maximal(), Below(), Unknown()};

// The panel as the fields leave it on a blank one: one string a cell.
using Cells = std::vector<std::vector<std::string>>;

Cells Draw(const std::vector<PageField>& fields, const PanelSize& size) {
    Cells cells(static_cast<size_t>(size.nRows),
                std::vector<std::string>(static_cast<size_t>(size.nColumns), " "));
    for (const PageField& field : fields) {
        for (size_t i = 0; i < field.codes.size(); ++i) {
            const int nCol = field.nCol + static_cast<int>(i);
            if (field.nRow < 0 || field.nRow >= size.nRows || nCol < 0 || nCol >= size.nColumns)
                continue;
            const unsigned char c = static_cast<unsigned char>(field.codes[i]);
            cells[static_cast<size_t>(field.nRow)][static_cast<size_t>(nCol)] =
                c < 8 ? "{" + std::to_string(c) + "}" : std::string(1, static_cast<char>(c));
        }
    }
    return cells;
}

std::string RowText(const Cells& cells, int nRow) {
    std::string text;
    for (const std::string& cell : cells[static_cast<size_t>(nRow)]) text += cell;
    return text;
}

// The whole panel, framed, so that blank cells at the ends show.
std::string Picture(const Cells& cells) {
    std::string picture;
    for (int r = 0; r < static_cast<int>(cells.size()); ++r)
        picture += "|" + RowText(cells, r) + "|\n";
    return picture;
}

struct Drawing {
    std::vector<PageField> fields;
    Cells cells;
    std::string what;  // the page, the size, the figures and the turn, and the picture
};

Drawing Compose(PageKind kind, const FigureSet& set, const PanelSize& size, unsigned nTurn,
                const CSettings& settings = CSettings()) {
    Drawing d;
    d.fields = ComposePage(kind, set.figures, settings, size.nColumns, size.nRows, nTurn);
    d.cells = Draw(d.fields, size);
    d.what = std::string("the ") + PageName(kind) + " page at " + SizeName(size) + ", " + set.name +
             " figures, turn " + std::to_string(nTurn) + ":\n" + Picture(d.cells);
    return d;
}

// Where a drawing writes: each field's place and width, in order.
std::string Places(const std::vector<PageField>& fields) {
    std::string places;
    for (const PageField& field : fields)
        places += "(" + std::to_string(field.nCol) + "," + std::to_string(field.nRow) + ")x" +
                  std::to_string(field.codes.size()) + " ";
    return places;
}

bool IsBarGlyph(char c) { return c >= GLYPH_EMPTY && c <= GLYPH_FULL; }

TEST(PagesTest, EveryPageKeepsToThePanelAndToItsFields) {
    for (const PanelSize& size : kSizes) {
        for (PageKind kind : kKinds) {
            const Drawing first = Compose(kind, kSets[0], size, 0);
            for (const FigureSet& set : kSets) {
                for (unsigned nTurn = 0; nTurn < kTurns; ++nTurn) {
                    const Drawing d = Compose(kind, set, size, nTurn);
                    SCOPED_TRACE(d.what);
                    std::vector<std::vector<int>> writes(
                        static_cast<size_t>(size.nRows),
                        std::vector<int>(static_cast<size_t>(size.nColumns), 0));
                    for (const PageField& field : d.fields) {
                        const int nEnd = field.nCol + static_cast<int>(field.codes.size());
                        ASSERT_TRUE(field.nRow >= 0 && field.nRow < size.nRows && field.nCol >= 0 &&
                                    nEnd <= size.nColumns)
                            << "a field at (" << field.nCol << "," << field.nRow << ") of "
                            << field.codes.size() << " cells lies outside the panel";
                        EXPECT_FALSE(field.codes.empty()) << "an empty field";
                        for (int c = field.nCol; c < nEnd; ++c)
                            EXPECT_EQ(
                                ++writes[static_cast<size_t>(field.nRow)][static_cast<size_t>(c)],
                                1)
                                << "cell (" << c << "," << field.nRow << ") is written twice";
                    }
                    // A redraw writes the same fields in place, whatever the
                    // figures and whichever lines it shows in turn.
                    EXPECT_EQ(Places(d.fields), Places(first.fields)) << "first:\n" << first.what;
                    // No bar longer than reads: the levels and the big digits are no bars.
                    if (GlyphsOf(kind) != PageGlyphs::Bars) continue;
                    for (const PageField& field : d.fields) {
                        int nRun = 0;
                        for (char c : field.codes) {
                            nRun = IsBarGlyph(c) ? nRun + 1 : 0;
                            EXPECT_LE(nRun, 20) << "a bar of more than 20 cells";
                        }
                    }
                }
            }
        }
    }
}

// What must be read on the page, at every size, over its turns.
std::vector<std::string> Readings(PageKind kind, unsigned shown) {
    switch (kind) {
        case PageKind::Title:
            return {"Quillo"};
        case PageKind::CpuMem: {
            std::vector<std::string> readings = {"50%", "200M"};
            if (shown & SHOWS_DISK) readings.push_back("150K");
            if (shown & SHOWS_NETWORK) {
                readings.push_back("5.0M");
                readings.push_back("999B");
            }
            return readings;
        }
        case PageKind::Disk:
            return {"150K"};
        case PageKind::Network:
            return {"5.0M", "999B"};
        case PageKind::Temperature:
            return {"47.5C"};
        case PageKind::Uptime:
            if (shown & SHOWS_TIME) return {"3d", "04:05:06", "07:08:09"};
            return {"3d", "04:05:06"};
        case PageKind::Clock:
            return {"07:08:09", "12-19"};
        case PageKind::Load:
            return {"0.52", "1.07", "12.0"};
        case PageKind::CpuHistory:
        case PageKind::Cpus:
        case PageKind::BigClock:
            return {};  // glyphs: see the pictures
        case PageKind::Filesystem:
            return {"/ ", "45%", "me ", "80%"};
        case PageKind::Battery:
            return {"87%", "Charg"};
        case PageKind::Processes:
            return {"fi", "12.3%"};
        case PageKind::Gpu:
            return {"61.0C", "35%"};
    }
    return {};
}

// Every figure a page has reads at every size, at once or in its turn; and
// the figures it is sampled for are those it shows.
TEST(PagesTest, EveryFigureReadsAtEverySize) {
    const FigureSet typical = Typical();
    for (const PanelSize& size : kSizes) {
        for (PageKind kind : kKinds) {
            const unsigned shown = PageFiguresShown(kind, size.nColumns, size.nRows);
            std::string seen, pictures;
            for (unsigned nTurn = 0; nTurn < kTurns; ++nTurn) {
                const Drawing d = Compose(kind, typical, size, nTurn);
                for (int r = 0; r < size.nRows; ++r) seen += RowText(d.cells, r) + "\n";
                pictures += d.what;
            }
            SCOPED_TRACE(pictures);
            for (const std::string& reading : Readings(kind, shown))
                EXPECT_NE(seen.find(reading), std::string::npos)
                    << "\"" << reading << "\" not shown";
        }
    }
}

// A figure the page is not sampled for is none of its business: the page
// reads the same without it.
TEST(PagesTest, APageShowsOnlyWhatItIsSampledFor) {
    const FigureSet typical = Typical();
    for (const PanelSize& size : kSizes) {
        for (PageKind kind : kKinds) {
            if (kind == PageKind::CpuHistory) continue;
            const unsigned shown = PageFiguresShown(kind, size.nColumns, size.nRows);
            FigureSet only = Unknown();
            PageFigures& f = only.figures;
            const PageFigures& t = typical.figures;
            if (shown & SHOWS_CPU) f.nCpu = t.nCpu;
            if (shown & SHOWS_MEMORY) {
                f.nUsedMB = t.nUsedMB;
                f.nTotalMB = t.nTotalMB;
            }
            if (shown & SHOWS_DISK) f.nDiskBytes = t.nDiskBytes;
            if (shown & SHOWS_NETWORK) {
                f.bNetwork = true;
                f.received = t.received;
                f.sent = t.sent;
            }
            if (shown & SHOWS_TEMPERATURE) {
                f.bTemperature = true;
                f.tenthsC = t.tenthsC;
            }
            if (shown & SHOWS_UPTIME) {
                f.bUptime = true;
                f.uptime = t.uptime;
            }
            if (shown & SHOWS_TIME) f.time = t.time;
            if (shown & SHOWS_LOAD) {
                f.bLoad = true;
                f.load = t.load;
            }
            if (shown & SHOWS_CPU_LOADS) {
                f.bCpuLoads = true;
                f.cpuLoads = t.cpuLoads;
            }
            if (shown & SHOWS_FILESYSTEMS) f.mounts = t.mounts;
            if (shown & SHOWS_BATTERY) {
                f.bBattery = true;
                f.battery = t.battery;
            }
            if (shown & SHOWS_PROCESSES) {
                f.bProcesses = true;
                f.processes = t.processes;
            }
            if (shown & SHOWS_GPU) f.gpu = t.gpu;
            for (unsigned nTurn = 0; nTurn < kTurns; ++nTurn) {
                const Drawing all = Compose(kind, typical, size, nTurn);
                const Drawing d = Compose(kind, only, size, nTurn);
                EXPECT_EQ(Picture(d.cells), Picture(all.cells)) << all.what;
            }
        }
    }
}

// "5520" -> "{5}{5}{2}{0}".
std::string G(const std::string& codes) {
    std::string cells;
    for (char c : codes) cells += std::string("{") + c + "}";
    return cells;
}

std::string Blank(int n) { return std::string(static_cast<size_t>(n), ' '); }

// The picture of a page, each row as a person reads it (blanks at the end
// of a row left out).
struct PictureCase {
    PanelSize size;
    PageKind kind;
    FigureSet (*set)();
    unsigned nTurn;
    std::vector<std::string> rows;
};

std::string TrimEnd(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

const PageKind kTitle = PageKind::Title, kCpuMem = PageKind::CpuMem, kDisk = PageKind::Disk,
               kNetwork = PageKind::Network, kTemperature = PageKind::Temperature,
               kUptime = PageKind::Uptime, kClock = PageKind::Clock, kLoad = PageKind::Load,
               kHistory = PageKind::CpuHistory, kCpus = PageKind::Cpus,
               kFilesystem = PageKind::Filesystem, kBattery = PageKind::Battery,
               kProcesses = PageKind::Processes, kBigClock = PageKind::BigClock,
               kGpu = PageKind::Gpu;

const PictureCase kPictureCases[] = {
    // 20x4: the title in the middle; CPU, memory, disk and network at once,
    // the bars to the end of the row; a bar of its own row twenty wide.
    {{20, 4}, kTitle, Typical, 0, {"", "  = Quillomarve =", "  Press any key !", ""}},
    {{20, 4},
     kCpuMem,
     Typical,
     0,
     {"CPU: 50% " + G("55555200000"), "MEM:200M " + G("55000000000"),
      "DSK:150K " + G("53000000000"), "RX:5.0M  TX:999B"}},
    {{20, 4}, kDisk, Typical, 0, {"", "DISK RW: 150KB/s", G("555" + std::string(17, '0')), ""}},
    {{20, 4},
     kNetwork,
     Typical,
     0,
     {"RX: 5.0MB/s", G(std::string(10, '5') + std::string(10, '0')), "TX:  999B/s",
      G(std::string(20, '0'))}},
    {{20, 4},
     kTemperature,
     Typical,
     0,
     {"", "TEMP: 47.5C", G("5555555552" + std::string(10, '0')), ""}},
    {{20, 4}, kUptime, Typical, 0, {"", "  UP   3d 04:05:06", "      07:08:09", ""}},
    {{20, 4}, kClock, Typical, 0, {"", "      07:08:09", "   Sat 2026-12-19", ""}},
    {{20, 4}, kLoad, Typical, 0, {"", "      1m   5m  15m", "  L 0.52 1.07 12.0", ""}},
    // Four rows of levels, eight a row: 0, 6, 13, 25, 50, 51, 75 and 100
    // percent are levels 0, 2, 5, 8, 16, 17, 24 and 32 of 32.
    {{20, 4},
     kHistory,
     Typical,
     0,
     {Blank(19) + G("7"), Blank(17) + G("077"), Blank(16) + G("7777"), Blank(13) + G("1477777")}},
    // Unknown figures: dashes or n/a in the texts' places, blank bars.
    {{20, 4}, kCpuMem, Unknown, 0, {"CPU: --%", "MEM: --M", "DSK: --K", "RX: n/a  TX: n/a"}},
    // The pages beyond, at 20x4 and 16x2. The processors' levels, eight a
    // row, a blank column between them where they fit so (one unknown);
    // the big digits from their glyphs: {0} the top stroke, {1} the bottom
    // one, {2} both, {3} the whole cell, {4} {5} {6} the colon's dots.
    {{20, 4},
     kCpus,
     Typical,
     0,
     {"      " + G("7"), "      " + G("7") + "     " + G("7"),
      "    " + G("7") + " " + G("7") + "     " + G("7"),
      "  " + G("7") + " " + G("7") + " " + G("7") + " " + G("4") + "   " + G("7") + " " + G("1")}},
    {{20, 4},
     kFilesystem,
     Typical,
     0,
     {"", "/       45% " + G("55530000"), "/home   80% " + G("55555520"), ""}},
    {{20, 4}, kBattery, Typical, 0, {"", "BAT: 87% " + G("55555555520"), "Charging", ""}},
    {{20, 4},
     kProcesses,
     Typical,
     0,
     {"firefox-esr    12.3%", "Xorg            5.6%", "tavik           0.5%",
      "sshd            0.0%"}},
    {{20, 4},
     kBigClock,
     Typical,
     0,
     {"  " + G("303") + " " + G("003") + " " + G("303") + " " + G("303"),
      "  " + G("3") + " " + G("3") + "   " + G("363") + " " + G("3") + " " + G("313"),
      "  " + G("3") + " " + G("3") + "   " + G("363") + " " + G("3") + " " + G("3") + " " + G("3"),
      "  " + G("313") + "   " + G("3") + " " + G("313") + " " + G("313")}},
    {{20, 4},
     kGpu,
     Typical,
     0,
     {"", "GPU: 61.0C " + G("555552000"), "LOAD:  35% " + G("555000000"), ""}},
    {{16, 2},
     kCpus,
     Typical,
     0,
     {"      " + G("7") + "     " + G("3"),
      "  " + G("3") + " " + G("7") + " " + G("7") + " " + G("2") + "   " + G("7") + " " + G("0")}},
    {{16, 2}, kFilesystem, Typical, 0, {"/       45% " + G("5400"), "/home   80% " + G("5551")}},
    {{16, 2}, kBattery, Typical, 0, {"BAT: 87% " + G("5555550"), "Charging"}},
    {{16, 2}, kProcesses, Typical, 0, {"firefox-es 12.3%", "Xorg        5.6%"}},
    {{16, 2},
     kBigClock,
     Typical,
     0,
     {G("303") + " " + G("0034303") + " " + G("323"),
      G("313") + "   " + G("35313") + " " + G("313")}},
    {{16, 2}, kGpu, Typical, 0, {"GPU: 61.0C " + G("55500"), "LOAD:  35% " + G("53000")}},
    {{16, 2}, kCpus, Unknown, 0, {"   CPUS: n/a", ""}},
    {{16, 2}, kFilesystem, Unknown, 0, {"/       n/a", "/home   n/a"}},
    {{16, 2}, kBattery, Unknown, 0, {"BAT: n/a", "No battery"}},
    {{16, 2}, kProcesses, Unknown, 0, {"n/a", ""}},
    {{16, 2}, kGpu, Unknown, 0, {"GPU:   n/a", "LOAD:  n/a"}},
    {{8, 2}, kBigClock, Typical, 0, {"07:08:09", ""}},
    {{40, 2},
     kBigClock,
     Typical,
     0,
     {"        " + G("303") + " " + G("0034303") + " " + G("3234303") + " " + G("323"),
      "        " + G("313") + "   " + G("35313") + " " + G("3135313") + " " + G("113")}},
    {{8, 2}, kProcesses, Typical, 0, {"fi 12.3%", "Xo  5.6%"}},
    {{8, 2}, kBattery, Typical, 0, {"BAT: 87%", "Charging"}},

    // 8x2: eight-column texts; a bar only where a row is its own.
    {{8, 2}, kTitle, Typical, 0, {"Quillo-", " marve"}},
    {{8, 2}, kCpuMem, Typical, 0, {"CPU: 50%", "MEM:200M"}},
    {{8, 2}, kDisk, Typical, 0, {"DISK RW:", " 150KB/s"}},
    {{8, 2}, kNetwork, Typical, 0, {"RX:5.0M", "TX:999B"}},
    {{8, 2}, kTemperature, Typical, 0, {"T: 47.5C", G("55540000")}},
    {{8, 2}, kUptime, Typical, 0, {"UP    3d", "04:05:06"}},
    {{8, 2}, kClock, Typical, 0, {"07:08:09", "Sa 12-19"}},
    // Three lines on two rows: two, then the third, in turn.
    {{8, 2}, kLoad, Typical, 0, {"1m  0.52", "5m  1.07"}},
    {{8, 2}, kLoad, Typical, 1, {"15m 12.0", ""}},
    {{8, 2}, kLoad, Typical, 2, {"1m  0.52", "5m  1.07"}},
    {{8, 2}, kDisk, Maximal, 0, {"DISK RW:", " 1.9GB/s"}},
    {{8, 2}, kUptime, Unknown, 0, {"UP   n/a", "--:--:--"}},

    // One row: the page's lines in turn, or one line that holds every figure.
    {{16, 1}, kCpuMem, Typical, 0, {"CPU: 50% " + G("5552000")}},
    {{16, 1}, kCpuMem, Typical, 1, {"MEM:200M " + G("5100000")}},
    {{16, 1}, kCpuMem, Typical, 2, {"CPU: 50% " + G("5552000")}},
    {{16, 1}, kDisk, Typical, 0, {"DSK:150K " + G("5000000")}},
    {{16, 1}, kNetwork, Typical, 0, {"RX:5.0M  TX:999B"}},
    {{16, 1}, kTemperature, Typical, 0, {"TEMP: 47.5C " + G("5400")}},
    {{16, 1}, kClock, Typical, 1, {" Sat 2026-12-19"}},
    {{16, 1}, kLoad, Typical, 0, {"L 0.52 1.07 12.0"}},
    {{8, 1}, kTitle, Typical, 1, {" marve"}},
    {{8, 1}, kLoad, Typical, 2, {"15m 12.0"}},
    {{8, 1}, kNetwork, Typical, 1, {"TX:999B"}},

    // Wider rows: wider bars; from 34 columns the text beside its bar, at
    // most twenty cells, and two lines to a row where there are more lines
    // than rows.
    {{20, 2},
     kNetwork,
     Typical,
     0,
     {"RX: 5.0MB/s" + G("555520000"), "TX:  999B/s" + G("000000000")}},
    {{24, 2},
     kCpuMem,
     Typical,
     0,
     {"CPU: 50% " + G("555555520000000"), "MEM:200M " + G("554000000000000")}},
    {{40, 1},
     kCpuMem,
     Typical,
     0,
     {"CPU: 50% " + G("5555500000") + " MEM:200M " + G("5400000000")}},
    {{40, 1}, kDisk, Typical, 0, {"DISK RW: 150KB/s " + G("555" + std::string(17, '0'))}},
    {{40, 1}, kClock, Typical, 0, {"     07:08:09         Sat 2026-12-19"}},
    {{40, 2},
     kCpuMem,
     Typical,
     0,
     {"CPU: 50% " + G("5555500000") + " DSK:150K " + G("5200000000"),
      "MEM:200M " + G("5400000000") + " RX:5.0M  TX:999B"}},
    {{40, 4},
     kCpuMem,
     Typical,
     0,
     {"CPU: 50% " + G("5555555555" + std::string(10, '0')),
      "MEM:200M " + G("5554" + std::string(16, '0')), "DSK:150K " + G("555" + std::string(17, '0')),
      "RX:5.0M " + G("55555200000") + " TX:999B " + G(std::string(11, '0'))}},
    {{40, 4}, kTemperature, Maximal, 0, {"", "TEMP:99999C " + G(std::string(20, '5')), "", ""}},
};

TEST(PagesTest, KeyPictures) {
    for (const PictureCase& c : kPictureCases) {
        const Drawing d = Compose(c.kind, c.set(), c.size, c.nTurn);
        SCOPED_TRACE(d.what);
        if (static_cast<int>(c.rows.size()) != c.size.nRows) {
            ADD_FAILURE() << "the case has " << c.rows.size() << " rows";
            continue;
        }
        for (int r = 0; r < c.size.nRows; ++r)
            EXPECT_EQ(TrimEnd(RowText(d.cells, r)), c.rows[static_cast<size_t>(r)]) << "row " << r;
    }
}

// What the settings choose of a page: the unit, the clock's pattern, the
// order of the processes.
TEST(PagesTest, SettingsPictures) {
    CSettings fahrenheit;
    fahrenheit.temperatureUnit = tavik::TemperatureUnit::Fahrenheit;
    CSettings twelveHour;
    twelveHour.clockFormat = "%I:%M %p%n%d/%m/%Y";
    CSettings byMemory;
    byMemory.bProcessesByMemory = true;
    const struct {
        const char* pszName;
        PanelSize size;
        PageKind kind;
        const CSettings& settings;
        unsigned nTurn;
        std::vector<std::string> rows;
    } cases[] = {
        // 47.5C is 117.5F; the bar keeps its scale, 100C.
        {"F",
         {16, 2},
         kTemperature,
         fahrenheit,
         0,
         {"TEMP:117.5F", G("55555553" + std::string(8, '0'))}},
        {"F narrow", {8, 2}, kTemperature, fahrenheit, 0, {"T:117.5F", G("55540000")}},
        {"12 hour", {16, 2}, kClock, twelveHour, 0, {"    07:08 AM", "   19/12/2026"}},
        {"12 hour on 20x4",
         {20, 4},
         kClock,
         twelveHour,
         0,
         {"", "      07:08 AM", "     19/12/2026", ""}},
        {"12 hour on one row", {16, 1}, kClock, twelveHour, 1, {"   19/12/2026"}},
        {"by memory", {16, 2}, kProcesses, byMemory, 0, {"firefox-es  500M", "Xorg         90M"}},
    };
    for (const auto& c : cases) {
        const Drawing d = Compose(c.kind, Typical(), c.size, c.nTurn, c.settings);
        SCOPED_TRACE(std::string(c.pszName) + ": " + d.what);
        ASSERT_EQ(static_cast<int>(c.rows.size()), c.size.nRows);
        for (int r = 0; r < c.size.nRows; ++r)
            EXPECT_EQ(TrimEnd(RowText(d.cells, r)), c.rows[static_cast<size_t>(r)]) << "row " << r;
    }
}

// The big clock reads the hour as the settings' clock does: on a 12-hour
// pattern, 12 for midnight and noon and 1 to 11 after, in digits and as
// text where they do not fit; otherwise on 24 hours.
TEST(PagesTest, TheBigClockReadsTheHourAsTheSettingsClock) {
    CSettings twelveHour;
    twelveHour.clockFormat = "%I:%M %p";
    const struct {
        WORD wHour, wTwelve;
    } kHours[] = {{0, 12}, {7, 7}, {12, 12}, {13, 1}, {19, 7}, {23, 11}};
    const PanelSize kBigClockSizes[] = {{16, 2}, {20, 4}, {40, 2}, {8, 2}, {16, 1}};
    for (const PanelSize& size : kBigClockSizes) {
        for (const auto& h : kHours) {
            FigureSet at = Typical(), asTwelve = Typical();
            at.figures.time.wHour = h.wHour;
            asTwelve.figures.time.wHour = h.wTwelve;
            const Drawing d = Compose(kBigClock, at, size, 0, twelveHour);
            SCOPED_TRACE(d.what);
            EXPECT_EQ(Picture(d.cells), Picture(Compose(kBigClock, asTwelve, size, 0).cells));
            if (h.wHour != h.wTwelve) {
                EXPECT_NE(Picture(Compose(kBigClock, at, size, 0).cells), Picture(d.cells));
            }
        }
    }
}

// The clock's default pattern, given as a setting, reads as the clock always
// has, wherever its two rows fit whole.
TEST(PagesTest, TheDefaultClockPatternIsTheClock) {
    CSettings pattern;
    pattern.clockFormat = tavik::kDefaultClockPattern;
    for (const PanelSize& size : kSizes) {
        if (size.nColumns < 16) continue;  // narrow, the clock has texts of its own
        for (unsigned nTurn = 0; nTurn < 3; ++nTurn) {
            const Drawing clock = Compose(kClock, Typical(), size, nTurn);
            const Drawing d = Compose(kClock, Typical(), size, nTurn, pattern);
            EXPECT_EQ(Picture(d.cells), Picture(clock.cells)) << clock.what;
        }
    }
}

// On the default 16x2 every page writes the fields it always has, in the
// order it always has: the texts, then the bars beside or under them.
struct DefaultCase {
    PageKind kind;
    FigureSet (*set)();
    std::vector<PageField> fields;
};

std::string Codes(const std::string& digits) {
    std::string codes;
    for (char c : digits) codes += static_cast<char>(c - '0');
    return codes;
}

// Each field's place and what it writes, one a line.
std::string Written(const std::vector<PageField>& fields) {
    std::string text;
    for (const PageField& field : fields) {
        const Cells cells = Draw({{0, 0, field.codes}}, {static_cast<int>(field.codes.size()), 1});
        text += "(" + std::to_string(field.nCol) + "," + std::to_string(field.nRow) + ") \"" +
                RowText(cells, 0) + "\"\n";
    }
    return text;
}

TEST(PagesTest, TheDefaultPanelKeepsItsFields) {
    const DefaultCase cases[] = {
        {kTitle, Typical, {{0, 0, "= Quillomarve ="}, {0, 1, "Press any key !"}}},
        {kCpuMem,
         Typical,
         {{0, 0, "CPU: 50%"},
          {9, 0, Codes("5552000")},
          {0, 1, "MEM:200M"},
          {9, 1, Codes("5100000")}}},
        {kCpuMem,
         Unknown,
         {{0, 0, "CPU: --%"}, {9, 0, Blank(7)}, {0, 1, "MEM: --M"}, {9, 1, Blank(7)}}},
        {kDisk, Typical, {{0, 0, "DISK RW: 150KB/s"}, {0, 1, Codes("552" + std::string(13, '0'))}}},
        {kNetwork,
         Typical,
         {{0, 0, "RX: 5.0MB/s"},
          {11, 0, Codes("55200")},
          {0, 1, "TX:  999B/s"},
          {11, 1, Codes("00000")}}},
        {kTemperature,
         Typical,
         {{0, 0, "TEMP: 47.5C"}, {0, 1, Codes("55555553" + std::string(8, '0'))}}},
        {kTemperature, Unknown, {{0, 0, "TEMP:   n/a"}, {0, 1, Blank(16)}}},
        {kUptime, Typical, {{0, 0, "UP   3d 04:05:06"}, {0, 1, "    07:08:09    "}}},
        {kClock, Typical, {{0, 0, "    07:08:09    "}, {0, 1, " Sat 2026-12-19 "}}},
        {kLoad, Typical, {{0, 0, "    1m   5m  15m"}, {0, 1, "L 0.52 1.07 12.0"}}},
        // Sixteen levels over the two rows, as ever; unread seconds blank.
        {kHistory,
         Typical,
         {{0, 0, Blank(13) + Codes("037")}, {0, 1, Blank(9) + Codes("0237777")}}},
    };
    for (const DefaultCase& c : cases) {
        const std::vector<PageField> fields =
            ComposePage(c.kind, c.set().figures, CSettings(), 16, 2, 0);
        SCOPED_TRACE(std::string("the ") + PageName(c.kind) + " page");
        EXPECT_EQ(Written(fields), Written(c.fields));
    }
}

// The CPU history's levels on each number of rows, a column a load: any
// load lights a level, a full one every level, and each row its eight only
// above those of the rows below.
TEST(PagesTest, HistoryLevelsOverTheRows) {
    struct Case {
        int nRows;
        std::vector<int> loads;
        std::vector<std::string> rows;  // glyph n as the digit n, blank as ' '
    };
    const Case cases[] = {
        {1, {0, 1, 12, 13, 99, 100, FIGURE_UNKNOWN, -5}, {" 00177  "}},
        {2, {0, 1, 50, 51, 100}, {"   07", " 0777"}},
        {4, {1, 25, 26, 50, 75, 76, 100}, {"     07", "    777", "  07777", "0777777"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nRows);
        const std::vector<std::string> rows = HistoryRows(c.loads, c.nRows);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            std::string digits;
            for (char code : rows[r]) digits += code == ' ' ? ' ' : static_cast<char>('0' + code);
            EXPECT_EQ(digits, c.rows[r]) << "row " << r;
        }
    }
}

}  // namespace
