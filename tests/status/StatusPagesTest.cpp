// The status pages as a person reads them on the emulated panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "d2xx/D2xxBackend.h"
#include "sim/EmulatedPanel.h"
#include "sim/PanelModule.h"
#include "status/BarGraph.h"
#include "status/StatusPages.h"
#include "status/SystemCounters.h"
#include "tests/support/CaseName.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProcFixture.h"
#include "tests/support/RecordingD2xx.h"

namespace {

// Serves chosen figures instead of the machine's, and counts its collections.
class CFakeCounters : public ICounterSource {
public:
    void SampleCpuMem(int& cpu, int& avail) override {
        ++m_nCollections;
        cpu = NextCpu();
        avail = m_nAvailMB;
    }
    void SampleDisk(int& bytes) override {
        ++m_nCollections;
        bytes = m_nBytes;
    }
    void SampleAll(int& cpu, int& avail, int& bytes) override {
        ++m_nCollections;
        ++m_nAllCollections;
        cpu = NextCpu();
        avail = m_nAvailMB;
        bytes = m_nBytes;
    }
    int TotalMemoryMB() override {
        ++m_nTotalReads;
        return m_nTotalMB;
    }
    void Collect() override { ++m_nCollections; }

    int m_nCpu = 0;
    int m_nAvailMB = 0;
    int m_nBytes = 0;
    int m_nTotalMB = 0;  // 0: the machine's total cannot be read
    int m_nTotalReads = 0;
    int m_nCollections = 0;
    int m_nAllCollections = 0;     // of them, those of all three counters
    std::vector<int> m_cpuSeries;  // when given, the CPU load of each collection in turn

private:
    int NextCpu() {
        if (m_cpuSeries.empty()) return m_nCpu;
        m_nCpu = m_cpuSeries.front();
        m_cpuSeries.erase(m_cpuSeries.begin());
        return m_nCpu;
    }
};

// The figures beyond the counters, as chosen; none known unless set.
class CFakeFigures : public IFigureSource {
public:
    bool SampleNetwork(uint64_t& received, uint64_t& sent) override {
        ++m_nNetworkReads;
        received = m_received;
        sent = m_sent;
        return m_bNetwork;
    }
    bool CpuTemperature(int& tenthsC) override {
        tenthsC = m_nTenthsC;
        return m_bTemperature;
    }
    bool Uptime(ULONGLONG& seconds) override {
        seconds = m_uptime;
        return m_bUptime;
    }
    bool LoadAverage(tavik::LoadAverages& load) override {
        load = m_load;
        return m_bLoad;
    }
    void LocalTime(SYSTEMTIME& time) override { time = m_time; }
    void UseSettings(const CSettings& settings) override { m_settings = settings; }
    bool CpuLoads(std::vector<int>& percents) override {
        ++m_nCpuLoadsReads;
        percents = m_cpuLoads;
        return !m_cpuLoads.empty();
    }
    bool FilesystemFill(const std::string& mount, tavik::FilesystemFill& fill) override {
        m_mountsRead.push_back(mount);
        fill.usedPercent = m_nFillPercent;
        return true;
    }
    bool Battery(tavik::BatteryState& state) override {
        ++m_nBatteryReads;
        state = m_battery;
        return m_bBattery;
    }
    bool TopProcesses(bool bByMemory, size_t nCount, std::vector<tavik::ProcessUse>& top) override {
        ++m_nProcessReads;
        m_bByMemory = bByMemory;
        m_nProcessCount = nCount;
        top = m_processes;
        if (top.size() > nCount) top.resize(nCount);
        return true;
    }
    void Gpu(tavik::GpuFigures& figures) override {
        ++m_nGpuReads;
        figures = m_gpu;
    }

    CSettings m_settings;
    std::vector<int> m_cpuLoads;
    int m_nCpuLoadsReads = 0;
    std::vector<std::string> m_mountsRead;
    int m_nFillPercent = 0;
    bool m_bBattery = false;
    tavik::BatteryState m_battery;
    int m_nBatteryReads = 0;
    std::vector<tavik::ProcessUse> m_processes;
    bool m_bByMemory = false;
    size_t m_nProcessCount = 0;
    int m_nProcessReads = 0;
    tavik::GpuFigures m_gpu;
    int m_nGpuReads = 0;
    bool m_bNetwork = false;
    uint64_t m_received = 0, m_sent = 0;
    int m_nNetworkReads = 0;
    bool m_bTemperature = false;
    int m_nTenthsC = 0;
    bool m_bUptime = false;
    ULONGLONG m_uptime = 0;
    bool m_bLoad = false;
    tavik::LoadAverages m_load;
    SYSTEMTIME m_time = {};
};

using tavik_test::CaseName;
using tavik_test::Fn;

// "552" -> "{5}{5}{2}": glyph cells as RowPicture shows them.
std::string Bar(const std::string& codes) {
    std::string picture;
    for (char c : codes) {
        picture += std::string("{") + c + "}";
    }
    return picture;
}

// The bar's glyph codes, one digit per cell.
std::string Codes(const BAR_SHAPE& shape) {
    std::string codes(static_cast<size_t>(shape.nFull), '5');
    if (shape.nPart != 0) {
        codes += static_cast<char>('0' + shape.nPart);
    }
    return codes + std::string(static_cast<size_t>(shape.nEmpty), '0');
}

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// Cells in a row picture; a glyph "{n}" is one.
int CellCount(const std::string& picture) {
    int n = 0;
    for (size_t i = 0; i < picture.size(); ++i, ++n) {
        if (picture[i] == '{') {
            i = picture.find('}', i);
        }
    }
    return n;
}

// A row picture: what is given, then blank cells up to the 16th.
std::string Row(const std::string& picture) {
    return picture + Repeat(' ', 16 - CellCount(picture));
}

class StatusPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_panel.SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz);
        ASSERT_TRUE(m_lcd.Open(0));
        ASSERT_TRUE(m_pages.DefineGlyphs());
        m_rec.ClearCalls();
    }

    // Nothing the pages did would have upset a real panel.
    void TearDown() override {
        std::string lines;
        for (const std::string& line : m_panel.Violations()) {
            lines += line + "\n";
        }
        EXPECT_TRUE(lines.empty()) << lines;
    }

    // Instructions that cleared the display: 0x01 framed as an instruction.
    int CountClears() const {
        const std::vector<BYTE> clear = {0x00, 0x20, 0x00, 0x01, 0x21, 0x01};
        int n = 0;
        for (const tavik_test::RecordedCall& record : m_rec.Calls()) {
            if (record.fn == Fn::Write && record.bytes == clear) {
                ++n;
            }
        }
        return n;
    }

    // Holds exactly the given key lines (bit n: line n) and polls once.
    void PollWithKeys(int nHeld) {
        m_panel.ReleaseAllKeys();
        for (int nLine = 0; nLine < 4; ++nLine) {
            if (nHeld & (1 << nLine)) {
                m_panel.PressKey(nLine);
            }
        }
        m_pages.PollKeys();
    }

    // One press of key 0 on pages, as a person makes it: the poll that sees it
    // steps to the next page and draws it at once, the next one the release.
    void PressPageKey(CStatusPages& pages) {
        m_panel.PressKey(0);
        pages.PollKeys();
        m_panel.ReleaseKey(0);
        pages.PollKeys();
    }

    // The first drawing of nPage, as the user reaches it: the title page at
    // the first refresh, the others by presses from it. Only the last
    // drawing's calls stay recorded.
    void ShowFirstTime(int nPage) {
        if (nPage == PAGE_TITLE) {
            m_pages.Refresh();
            return;
        }
        for (int n = 0; n < nPage; ++n) {
            m_rec.ClearCalls();
            PressPageKey(m_pages);
        }
    }

    void SetMemory(int nTotalMB, int nUsedMB) {
        m_counters.m_nTotalMB = nTotalMB;
        m_counters.m_nAvailMB = nTotalMB - nUsedMB;
    }

    // The panel's waits take no time; at its slowest oscillator the driver has
    // the least time to spare.
    tavik_test::CFakeClock m_clock;
    tavik::CScopedClock m_scopedClock{&m_clock};
    sim::CEmulatedPanel m_panel{m_clock};
    tavik_test::CRecordingD2xx m_rec{m_panel};
    tavik::CScopedD2xxBackend m_backend{&m_rec};
    CLcdPanel m_lcd;
    CFakeCounters m_counters;
    CStatusPages m_pages{m_lcd, m_counters};
};

// --- the bar graph

struct BarCase {
    int nValue, nMax, nCells;
    std::string codes;
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << "DrawBar(" << c.nValue << ", " << c.nMax << ", " << c.nCells << ")";
}

class DrawBarTest : public StatusPagesTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(DrawBarTest, DrawsTheBarAtTheCursor) {
    const BarCase& c = GetParam();
    EXPECT_EQ(Codes(MeasureBar(c.nValue, c.nMax, c.nCells)), c.codes);

    m_lcd.Locate(0, 0);
    m_rec.ClearCalls();
    m_pages.DrawBar(c.nValue, c.nMax, c.nCells);
    EXPECT_EQ(m_panel.RowPicture(0), Row(Bar(c.codes))) << m_panel.Picture();
    // One write per cell, and none at all for a bar of no cells.
    EXPECT_EQ(m_rec.Count(Fn::Write), c.nCells > 0 ? c.nCells : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Bars, DrawBarTest,
    ::testing::Values(
        // The pages' own scales.
        BarCase{50, 100, 7, "5552000"}, BarCase{3, 100, 7, "1000000"},
        BarCase{1, 100, 7, "0000000"}, BarCase{100, 100, 7, "5555555"},
        BarCase{200, 256, 7, "5555520"}, BarCase{150, 1000, 16, "552" + Repeat('0', 13)},
        BarCase{999, 1000, 16, Repeat('5', 15) + "4"},
        // A full scale that floating point falls just short of.
        BarCase{77, 77, 1, "5"},
        // Values outside the scale are held to it.
        BarCase{-1, 100, 7, "0000000"}, BarCase{INT_MIN + 1, 100, 7, "0000000"},
        BarCase{101, 100, 7, "5555555"}, BarCase{INT_MAX, 100, 7, "5555555"},
        // No positive scale: an empty bar of the full width.
        BarCase{50, 0, 7, "0000000"}, BarCase{0, 0, 16, Repeat('0', 16)},
        BarCase{50, -100, 7, "0000000"},
        // No cells: nothing.
        BarCase{50, 100, 0, ""}, BarCase{50, 100, -1, ""}, BarCase{0, 0, 0, ""}));

TEST_F(StatusPagesTest, GlyphsAreFramedBarCells) {
    m_pages.DefineGlyphs();
    // The address, then the 48 rows one write each.
    EXPECT_EQ(m_rec.Count(Fn::Write), 49);
    const BYTE lit[6] = {0x00, 0x10, 0x18, 0x1C, 0x1E, 0x1F};
    for (int n = 0; n < 6; ++n) {
        const std::array<BYTE, 8> expected = {0x1F,   lit[n], lit[n], lit[n],
                                              lit[n], lit[n], 0x1F,   0x00};
        EXPECT_EQ(m_panel.Glyph(n), expected) << "glyph " << n;
    }
}

// --- the pages

// What a case is given: the figures, and the settings (the page among them).
struct Given {
    CFakeCounters counters;
    CFakeFigures figures;
    CSettings settings;
};

// What every page reads, stated once: the page of kind is reached as the user
// reaches it (the first page at the first refresh, the others by presses from
// it), then redrawn nTicks times by the refresh; each row as a person sees it.
struct PageCase {
    const char* name;
    PageKind kind;
    void (*given)(Given&);
    std::string row0, row1;
    int nWrites;     // of the last drawing: the first one with its clear
    int nTicks = 0;  // refreshes after the page was reached
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PageTest : public StatusPagesTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageTest, ShowsBothRows) {
    const PageCase& c = GetParam();
    Given given;
    c.given(given);
    std::vector<PageKind>& pages = given.settings.pages;
    if (std::find(pages.begin(), pages.end(), c.kind) == pages.end())
        pages = {PageKind::Title, c.kind};
    const int nPlace =
        static_cast<int>(std::find(pages.begin(), pages.end(), c.kind) - pages.begin());
    CStatusPages statusPages(m_lcd, given.counters, given.figures, given.settings);
    if (nPlace == 0) {
        m_rec.ClearCalls();
        statusPages.Refresh();
    }
    for (int n = 0; n < nPlace; ++n) {
        m_rec.ClearCalls();
        PressPageKey(statusPages);
    }
    for (int n = 0; n < c.nTicks; ++n) {
        m_rec.ClearCalls();
        statusPages.Refresh();
    }
    ASSERT_EQ(statusPages.ChosenPage(), c.kind);
    const std::string page =
        std::string("the ") + PageName(c.kind) + " page:\n" + m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(0), Row(c.row0)) << page;
    EXPECT_EQ(m_panel.RowPicture(1), Row(c.row1)) << page;
    EXPECT_EQ(CountClears(), c.nTicks == 0 ? 1 : 0) << page;
    EXPECT_EQ(m_rec.Count(Fn::Write), c.nWrites) << page;
}

const int kGB = 1024;
const int kTB = 1024 * 1024;
const uint64_t kMiB = 1024 * 1024;

// The CPU/memory page's figures: the load, the machine's memory (0:
// unreadable) and what of it is used.
void CpuMem(Given& g, int nCpu, int nTotalMB, int nUsedMB) {
    g.counters.m_nCpu = nCpu;
    g.counters.m_nTotalMB = nTotalMB;
    g.counters.m_nAvailMB = nUsedMB == FIGURE_UNKNOWN
                                ? FIGURE_UNKNOWN
                                : (nTotalMB > 0 ? nTotalMB : MEM_TOTAL_MB) - nUsedMB;
}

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

INSTANTIATE_TEST_SUITE_P(
    Pages, PageTest,
    ::testing::Values(
        PageCase{"Title", PageKind::Title, [](Given&) {}, "= Quillomarve =", "Press any key !", 33},

        PageCase{"HalfLoad", PageKind::CpuMem, [](Given& g) { CpuMem(g, 50, 1024, 200); },
                 "CPU: 50% " + Bar("5552000"), "MEM:200M " + Bar("5100000"), 35},
        PageCase{"TotalUnreadable", PageKind::CpuMem, [](Given& g) { CpuMem(g, 3, 0, 200); },
                 "CPU:  3% " + Bar("1000000"), "MEM:200M " + Bar("5555520"), 35},
        PageCase{"FullLoadJustBelow1000MB", PageKind::CpuMem,
                 [](Given& g) { CpuMem(g, 100, 16 * kGB, 999); }, "CPU:100% " + Bar("5555555"),
                 "MEM:999M " + Bar("2000000"), 35},
        PageCase{"At1000MB", PageKind::CpuMem, [](Given& g) { CpuMem(g, 0, 16 * kGB, 1000); },
                 "CPU:  0% " + Bar("0000000"), "MEM:0.9G " + Bar("2000000"), 35},
        PageCase{"TenthsOfGB", PageKind::CpuMem, [](Given& g) { CpuMem(g, 0, 16 * kGB, 9524); },
                 "CPU:  0% " + Bar("0000000"), "MEM:9.3G " + Bar("5555000"), 35},
        PageCase{"JustBelow10GB", PageKind::CpuMem,
                 [](Given& g) { CpuMem(g, 0, 16 * kGB, 10 * kGB - 1); },
                 "CPU:  0% " + Bar("0000000"), "MEM:9.9G " + Bar("5555100"), 35},
        PageCase{"At10GB", PageKind::CpuMem, [](Given& g) { CpuMem(g, 0, 16 * kGB, 10 * kGB); },
                 "CPU:  0% " + Bar("0000000"), "MEM: 10G " + Bar("5555100"), 35},
        PageCase{"WholeGB", PageKind::CpuMem, [](Given& g) { CpuMem(g, 0, 16 * kGB, 12800); },
                 "CPU:  0% " + Bar("0000000"), "MEM: 12G " + Bar("5555520"), 35},
        PageCase{"NoneUsed", PageKind::CpuMem, [](Given& g) { CpuMem(g, 0, 4 * kGB, 0); },
                 "CPU:  0% " + Bar("0000000"), "MEM:  0M " + Bar("0000000"), 35},
        PageCase{"AllUsed", PageKind::CpuMem, [](Given& g) { CpuMem(g, 0, 4 * kGB, 4 * kGB); },
                 "CPU:  0% " + Bar("0000000"), "MEM:4.0G " + Bar("5555555"), 35},
        // More free than the total: nothing used, never a negative figure.
        PageCase{"MoreFreeThanTotal", PageKind::CpuMem,
                 [](Given& g) { CpuMem(g, 0, 4 * kGB, -904); }, "CPU:  0% " + Bar("0000000"),
                 "MEM:  0M " + Bar("0000000"), 35},
        PageCase{"JustBelow1000GB", PageKind::CpuMem,
                 [](Given& g) { CpuMem(g, 0, 2 * kTB, 1000 * kGB - 1); },
                 "CPU:  0% " + Bar("0000000"), "MEM:999G " + Bar("5552000"), 35},
        PageCase{"At1000GB", PageKind::CpuMem,
                 [](Given& g) { CpuMem(g, 0, 2 * kTB, 1000 * kGB); }, "CPU:  0% " + Bar("0000000"),
                 "MEM:0.9T " + Bar("5552000"), 35},
        PageCase{"WholeTB", PageKind::CpuMem, [](Given& g) { CpuMem(g, 0, 20 * kTB, 20 * kTB); },
                 "CPU:  0% " + Bar("0000000"), "MEM: 20T " + Bar("5555555"), 35},

        PageCase{"BelowOneKB", PageKind::Disk, [](Given& g) { g.counters.m_nBytes = 1023; },
                 "DISK RW:   0KB/s", Bar(Repeat('0', 16)), 35},
        PageCase{"Disk150KB", PageKind::Disk,
                 [](Given& g) { g.counters.m_nBytes = 150 * 1024 + 1023; }, "DISK RW: 150KB/s",
                 Bar("552" + Repeat('0', 13)), 35},
        PageCase{"Disk999KB", PageKind::Disk, [](Given& g) { g.counters.m_nBytes = 999 * 1024; },
                 "DISK RW: 999KB/s", Bar(Repeat('5', 15) + "4"), 35},
        PageCase{"DiskAboveScale", PageKind::Disk,
                 [](Given& g) { g.counters.m_nBytes = 5000 * 1024; }, "DISK RW:5000KB/s",
                 Bar(Repeat('5', 16)), 35},
        // Past four digits of KB/s the unit grows, and the row keeps to its columns.
        PageCase{"DiskFiveDigits", PageKind::Disk,
                 [](Given& g) { g.counters.m_nBytes = 12345 * 1024; }, "DISK RW:12.0MB/s",
                 Bar(Repeat('5', 16)), 35},
        PageCase{"DiskHundredsOfMB", PageKind::Disk,
                 [](Given& g) { g.counters.m_nBytes = 183 * 1024 * 1024; }, "DISK RW: 183MB/s",
                 Bar(Repeat('5', 16)), 35},
        PageCase{"DiskFastest", PageKind::Disk, [](Given& g) { g.counters.m_nBytes = INT_MAX; },
                 "DISK RW: 1.9GB/s", Bar(Repeat('5', 16)), 35},
        // A full scale of the settings' (200MB/s): an SSD's rate has a bar.
        PageCase{"DiskScaleSet", PageKind::Disk,
                 [](Given& g) {
                     g.counters.m_nBytes = 50 * 1024 * 1024;
                     g.settings.diskFullBytes = 200 * kMiB;
                 },
                 "DISK RW:50.0MB/s", Bar("5555" + Repeat('0', 12)), 35},

        // A figure that could not be read: dashes, and no bar.
        PageCase{"CpuUnknown", PageKind::CpuMem,
                 [](Given& g) { CpuMem(g, FIGURE_UNKNOWN, 1024, 200); }, "CPU: --%",
                 "MEM:200M " + Bar("5100000"), 35},
        PageCase{"MemoryUnknown", PageKind::CpuMem,
                 [](Given& g) { CpuMem(g, 50, 1024, FIGURE_UNKNOWN); },
                 "CPU: 50% " + Bar("5552000"), "MEM: --M", 35},
        PageCase{"DiskUnknown", PageKind::Disk,
                 [](Given& g) { g.counters.m_nBytes = FIGURE_UNKNOWN; }, "DISK RW:  --KB/s", "",
                 35},

        // The network: each way against the same full scale, 10 MB/s unless set.
        PageCase{"Network", PageKind::Network,
                 [](Given& g) {
                     g.figures.m_bNetwork = true;
                     g.figures.m_received = 5 * kMiB;
                     g.figures.m_sent = 999;
                 },
                 "RX: 5.0MB/s" + Bar("55200"), "TX:  999B/s" + Bar("00000"), 37},
        PageCase{"NetworkScaleSet", PageKind::Network,
                 [](Given& g) {
                     g.figures.m_bNetwork = true;
                     g.figures.m_received = 5 * kMiB;
                     g.figures.m_sent = kMiB / 2;
                     g.settings.networkFullBytes = kMiB;
                 },
                 "RX: 5.0MB/s" + Bar("55555"), "TX: 512KB/s" + Bar("55200"), 37},
        // A full scale past what an int holds: the bar is measured all the same.
        PageCase{"NetworkHugeScale", PageKind::Network,
                 [](Given& g) {
                     g.figures.m_bNetwork = true;
                     g.figures.m_received = 1ull << 40;
                     g.figures.m_sent = 1ull << 39;
                     g.settings.networkFullBytes = 1ull << 40;
                 },
                 "RX: 1.0TB/s" + Bar("55555"), "TX: 512GB/s" + Bar("55200"), 37},
        PageCase{"NetworkUnknown", PageKind::Network, [](Given&) {}, "RX:     n/a",
                 "TX:     n/a", 37},

        PageCase{"Temperature", PageKind::Temperature,
                 [](Given& g) {
                     g.figures.m_bTemperature = true;
                     g.figures.m_nTenthsC = 475;
                 },
                 "TEMP: 47.5C", Bar("55555553" + Repeat('0', 8)), 30},
        PageCase{"TemperatureScaleSet", PageKind::Temperature,
                 [](Given& g) {
                     g.figures.m_bTemperature = true;
                     g.figures.m_nTenthsC = 475;
                     g.settings.temperatureFullC = 50;
                 },
                 "TEMP: 47.5C", Bar(Repeat('5', 15) + "1"), 30},
        PageCase{"BelowFreezing", PageKind::Temperature,
                 [](Given& g) {
                     g.figures.m_bTemperature = true;
                     g.figures.m_nTenthsC = -123;
                 },
                 "TEMP:-12.3C", Bar(Repeat('0', 16)), 30},
        // No sensor: n/a, and no bar.
        PageCase{"NoSensor", PageKind::Temperature, [](Given&) {}, "TEMP:   n/a", "", 30},

        PageCase{"Uptime", PageKind::Uptime,
                 [](Given& g) {
                     g.figures.m_bUptime = true;
                     g.figures.m_uptime = 3 * 86400 + 4 * 3600 + 5 * 60 + 6;
                     g.figures.m_time = Saturday();
                 },
                 "UP   3d 04:05:06", "    07:08:09    ", 35},
        PageCase{"UptimeUnknown", PageKind::Uptime,
                 [](Given& g) { g.figures.m_time = Saturday(); }, "UP           n/a",
                 "    07:08:09    ", 35},

        PageCase{"Clock", PageKind::Clock, [](Given& g) { g.figures.m_time = Saturday(); },
                 "    07:08:09    ", " Sat 2026-12-19 ", 35},

        PageCase{"Load", PageKind::Load,
                 [](Given& g) {
                     g.figures.m_bLoad = true;
                     g.figures.m_load = {52, 107, 1200};
                 },
                 "    1m   5m  15m", "L 0.52 1.07 12.0", 35},
        // Windows keeps none.
        PageCase{"NoLoadAverage", PageKind::Load, [](Given&) {}, "    1m   5m  15m",
                 "L  n/a  n/a  n/a", 35},

        // The CPU history, the newest second at the right: sixteen levels over
        // the two rows, any load at least one, an unread second blank. On its
        // first drawing it has no second yet: blank rows after its glyphs.
        PageCase{"HistoryFirstDrawn", PageKind::CpuHistory, [](Given&) {}, "", "", 100},
        PageCase{"History", PageKind::CpuHistory,
                 [](Given& g) { g.counters.m_cpuSeries = {0, 6, 50, 51, 100, FIGURE_UNKNOWN}; },
                 Repeat(' ', 13) + Bar("07"), Repeat(' ', 11) + Bar("0777"), 34, 6},
        PageCase{"HistoryKeepsTheLast16", PageKind::CpuHistory,
                 [](Given& g) {
                     g.counters.m_cpuSeries = {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 93};
                 },
                 Repeat(' ', 15) + Bar("6"), Repeat(' ', 15) + Bar("7"), 34, 17}),
    CaseName<PageCase>);

// The CPU history draws with glyphs of its own: loaded when it is entered,
// after the clear (no cell of the page before shows one), the bars' loaded
// again when it is left; a panel that comes back on it gets them again.
TEST_F(StatusPagesTest, TheHistorysGlyphsComeAndGoWithIt) {
    CSettings settings;
    settings.pages = {PageKind::CpuMem, PageKind::CpuHistory};
    CFakeFigures figures;
    CStatusPages pages(m_lcd, m_counters, figures, settings);
    // The first nGlyphs glyphs hold pRows.
    auto glyphsAre = [&](const BYTE* pRows, int nGlyphs = 8) {
        for (int n = 0; n < nGlyphs; ++n) {
            std::array<BYTE, 8> rows{};
            for (int r = 0; r < 8; ++r) rows[r] = pRows[n * 8 + r] & 0x1F;
            if (m_panel.Glyph(n) != rows) return false;
        }
        return true;
    };
    const BYTE* bars = CStatusPages::s_glyphRows;

    m_counters.m_nCpu = 100;
    pages.Refresh();
    EXPECT_TRUE(glyphsAre(bars, 6));
    m_rec.ClearCalls();
    PressPageKey(pages);
    ASSERT_EQ(pages.ChosenPage(), PageKind::CpuHistory);
    EXPECT_TRUE(glyphsAre(kHistoryGlyphRows)) << m_panel.Picture();
    // The clear, then the glyphs' address (CGRAM 0), before any cell.
    const std::vector<BYTE> clear = {0x00, 0x20, 0x00, 0x01, 0x21, 0x01};
    const std::vector<BYTE> cgram0 = {0x04, 0x24, 0x04, 0x00, 0x20, 0x00};
    std::vector<std::vector<BYTE>> writes;
    // The instruction's own six bytes, without the pins' hold after it.
    for (const tavik_test::RecordedCall& call : m_rec.Calls())
        if (call.fn == Fn::Write)
            writes.emplace_back(call.bytes.begin(),
                                call.bytes.begin() + std::min<size_t>(call.bytes.size(), 6));
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0], clear);
    EXPECT_EQ(writes[1], cgram0);
    // The tick the page was left from is kept: one full column at the right.
    EXPECT_EQ(m_panel.RowPicture(0), Repeat(' ', 15) + Bar("7"));
    EXPECT_EQ(m_panel.RowPicture(1), Repeat(' ', 15) + Bar("7"));

    PressPageKey(pages);
    EXPECT_TRUE(glyphsAre(bars, 6));
    EXPECT_EQ(m_panel.RowPicture(0), "CPU:100% " + Bar("5555555"));

    PressPageKey(pages);
    ASSERT_TRUE(glyphsAre(kHistoryGlyphRows));
    m_rec.FailOnce(Fn::GetBitMode, FT_IO_ERROR);
    pages.PollKeys();
    ASSERT_TRUE(m_lcd.IsLost());
    ASSERT_TRUE(m_lcd.Open(0));
    pages.Reestablish();
    EXPECT_TRUE(glyphsAre(kHistoryGlyphRows)) << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(1), Repeat(' ', 15) + Bar("7"));
}

// The history's second comes from the shown page's own collection: the disk's
// rate still spans the second. Every tick collects once while a page of the
// CPU's or the disks' rate is among the pages, whichever is shown; without
// one, none.
TEST_F(StatusPagesTest, TheHistoryAddsNoCollectionToAPageThatMakesOne) {
    struct Case {
        const char* name;
        std::vector<PageKind> pages;
        int nCollections;  // over three refreshes of the first page
    };
    const Case cases[] = {
        {"DiskWithHistory", {PageKind::Disk, PageKind::CpuHistory}, 3},
        {"CpuMemWithHistory", {PageKind::CpuMem, PageKind::CpuHistory}, 3},
        {"TitleWithHistory", {PageKind::Title, PageKind::CpuHistory}, 3},
        {"TitleWithoutHistory", {PageKind::Title, PageKind::Disk}, 3},
        {"ClockWithoutHistory", {PageKind::Clock, PageKind::CpuMem}, 3},
        {"NoRatePage", {PageKind::Title, PageKind::Clock, PageKind::Uptime}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeCounters counters;
        counters.m_nBytes = 150 * 1024;
        counters.m_cpuSeries = {10, 60, 100};
        CFakeFigures figures;
        CSettings settings;
        settings.pages = c.pages;
        CStatusPages pages(m_lcd, counters, figures, settings);
        for (int i = 0; i < 3; ++i) pages.Refresh();
        EXPECT_EQ(counters.m_nCollections, c.nCollections);
        if (c.pages[1] != PageKind::CpuHistory) continue;
        PressPageKey(pages);
        // 10%, 60% and 100%: levels 2, 10 and 16 of sixteen.
        EXPECT_EQ(m_panel.RowPicture(0), Repeat(' ', 14) + Bar("17")) << m_panel.Picture();
        EXPECT_EQ(m_panel.RowPicture(1), Repeat(' ', 13) + Bar("177")) << m_panel.Picture();
        // A step draws from the seconds kept: it makes no collection.
        EXPECT_EQ(counters.m_nCollections, c.nCollections);
    }
}

// The machine's own counters behind the pages: the first CPU and disk
// figures a key brings are measured over the last second, since the ticks
// collect while the rate pages are among the pages (and the opening did
// before them), rather than a 0 made up from a single collection; a key
// pressed just after a tick shows the second before it, not a rate over a
// few milliseconds.
TEST_F(StatusPagesTest, TheFirstRatesAKeyBringsAreMeasured) {
    tavik_test::CProcFixture proc;
    proc.AddWholeDisk("sda");
    proc.Write("proc/meminfo", tavik_test::MeminfoText(1048576, 524288));
    tavik_test::CpuTicks ticks{};
    uint64_t sectors = 0;
    // A second of the machine: busy percent of the processors' time, and
    // the disk moving sectorsPerSecond.
    auto second = [&](uint64_t busy, uint64_t sectorsPerSecond, DWORD dwMs = 1000) {
        m_clock.Advance(dwMs);
        ticks.user += busy * dwMs / 1000;
        ticks.idle += (100 - busy) * dwMs / 1000;
        sectors += sectorsPerSecond * dwMs / 1000;
        proc.Write("proc/stat", tavik_test::StatText(ticks));
        proc.Write("proc/diskstats", tavik_test::DiskLine(8, 0, "sda", sectors, 0));
    };
    second(0, 0);
    CSystemCounters counters([](LPCSTR, UINT) { return IDOK; }, proc.Machine());
    ASSERT_TRUE(counters.OpenCounters());
    CStatusPages pages(m_lcd, counters);
    for (int i = 0; i < 3; ++i) {
        second(40, 300);
        pages.Refresh();
    }
    ASSERT_EQ(m_panel.RowPicture(0), "= Quillomarve = ");
    // A tenth of a second later, all of it busy.
    second(100, 3000, 100);
    PressPageKey(pages);
    EXPECT_EQ(m_panel.RowPicture(0), "CPU: 40% " + Bar("5540000")) << m_panel.Picture();
    second(70, 300, 900);
    pages.Refresh();
    EXPECT_EQ(m_panel.RowPicture(0), "CPU: 73% " + Bar("5555500")) << m_panel.Picture();
    // 300 KB/s over the second since that redraw (which took the panel's
    // writes a few milliseconds).
    second(10, 600);
    PressPageKey(pages);
    const std::string row = m_panel.RowPicture(0);
    ASSERT_EQ(row.substr(0, 8), "DISK RW:") << m_panel.Picture();
    EXPECT_NEAR(std::stoi(row.substr(8, 4)), 300, 6) << m_panel.Picture();
}

// Whatever the rate, nothing lands past the row's sixteen columns.
TEST_F(StatusPagesTest, TheDiskRowNeverLeavesItsColumns) {
    ShowFirstTime(PAGE_DISK);
    for (int nBytes : {9999 * 1024 + 1023, 10000 * 1024, 12345 * 1024, 999999 * 1024, INT_MAX}) {
        SCOPED_TRACE(nBytes);
        m_counters.m_nBytes = nBytes;
        m_pages.Refresh();
        EXPECT_EQ(m_panel.Ddram(0x10), ' ') << m_panel.Picture();
    }
}

// The machine's memory does not change while the program runs: one good read
// is kept. A failed one is tried again at the next drawing, the page drawn
// against the fallback meanwhile.
TEST_F(StatusPagesTest, TotalMemoryIsReadUntilAReadSucceeds) {
    struct Case {
        std::vector<int> reads;  // what each read gives; 0: it fails
        int nReads;
        const char* row1;  // after the last drawing
    };
    const Case cases[] = {
        {{8 * kGB}, 1, "MEM:7.9G {5}{5}{5}{5}{5}{5}{4}"},
        {{0, 0, 0}, 3, "MEM:255M {5}{5}{5}{5}{5}{5}{4}"},
        {{0, 8 * kGB}, 2, "MEM:7.9G {5}{5}{5}{5}{5}{5}{4}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nReads);
        CFakeCounters counters;
        counters.m_nAvailMB = 1;
        CStatusPages pages(m_lcd, counters);
        for (int i = 0; i < 3; ++i) {
            const size_t nRead =
                std::min(static_cast<size_t>(counters.m_nTotalReads), c.reads.size() - 1);
            counters.m_nTotalMB = c.reads[nRead];
            // The first drawing is the step to the page, the others its refreshes.
            if (i == 0) {
                PressPageKey(pages);
            } else {
                pages.Refresh();
            }
        }
        EXPECT_EQ(counters.m_nTotalReads, c.nReads);
        EXPECT_EQ(m_panel.RowPicture(1), c.row1) << m_panel.Picture();
    }
}

// --- other panel sizes

// A panel of the size given, with the pages of settings: the fixture's
// default panel is closed, and the emulated chip is plugged in again with a
// module of that size.
class SizedPanel {
public:
    SizedPanel(sim::CEmulatedPanel& emulated, CLcdPanel& defaultLcd, const char* pszSize,
               ICounterSource& counters, IFigureSource& figures, const CSettings& settings,
               bool bPlainOneRow = false)
        : m_lcd(Config(pszSize, bPlainOneRow)), m_pages(m_lcd, counters, figures, settings) {
        defaultLcd.Close();
        sim::PanelModule module;
        EXPECT_TRUE(sim::ModuleForSize(
            pszSize, bPlainOneRow ? sim::OneRowAddressing::Plain : sim::OneRowAddressing::Split,
            module));
        emulated.Unplug();
        emulated.SetModule(module);
        emulated.Replug();
        m_bOpened = m_lcd.Open(0) && m_pages.DefineGlyphs();
    }

    static PanelConfig Config(const char* pszSize, bool bPlainOneRow) {
        PanelConfig config;
        EXPECT_TRUE(ParsePanelSize(pszSize, bPlainOneRow, config.geometry)) << pszSize;
        return config;
    }

    CLcdPanel m_lcd;
    CStatusPages m_pages;
    bool m_bOpened = false;
};

// A 20x2 holds its rows where the 16x2 does, each four cells longer: the
// bars take them, the CPU history keeps a second more a column.
TEST_F(StatusPagesTest, TheWiderPanelsRowsAreFilled) {
    CFakeFigures figures;
    CSettings settings;
    settings.pages = {PageKind::CpuMem, PageKind::CpuHistory};
    m_counters.m_nCpu = 50;
    SetMemory(1024, 200);
    SizedPanel panel(m_panel, m_lcd, "20x2", m_counters, figures, settings);
    ASSERT_TRUE(panel.m_bOpened);

    m_rec.ClearCalls();
    panel.m_pages.Refresh();
    EXPECT_EQ(m_panel.RowPicture(0), "CPU: 50% " + Bar("55555200000")) << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(1), "MEM:200M " + Bar("55000000000")) << m_panel.Picture();
    // The clear, four addresses, two texts of eight and two bars of eleven.
    EXPECT_EQ(m_rec.Count(Fn::Write), 1 + 4 + 8 + 11 + 8 + 11);

    // Twenty-five seconds counted: the last twenty are shown, the newest at
    // the right; the first five (full loads) are gone.
    m_counters.m_cpuSeries.assign(5, 100);
    m_counters.m_cpuSeries.resize(24, 0);
    m_counters.m_cpuSeries.push_back(100);
    for (int i = 0; i < 24; ++i) panel.m_pages.Refresh();
    PressPageKey(panel.m_pages);
    ASSERT_EQ(panel.m_pages.ChosenPage(), PageKind::CpuHistory);
    panel.m_pages.Refresh();
    EXPECT_EQ(m_panel.RowPicture(0), Repeat(' ', 19) + Bar("7")) << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(1), Repeat(' ', 19) + Bar("7")) << m_panel.Picture();
}

// On one row the page's lines take their turns, one each second, each
// written over the whole row; a new page starts from its first line.
TEST_F(StatusPagesTest, OneRowShowsTheLinesInTurn) {
    CFakeFigures figures;
    CSettings settings;
    settings.pages = {PageKind::Title, PageKind::CpuMem};
    m_counters.m_nCpu = 50;
    SetMemory(1024, 200);
    SizedPanel panel(m_panel, m_lcd, "16x1", m_counters, figures, settings, true);
    ASSERT_TRUE(panel.m_bOpened);
    auto row = [&] { return m_panel.RowPicture(0); };

    panel.m_pages.Refresh();
    EXPECT_EQ(row(), "= Quillomarve = ");
    panel.m_pages.Refresh();
    EXPECT_EQ(row(), "Press any key ! ");
    PressPageKey(panel.m_pages);
    EXPECT_EQ(row(), "CPU: 50% " + Bar("5552000"));
    m_rec.ClearCalls();
    panel.m_pages.Refresh();
    EXPECT_EQ(row(), "MEM:200M " + Bar("5100000"));
    // One address and the sixteen cells: no clear.
    EXPECT_EQ(CountClears(), 0);
    EXPECT_EQ(m_rec.Count(Fn::Write), 17);
    panel.m_pages.Refresh();
    EXPECT_EQ(row(), "CPU: 50% " + Bar("5552000"));
}

// A 20x4 shows the CPU, the memory, the disk and the network at once, its
// rows where the module has them; the clock stands in the middle rows.
TEST_F(StatusPagesTest, TheFourRowPanelShowsMore) {
    CFakeFigures figures;
    figures.m_bNetwork = true;
    figures.m_received = 5 * kMiB;
    figures.m_sent = 999;
    figures.m_time = Saturday();
    CSettings settings;
    settings.pages = {PageKind::CpuMem, PageKind::Clock, PageKind::CpuHistory};
    m_counters.m_nCpu = 50;
    m_counters.m_nBytes = 150 * 1024;
    SetMemory(1024, 200);
    SizedPanel panel(m_panel, m_lcd, "20x4", m_counters, figures, settings);
    ASSERT_TRUE(panel.m_bOpened);

    panel.m_pages.Refresh();
    EXPECT_EQ(m_panel.RowPicture(0), "CPU: 50% " + Bar("55555200000")) << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(1), "MEM:200M " + Bar("55000000000")) << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(2), "DSK:150K " + Bar("53000000000")) << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(3), "RX:5.0M  TX:999B    ") << m_panel.Picture();

    PressPageKey(panel.m_pages);
    EXPECT_EQ(m_panel.RowPicture(0), Repeat(' ', 20)) << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(1), "      07:08:09      ") << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(2), "   Sat 2026-12-19   ") << m_panel.Picture();

    // The history over four rows: the CPU page's second at 50 % (the lower
    // two rows), the clock's at 100 %.
    m_counters.m_cpuSeries = {100};
    panel.m_pages.Refresh();
    PressPageKey(panel.m_pages);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(m_panel.RowPicture(r),
                  r < 2 ? Repeat(' ', 19) + Bar("7") : Repeat(' ', 18) + Bar("77"))
            << m_panel.Picture();
}

// The common 16x1 is two half rows behind the glass: a line shown in turn
// reads whole across the halves.
TEST_F(StatusPagesTest, TheSplitOneRowPanelReadsAcrossItsHalves) {
    CFakeFigures figures;
    CSettings settings;
    settings.pages = {PageKind::CpuMem};
    m_counters.m_nCpu = 50;
    SetMemory(1024, 200);
    SizedPanel panel(m_panel, m_lcd, "16x1", m_counters, figures, settings);
    ASSERT_TRUE(panel.m_bOpened);
    panel.m_pages.Refresh();
    EXPECT_EQ(m_panel.RowPicture(0), "CPU: 50% " + Bar("5552000")) << m_panel.Picture();
    panel.m_pages.Refresh();
    EXPECT_EQ(m_panel.RowPicture(0), "MEM:200M " + Bar("5100000")) << m_panel.Picture();
}

// Where the CPU and memory page shows the disk and the network too, one
// collection serves all three counters, and the network is read once.
TEST_F(StatusPagesTest, TheFourRowPageSamplesWhatItShowsOnce) {
    CFakeFigures figures;
    figures.m_bNetwork = true;
    CSettings settings;
    settings.pages = {PageKind::CpuMem, PageKind::Disk};
    SizedPanel panel(m_panel, m_lcd, "20x4", m_counters, figures, settings);
    ASSERT_TRUE(panel.m_bOpened);
    for (int i = 0; i < 3; ++i) panel.m_pages.Refresh();
    EXPECT_EQ(m_counters.m_nCollections, 3);
    EXPECT_EQ(m_counters.m_nAllCollections, 3);
    EXPECT_EQ(figures.m_nNetworkReads, 3);
    // The disk page reads no network.
    PressPageKey(panel.m_pages);
    EXPECT_EQ(m_counters.m_nCollections, 4);
    EXPECT_EQ(figures.m_nNetworkReads, 3);
}

// --- the pages beyond the counters

// The fake's figures, as the pages get them from it.
void SetNewFigures(CFakeFigures& figures) {
    figures.m_cpuLoads = {0, 25, 50, 100, 13, FIGURE_UNKNOWN, 75, 6};
    figures.m_nFillPercent = 45;
    figures.m_bBattery = true;
    figures.m_battery = {tavik::BatteryState::Discharging, 61};
    figures.m_processes = {{10, "firefox-esr", 123, 500u << 20},
                           {20, "Xorg", 56, 90u << 20},
                           {30, "tavik", 5, 3u << 20},
                           {40, "sshd", 0, 1u << 20}};
    figures.m_gpu = {true, 610, true, 35};
    figures.m_time.wHour = 21;
    figures.m_time.wMinute = 47;
    figures.m_time.wSecond = 5;
}

// The rows ComposePage makes of figures, as the emulated panel shows them.
std::vector<std::string> ComposedRows(PageKind kind, const PageFigures& figures,
                                      const CSettings& settings, int nColumns, int nRows) {
    std::vector<std::string> cells(static_cast<size_t>(nRows),
                                   std::string(static_cast<size_t>(nColumns), ' '));
    for (const PageField& field : ComposePage(kind, figures, settings, nColumns, nRows))
        cells[static_cast<size_t>(field.nRow)].replace(static_cast<size_t>(field.nCol),
                                                       field.codes.size(), field.codes);
    std::vector<std::string> rows;
    for (const std::string& row : cells) {
        std::string picture;
        for (char c : row)
            picture += c >= 0 && c < 8 ? "{" + std::to_string(c) + "}" : std::string(1, c);
        rows.push_back(picture);
    }
    return rows;
}

// Each of the new pages, reached by its key through the real driver, shows
// on the emulated panel what its function of the figures makes, at 16x2 and
// 20x4, with the glyph set it draws with.
TEST_F(StatusPagesTest, TheNewPagesOnTheEmulatedPanel) {
    const PageKind kinds[] = {PageKind::Cpus,      PageKind::Filesystem, PageKind::Battery,
                              PageKind::Processes, PageKind::BigClock,   PageKind::Gpu};
    for (const char* pszSize : {"16x2", "20x4"}) {
        SCOPED_TRACE(pszSize);
        CFakeFigures figures;
        SetNewFigures(figures);
        CSettings settings;
        settings.pages = {PageKind::Title};
        settings.pages.insert(settings.pages.end(), std::begin(kinds), std::end(kinds));
        settings.mounts = {"/", "/home"};
        settings.temperatureUnit = tavik::TemperatureUnit::Fahrenheit;
        SizedPanel panel(m_panel, m_lcd, pszSize, m_counters, figures, settings);
        ASSERT_TRUE(panel.m_bOpened);
        const PanelGeometry& geometry = panel.m_lcd.Geometry();

        PageFigures expected;
        expected.bCpuLoads = true;
        expected.cpuLoads = figures.m_cpuLoads;
        for (const char* pszMount : {"/", "/home"}) {
            PageFigures::Mount mount;
            mount.name = pszMount;
            mount.bKnown = true;
            mount.fill.usedPercent = 45;
            expected.mounts.push_back(mount);
        }
        expected.bBattery = true;
        expected.battery = figures.m_battery;
        expected.bProcesses = true;
        expected.processes = figures.m_processes;
        expected.processes.resize(
            std::min(expected.processes.size(),
                     static_cast<size_t>(ProcessesShown(geometry.nColumns, geometry.nRows))));
        expected.gpu = figures.m_gpu;
        expected.time = figures.m_time;

        for (PageKind kind : kinds) {
            PressPageKey(panel.m_pages);
            ASSERT_EQ(panel.m_pages.ChosenPage(), kind);
            SCOPED_TRACE(PageName(kind));
            const std::vector<std::string> rows =
                ComposedRows(kind, expected, settings, geometry.nColumns, geometry.nRows);
            for (int r = 0; r < geometry.nRows; ++r)
                EXPECT_EQ(m_panel.RowPicture(r), rows[static_cast<size_t>(r)])
                    << "row " << r << "\n"
                    << m_panel.Picture();
            const BYTE* pGlyphs = GlyphsOf(kind) == PageGlyphs::Levels ? kHistoryGlyphRows
                                  : GlyphsOf(kind) == PageGlyphs::BigDigits
                                      ? kBigDigitGlyphRows
                                      : CStatusPages::s_glyphRows;
            for (int n = 0; n < 5; ++n) {
                std::array<BYTE, 8> glyph{};
                for (int i = 0; i < 8; ++i) glyph[i] = pGlyphs[n * 8 + i] & 0x1F;
                EXPECT_EQ(m_panel.Glyph(n), glyph) << "glyph " << n;
            }
        }
        // What the pages asked of the figures: the mounts named, as many
        // processes as the rows hold, by CPU; the unit is the page's.
        EXPECT_EQ(figures.m_mountsRead, (std::vector<std::string>{"/", "/home"}));
        EXPECT_EQ(figures.m_nProcessCount,
                  static_cast<size_t>(ProcessesShown(geometry.nColumns, geometry.nRows)));
        EXPECT_FALSE(figures.m_bByMemory);
    }
}

// Pictures as a person reads them, for the two rows that say the most.
TEST_F(StatusPagesTest, TheBigClockAndTheGpuRead) {
    CFakeFigures figures;
    SetNewFigures(figures);
    CSettings settings;
    settings.pages = {PageKind::Title, PageKind::BigClock, PageKind::Gpu, PageKind::Title};
    settings.temperatureUnit = tavik::TemperatureUnit::Fahrenheit;
    CStatusPages pages(m_lcd, m_counters, figures, settings);
    PressPageKey(pages);
    // 21:47 in strokes ({0} top, {1} bottom, {2} both, {3} whole), the colon {4} over {5}.
    EXPECT_EQ(m_panel.RowPicture(0),
              Bar("223") + " " + Bar("03") + " " + Bar("4313") + " " + Bar("003") + " ")
        << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(1),
              Bar("311") + " " + Bar("1315") + "  " + Bar("3") + "   " + Bar("3") + " ")
        << m_panel.Picture();
    PressPageKey(pages);
    // 61.0C is 141.8F; the bar stays on its scale in Celsius.
    EXPECT_EQ(m_panel.RowPicture(0), "GPU:141.8F " + Bar("55500")) << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(1), "LOAD:  35% " + Bar("53000")) << m_panel.Picture();
    // The bars' glyphs are back for the page after the big clock.
    std::array<BYTE, 8> full{};
    for (int i = 0; i < 8; ++i) full[i] = CStatusPages::s_glyphRows[5 * 8 + i] & 0x1F;
    EXPECT_EQ(m_panel.Glyph(5), full);
}

// Each figure is read while a page that shows it is shown, and only then;
// the settings reach the figures' readers as they are used.
TEST_F(StatusPagesTest, EachFigureIsReadOnlyForItsPage) {
    CFakeFigures figures;
    SetNewFigures(figures);
    CSettings settings;
    settings.pages = {PageKind::CpuMem, PageKind::Cpus, PageKind::Battery, PageKind::Processes,
                      PageKind::Gpu};
    settings.bProcessesByMemory = true;
    settings.temperatureSensor = "coretemp/temp2";
    CStatusPages pages(m_lcd, m_counters, figures, settings);
    EXPECT_EQ(figures.m_settings.temperatureSensor, "coretemp/temp2");
    for (int i = 0; i < 3; ++i) pages.Refresh();
    auto reads = [&] {
        return std::to_string(figures.m_nCpuLoadsReads) + " " +
               std::to_string(figures.m_mountsRead.size()) + " " +
               std::to_string(figures.m_nBatteryReads) + " " +
               std::to_string(figures.m_nProcessReads) + " " + std::to_string(figures.m_nGpuReads);
    };
    EXPECT_EQ(reads(), "0 0 0 0 0");
    PressPageKey(pages);
    pages.Refresh();
    EXPECT_EQ(reads(), "2 0 0 0 0");
    PressPageKey(pages);
    EXPECT_EQ(reads(), "2 0 1 0 0");
    PressPageKey(pages);
    EXPECT_EQ(reads(), "2 0 1 1 0");
    EXPECT_TRUE(figures.m_bByMemory);
    PressPageKey(pages);
    pages.Refresh();
    EXPECT_EQ(reads(), "2 0 1 1 2");
    CSettings again = settings;
    again.temperatureSensor = "";
    pages.UseSettings(again, true);
    EXPECT_EQ(figures.m_settings.temperatureSensor, "");
}

// --- the timers

TEST_F(StatusPagesTest, FirstRefreshDrawsTheTitlePage) {
    m_pages.Refresh();
    EXPECT_EQ(m_panel.RowPicture(0), Row("= Quillomarve ="));
    EXPECT_EQ(m_panel.RowPicture(1), Row("Press any key !"));
    EXPECT_EQ(m_pages.ShownPage(), PAGE_TITLE) << m_panel.Picture();
}

// A closed panel is neither polled nor drawn on, a key held or not.
TEST_F(StatusPagesTest, NothingWhileThePanelIsClosed) {
    m_lcd.Close();
    m_panel.PressKey(0);
    m_rec.ClearCalls();
    m_pages.PollKeys();
    m_pages.Refresh();
    EXPECT_TRUE(m_rec.Calls().empty());
    EXPECT_STREQ(PageName(m_pages.ChosenPage()), "title");
    EXPECT_EQ(m_pages.ShownPage(), -1);
}

TEST_F(StatusPagesTest, RedrawOfTheSamePageOverwritesInPlace) {
    m_counters.m_nCpu = 100;
    SetMemory(16 * kGB, 999);
    ShowFirstTime(PAGE_CPU_MEM);
    // Marks in the column the page never writes: a clear would wipe them.
    m_lcd.Locate(8, 0);
    m_lcd.WriteData('#');
    m_lcd.Locate(8, 1);
    m_lcd.WriteData('#');

    m_counters.m_nCpu = 7;
    SetMemory(16 * kGB, 12800);
    m_rec.ClearCalls();
    m_pages.Refresh();
    EXPECT_EQ(m_panel.RowPicture(0), "CPU:  7%#" + Bar("2000000")) << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(1), "MEM: 12G#" + Bar("5555520")) << m_panel.Picture();
    EXPECT_EQ(CountClears(), 0);
    EXPECT_EQ(m_rec.Count(Fn::Write), 34);
}

TEST_F(StatusPagesTest, PageChangeClearsOnce) {
    m_counters.m_nCpu = 50;
    SetMemory(1024, 200);
    ShowFirstTime(PAGE_CPU_MEM);
    m_lcd.Locate(8, 0);
    m_lcd.WriteData('#');
    PollWithKeys(0);

    m_counters.m_nBytes = 150 * 1024;
    m_rec.ClearCalls();
    PollWithKeys(1 << 0);
    EXPECT_STREQ(PageName(m_pages.ChosenPage()), "disk") << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(0), "DISK RW: 150KB/s") << m_panel.Picture();
    EXPECT_EQ(m_panel.RowPicture(1), Bar("552" + Repeat('0', 13))) << m_panel.Picture();
    EXPECT_EQ(CountClears(), 1);
    EXPECT_EQ(m_rec.Count(Fn::Write), 35);
}

// --- the keys

const int kFailedRead = -1;  // the pin read fails on this poll
// The panel is lost (a failed read) and opened again, with the lines ORed in
// held as it opens (pressed while it was away, whatever took it away), and
// those shifted by kDuringSetUp pressed once the link is up, while the
// controller is set up.
const int kReopen = 0x100;
const int kDuringSetUp = 4;
const int K0 = 1 << 0;
const int K1 = 1 << 1;
const int K2 = 1 << 2;
const int K3 = 1 << 3;

struct KeyCase {
    const char* name;
    std::vector<int> polls;  // per poll: the lines held, kFailedRead or a kReopen
    PageKind page;           // the page reached
    bool bDrawn;             // whether any poll drew a page
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyTest : public StatusPagesTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    void HoldOnly(int nLines) {
        m_panel.ReleaseAllKeys();
        for (int nLine = 0; nLine < 4; ++nLine) {
            if (nLines & (1 << nLine)) m_panel.PressKey(nLine);
        }
    }
    void PressLines(int nLines) {
        for (int nLine = 0; nLine < 4; ++nLine) {
            if (nLines & (1 << nLine)) m_panel.PressKey(nLine);
        }
    }
};

TEST_P(KeyTest, ReachesPage) {
    const KeyCase& c = GetParam();
    for (int nHeld : c.polls) {
        if (nHeld != kFailedRead && !(nHeld & kReopen)) {
            PollWithKeys(nHeld);
            continue;
        }
        m_rec.FailOnce(Fn::GetBitMode, FT_IO_ERROR);
        m_pages.PollKeys();
        // The panel gave itself up; opened again and brought back with the
        // chosen page, as the dialog does it.
        ASSERT_TRUE(m_lcd.IsLost());
        if (nHeld != kFailedRead) HoldOnly(nHeld & 0x0F);
        // At the controller's first wake-up nibble, the open's second write
        // (the first is the settling byte on the serial line): the link is
        // up by then.
        const int nLater = nHeld == kFailedRead ? 0 : (nHeld >> kDuringSetUp) & 0x0F;
        int nWrites = 0;
        bool bPressed = false;
        m_rec.m_onCall = [&](const tavik_test::RecordedCall& call, size_t) {
            if (call.fn != Fn::Write || ++nWrites != 2) return;
            bPressed = true;
            PressLines(nLater);
        };
        ASSERT_TRUE(m_lcd.Open(0));
        m_rec.m_onCall = nullptr;
        ASSERT_TRUE(bPressed) << "no wake-up nibble";
        m_pages.Reestablish();
    }
    EXPECT_STREQ(PageName(m_pages.ChosenPage()), PageName(c.page)) << m_panel.Picture();
    if (!c.bDrawn) {
        EXPECT_EQ(m_pages.ShownPage(), -1) << m_panel.Picture();
        EXPECT_EQ(m_panel.RowPicture(0), Row("")) << m_panel.Picture();
        return;
    }
    // The step draws the new page at once.
    const char* pszFirstRow = c.page == PageKind::Title    ? "= Quillomarve ="
                              : c.page == PageKind::CpuMem ? "CPU:"
                                                           : "DISK RW:";
    EXPECT_EQ(m_pages.ShownPage(), m_pages.Page());
    EXPECT_EQ(m_panel.RowPicture(0).rfind(pszFirstRow, 0), 0u)
        << "the " << PageName(c.page) << " page:\n"
        << m_panel.Picture();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    ::testing::Values(
        KeyCase{"FirstPollNoKey", {0}, PageKind::Title, false},
        KeyCase{"HeldAtStart", {K0}, PageKind::CpuMem, true},
        KeyCase{"HeldOverSeveralPolls", {0, K0, K0, K0, 0, 0}, PageKind::CpuMem, true},
        KeyCase{"TwoPresses", {0, K0, 0, K1, K1, 0}, PageKind::Disk, true},
        KeyCase{"ThreePressesWrap", {0, K1, 0, K1, 0, K0, 0}, PageKind::Title, true},
        KeyCase{"TwoKeysTogether", {0, K0 | K1, K0 | K1, 0}, PageKind::CpuMem, true},
        KeyCase{"OneOfTwoReleased", {0, K0 | K1, K0, K0}, PageKind::Disk, true},
        KeyCase{"SecondPressedWhileFirstHeld", {0, K0, K0 | K1}, PageKind::Disk, true},
        KeyCase{"Line2ChangesWhileKey0Held", {0, K0, K0 | K2}, PageKind::Disk, true},
        KeyCase{"OnlyLines2And3", {0, K2, K3, K2 | K3, 0}, PageKind::Title, false},
        KeyCase{"FailedFirstRead", {kFailedRead, kFailedRead}, PageKind::Title, true},
        KeyCase{"FailedReadAtRest", {0, kFailedRead, 0}, PageKind::Title, true},
        KeyCase{"FailedReadsThenPress", {kFailedRead, kFailedRead, K0}, PageKind::CpuMem, true},
        // A failed read says nothing of the keys: the key held through it
        // counts once.
        KeyCase{"FailedReadWhileHeld", {0, K0, kFailedRead, K0}, PageKind::CpuMem, true},
        KeyCase{"FailedReadBetweenPresses", {0, K0, 0, kFailedRead, K0}, PageKind::Disk, true},
        // A key down as the panel comes back, whatever took it away, was not
        // seen going down: no step, until it is pressed again.
        KeyCase{"HeldThroughAnAbsence", {0, kReopen | K0, K0, 0}, PageKind::Title, true},
        KeyCase{"HeldThroughAnAbsenceThenPressed",
                {0, kReopen | K0, K0, 0, K0},
                PageKind::CpuMem,
                true},
        KeyCase{"ReleasedDuringAnAbsence", {0, K0, kReopen, 0}, PageKind::CpuMem, true},
        KeyCase{"PressedAfterAnAbsence", {0, kReopen, K1}, PageKind::CpuMem, true},
        // Pressed once the link is up, while the controller wakes: a press
        // the program saw begin, stepped at the first poll.
        KeyCase{"PressedWhileThePanelIsSetUp",
                {0, kReopen | (K0 << kDuringSetUp), K0, 0},
                PageKind::CpuMem,
                true},
        KeyCase{"HeldThroughOnePressedWhileSetUp",
                {0, kReopen | K1 | (K0 << kDuringSetUp), K0 | K1, 0},
                PageKind::CpuMem,
                true},
        KeyCase{"PressedWhileSetUpAfterAFailedRead",
                {kFailedRead, kReopen | (K1 << kDuringSetUp), 0, K0},
                PageKind::Disk,
                true}),
    CaseName<KeyCase>);

// What each line's key does, as the panel's keys say: the next page, the one
// before, or nothing. Without a [panel] section, keys 0 and 1 step forward and
// lines 2 and 3 have none (the table above).
TEST_F(StatusPagesTest, EachKeyDoesWhatThePanelSays) {
    using A = KeyAction;
    struct Case {
        const char* name;
        PanelKeys keys;
        std::vector<int> polls;  // the lines held at each poll
        PageKind page;
    };
    const Case cases[] = {
        {"PreviousFromTheFirstWraps",
         {{A::Next, A::Previous, A::None, A::None}},
         {0, K1, 0},
         PageKind::Disk},
        {"NextThenPrevious",
         {{A::Next, A::Previous, A::None, A::None}},
         {0, K0, 0, K0, 0, K1, 0},
         PageKind::CpuMem},
        {"KeysOnLines2And3",
         {{A::None, A::None, A::Next, A::Previous}},
         {0, K0, K1, 0, K2, 0, K2, 0, K3, 0},
         PageKind::CpuMem},
        // Key 0 does nothing; key 1 steps, and steps again when key 0 is let
        // go while it is held, as a change with a key held always has.
        {"ALineWithoutAKey",
         {{A::None, A::Next, A::None, A::None}},
         {0, K0, 0, K0 | K1, K1, 0},
         PageKind::Disk},
        // Both ways at once: no step; then the one still held once the other
        // is let go.
        {"BothWaysTogether",
         {{A::Next, A::Previous, A::None, A::None}},
         {0, K0 | K1, K0 | K1, K1, 0},
         PageKind::Disk},
        // The newly pressed key decides, not the one still held.
        {"PressedWhileTheOtherWayIsHeld",
         {{A::Next, A::Previous, A::None, A::None}},
         {0, K0, K0 | K1, K0 | K1},
         PageKind::Title},
        {"NoKeys", {{A::None, A::None, A::None, A::None}}, {0, K0, K1, K2, K3, 0}, PageKind::Title},
    };
    m_lcd.Close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelConfig config;
        config.keys = c.keys;
        CLcdPanel lcd(config);
        ASSERT_TRUE(lcd.Open(0));
        CFakeCounters counters;
        CStatusPages pages(lcd, counters);
        pages.Refresh();
        for (int nHeld : c.polls) {
            m_panel.ReleaseAllKeys();
            for (int nLine = 0; nLine < 4; ++nLine) {
                if (nHeld & (1 << nLine)) m_panel.PressKey(nLine);
            }
            pages.PollKeys();
        }
        EXPECT_STREQ(PageName(pages.ChosenPage()), PageName(c.page)) << m_panel.Picture();
        EXPECT_EQ(pages.ShownPage(), pages.Page()) << m_panel.Picture();
        lcd.Close();
        m_panel.ReleaseAllKeys();
    }
}

}  // namespace
