// The panel's pacing proven for any link rather than one: the program's whole
// path on the panel (open, glyph upload, the title, each page by the keys, a
// redraw, the cable pulled and put back, the panel opened again) over a
// thousand seeded links on every chip type; and the same path, drawn by the
// panel itself, on every size and wiring the settings take. Each link draws its
// calls' round trips (from zero up, bursts of calls that come back at once
// included) and, on the parts with uneven pulse widths, when each pin byte goes
// out; its pin clock runs at 16, 5 or 4 pin bytes a baud period, as parts have
// been found to. Not one instruction may reach a busy controller, and the
// panel must read right.
//
// A failing case prints its seed; TAVIK_PACING_SEED=<seed> runs that one alone.
// TAVIK_PACING_SEEDS=<n> runs every size, wiring and pin clock on n links of
// each range rather than one (a longer run than CI's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "panel/LcdPanel.h"
#include "sim/EmulatedPanel.h"
#include "sim/PanelModule.h"
#include "sim/PinWiring.h"
#include "status/StatusPages.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FixedCounters.h"

namespace sim {
void PrintTo(ChipType type, std::ostream* os) { *os << ChipTypeName(type); }
}  // namespace sim

namespace {

using sim::CEmulatedPanel;
using tavik_test::CFixedCounters;

std::string Bar(const std::string& codes) {
    std::string picture;
    for (char c : codes) picture += std::string("{") + c + "}";
    return picture;
}

const std::string kTitle[2] = {"= Quillomarve = ", "Press any key ! "};
const std::string kCpuMem[2] = {"CPU: 50% " + Bar("5552000"), "MEM:200M " + Bar("5100000")};
const std::string kDisk[2] = {"DISK RW: 150KB/s", Bar("5520000000000000")};

// The link ranges a seed may choose, from a link that answers at once to the
// 1 ms frames of an old host controller.
const sim::LinkProfile kRanges[] = {
    {0, 0, 0, false},      {0, 0, 1000, false}, {0, 0, 1000, true},
    {0, 125, 1000, false}, {0, 0, 125, true},
};

// The pin clocks parts have been found to have, in pin bytes a baud period.
const int kPinClockFactors[] = {16, 5, 4};

// USB's attach debounce: a chip plugged in cannot be opened for 100 ms, which
// also covers a 3 V panel's 40 ms power-up.
constexpr DWORD kPluggedInMs = 100;

struct Trial {
    sim::ChipType type;
    sim::LinkProfile link;
    bool bThreeVolt;

    std::string Name() const {
        return std::string(sim::ChipTypeName(type)) + ", " + sim::Describe(link) +
               (bThreeVolt ? ", 3 V" : ", 5 V");
    }
};

Trial TrialFor(uint64_t qwSeed, sim::ChipType type) {
    Trial trial{type, kRanges[qwSeed % std::size(kRanges)], qwSeed % 2 == 1};
    trial.link.qwSeed = qwSeed;
    trial.link.nPinClockFactor =
        kPinClockFactors[(qwSeed / std::size(kRanges)) % std::size(kPinClockFactors)];
    return trial;
}

// The seeds to run: the given range, or the one TAVIK_PACING_SEED names.
void ChosenSeeds(uint64_t& qwFirst, uint64_t& qwLast) {
    if (const char* pszSeed = std::getenv("TAVIK_PACING_SEED")) {
        qwFirst = qwLast = std::strtoull(pszSeed, nullptr, 10);
    }
}

// Runs the program's path on one link; returns what went wrong, or "".
std::string RunProgramPath(const Trial& trial) {
    tavik_test::CFakeClock clock(1000);
    tavik::CScopedClock scopedClock(&clock);
    CEmulatedPanel panel(clock);
    panel.SetOscillatorKHz(CEmulatedPanel::kSlowestOscillatorKHz);
    panel.SetChipType(trial.type);
    panel.SetThreeVoltSupply(trial.bThreeVolt);
    panel.SetLink(trial.link);
    tavik::CScopedD2xxBackend backend(&panel);
    CFixedCounters counters;
    CLcdPanel lcd;
    CStatusPages pages(lcd, counters);

    std::string failure;
    auto expect = [&](const char* pszWhen, const std::string(&rows)[2]) {
        if (!failure.empty()) return;
        if (panel.ViolationCount() != 0) {
            failure = std::string(pszWhen) + ": " + panel.Violations()[0] + " (and " +
                      std::to_string(panel.ViolationCount() - 1) + " more)";
        } else if (panel.RowPicture(0) != rows[0] || panel.RowPicture(1) != rows[1]) {
            failure = std::string(pszWhen) + ": the panel reads\n" + panel.Picture() +
                      "\ninstead of\n" + rows[0] + "\n" + rows[1];
        }
    };
    // A key press as the poll sees it: the press steps to the next page and
    // draws it at once; the release's poll follows straight away.
    auto pressPageKey = [&] {
        panel.PressKey(0);
        pages.PollKeys();
        panel.ReleaseKey(0);
        pages.PollKeys();
    };

    clock.Advance(kPluggedInMs);
    if (!lcd.Open(0)) return "the open failed";
    pages.DefineGlyphs();
    pages.Refresh();
    expect("the title page", kTitle);
    pressPageKey();
    expect("the CPU and memory page", kCpuMem);
    pages.Refresh();
    expect("its redraw", kCpuMem);
    pressPageKey();
    expect("the disk page", kDisk);
    pressPageKey();
    expect("the title page again", kTitle);
    pressPageKey();
    expect("the CPU and memory page again", kCpuMem);

    // The cable out: the next poll loses the panel; back in, it is opened
    // afresh and shows the page it showed.
    panel.Unplug();
    pages.PollKeys();
    if (!lcd.IsLost()) return "the unplugged panel was not given up";
    panel.Replug();
    clock.Advance(kPluggedInMs);
    if (!lcd.Open(0)) return "the open after the replug failed";
    pages.Reestablish();  // the cable was out
    expect("the page shown again after the replug", kCpuMem);
    pages.Refresh();
    expect("its redraw", kCpuMem);
    lcd.Close();
    expect("the close", kCpuMem);
    return failure;
}

// One chip type per case, so that the cases run side by side.
class PacingPropertyTest : public ::testing::TestWithParam<sim::ChipType> {};

TEST_P(PacingPropertyTest, EveryLinkGetsTheWholePathRight) {
    uint64_t qwFirst = 1, qwLast = 1000;
    ChosenSeeds(qwFirst, qwLast);
    int nFailures = 0;
    for (uint64_t qwSeed = qwFirst; qwSeed <= qwLast && nFailures < 3; ++qwSeed) {
        const Trial trial = TrialFor(qwSeed, GetParam());
        const std::string failure = RunProgramPath(trial);
        if (!failure.empty()) {
            ++nFailures;
            ADD_FAILURE() << trial.Name() << ": " << failure
                          << "\nreplay with TAVIK_PACING_SEED=" << qwSeed;
        }
    }
}

// --- every size on every wiring

struct Shape {
    const char* pszSize;
    bool bPlainOneRow;
    const char* pszPins;
};

const char* const kShapeSizes[] = {"8x1",  "8x2",  "16x1", "16x2", "16x4", "20x1",
                                   "20x2", "20x4", "24x2", "40x1", "40x2", "40x4"};
const char* const kShapeWirings[] = {"tavik", "lcdproc", "ft245r",
                                     "db4=4 db5=5 db6=6 db7=7 rs=0 e=1 e2=2 rw=3"};

std::vector<Shape> AllShapes() {
    std::vector<Shape> shapes;
    for (const char* pszPins : kShapeWirings) {
        for (const char* pszSize : kShapeSizes) {
            PanelConfig config;
            std::string error;
            ParsePanelSize(pszSize, false, config.geometry);
            ParsePanelPins(pszPins, config.pins, error);
            // A 40x4 needs a pin for its second E, which not every wiring has.
            if (!CompletePanelPins(config.geometry, config.pins, error)) continue;
            shapes.push_back({pszSize, false, pszPins});
            if (std::string(pszSize) == "16x1") shapes.push_back({pszSize, true, pszPins});
        }
    }
    return shapes;
}

// A seed chooses the shape, the pin clock, then the link's range, so that a
// run of consecutive seeds covers every shape at every pin clock on every range.
struct ShapeTrial {
    Shape shape;
    Trial trial;

    std::string Name() const {
        return std::string(shape.pszSize) + (shape.bPlainOneRow ? " plain" : "") + " on " +
               shape.pszPins + ", " + trial.Name();
    }
};

ShapeTrial ShapeTrialFor(uint64_t qwSeed, sim::ChipType type, const std::vector<Shape>& shapes) {
    const uint64_t nShapes = shapes.size();
    const uint64_t nFactors = std::size(kPinClockFactors);
    ShapeTrial t{shapes[qwSeed % nShapes],
                 {type, kRanges[(qwSeed / (nShapes * nFactors)) % std::size(kRanges)],
                  (qwSeed / 7) % 2 == 1}};
    t.trial.link.qwSeed = qwSeed;
    t.trial.link.nPinClockFactor = kPinClockFactors[(qwSeed / nShapes) % nFactors];
    return t;
}

// Text as wide as each row, a different one on each, a glyph at the end (not
// glyph 0, whose code would end the string).
std::vector<std::string> PageOf(const PanelGeometry& g, int nPage) {
    static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::vector<std::string> rows;
    for (int r = 0; r < g.nRows; ++r) {
        std::string row;
        for (int c = 0; c + 1 < g.nColumns; ++c)
            row += kChars[(c + 11 * r + 23 * nPage) % (sizeof kChars - 1)];
        rows.push_back(row + static_cast<char>(1 + nPage % 5));  // a glyph, never 0
    }
    return rows;
}

std::string PictureOf(const std::vector<std::string>& rows) {
    std::string picture;
    for (const std::string& row : rows) {
        if (!picture.empty()) picture += "\n";
        for (char c : row)
            picture += c >= 0 && c < 8 ? "{" + std::to_string(c) + "}" : std::string(1, c);
    }
    return picture;
}

// The program's path, drawn by the panel itself on a module of the shape:
// open, the glyphs, a page, a key poll and a page change, a redraw, the cable
// out and in, the panel opened again and the page drawn anew, the close.
std::string RunShapePath(const ShapeTrial& t) {
    tavik_test::CFakeClock clock(1000);
    tavik::CScopedClock scopedClock(&clock);
    CEmulatedPanel panel(clock);
    sim::PanelModule module;
    sim::PinWiring wiring;
    std::string error;
    if (!sim::ModuleForSize(
            t.shape.pszSize,
            t.shape.bPlainOneRow ? sim::OneRowAddressing::Plain : sim::OneRowAddressing::Split,
            module) ||
        !sim::ParseWiring(t.shape.pszPins, wiring, error)) {
        return "the emulator knows no such module or wiring: " + error;
    }
    panel.SetModule(module);
    panel.SetWiring(wiring);
    panel.SetLowDataLinesTiedLow(true);
    panel.SetOscillatorKHz(CEmulatedPanel::kSlowestOscillatorKHz);
    panel.SetChipType(t.trial.type);
    panel.SetThreeVoltSupply(t.trial.bThreeVolt);
    panel.SetLink(t.trial.link);
    tavik::CScopedD2xxBackend backend(&panel);

    PanelConfig config;
    ParsePanelSize(t.shape.pszSize, t.shape.bPlainOneRow, config.geometry);
    ParsePanelPins(t.shape.pszPins, config.pins, error);
    CompletePanelPins(config.geometry, config.pins, error);
    config.bExplicitSetUp = true;
    CLcdPanel lcd(config);
    const PanelGeometry& g = lcd.Geometry();

    std::string failure;
    std::vector<std::string> shown;
    auto draw = [&](int nPage, bool bClear) {
        shown = PageOf(g, nPage);
        if (bClear) lcd.Clear();
        for (int r = 0; r < g.nRows; ++r) {
            lcd.Locate(0, r);
            lcd.WriteString(shown[static_cast<size_t>(r)].c_str());
        }
    };
    auto expect = [&](const char* pszWhen) {
        if (!failure.empty()) return;
        std::vector<std::string> rows;
        for (int r = 0; r < g.nRows; ++r) rows.push_back(panel.RowPicture(r));
        if (panel.ViolationCount() != 0) {
            failure = std::string(pszWhen) + ": " + panel.Violations()[0] + " (and " +
                      std::to_string(panel.ViolationCount() - 1) + " more)";
        } else if (PictureOf(shown) != panel.Picture()) {
            failure = std::string(pszWhen) + ": the panel reads\n" + panel.Picture() +
                      "\ninstead of\n" + PictureOf(shown);
        }
    };
    const BYTE glyphs[48] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00, 0x1F, 0x19,
                             0x19, 0x19, 0x19, 0x19, 0x1F, 0x00, 0x1F, 0x1D, 0x1D, 0x1D,
                             0x1D, 0x1D, 0x1F, 0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,
                             0x1F, 0x00, 0x00, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x00, 0x00,
                             0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x00};

    clock.Advance(kPluggedInMs);
    if (!lcd.Open(0)) return "the open failed";
    lcd.DefineGlyphs(0, glyphs, 48);
    draw(0, false);
    expect("the first page");
    // A press: the poll sees it, the next page is drawn at once.
    panel.PressKey(0);
    if (lcd.ReadKeys() != 0x0E) return "the key was not read";
    draw(1, true);
    expect("the page the key chose");
    panel.ReleaseKey(0);
    lcd.ReadKeys();
    draw(1, false);
    expect("its redraw");
    clock.Advance(100);
    lcd.ReadKeys();
    draw(2, true);
    expect("the next page");

    panel.Unplug();
    lcd.ReadKeys();
    if (!lcd.IsLost()) return "the unplugged panel was not given up";
    panel.Replug();
    clock.Advance(kPluggedInMs);
    if (!lcd.Open(0)) return "the open after the replug failed";
    lcd.DefineGlyphs(0, glyphs, 48);
    draw(2, false);
    expect("the page drawn again after the replug");
    lcd.ReadKeys();
    draw(3, true);
    expect("a page change after the replug");
    lcd.Close();
    expect("the close");
    return failure;
}

class ShapePacingPropertyTest : public ::testing::TestWithParam<sim::ChipType> {};

TEST_P(ShapePacingPropertyTest, EverySizeOnEveryWiringGetsThePathRightOnEveryLink) {
    const std::vector<Shape> shapes = AllShapes();
    uint64_t nLinksPerRange = 2;
    if (const char* pszSeeds = std::getenv("TAVIK_PACING_SEEDS"))
        nLinksPerRange = std::max<uint64_t>(1, std::strtoull(pszSeeds, nullptr, 10));
    uint64_t qwFirst = 1;
    uint64_t qwLast =
        shapes.size() * std::size(kPinClockFactors) * std::size(kRanges) * nLinksPerRange;
    ChosenSeeds(qwFirst, qwLast);
    int nFailures = 0;
    for (uint64_t qwSeed = qwFirst; qwSeed <= qwLast && nFailures < 3; ++qwSeed) {
        const ShapeTrial trial = ShapeTrialFor(qwSeed, GetParam(), shapes);
        const std::string failure = RunShapePath(trial);
        if (!failure.empty()) {
            ++nFailures;
            ADD_FAILURE() << trial.Name() << ": " << failure
                          << "\nreplay with TAVIK_PACING_SEED=" << qwSeed;
        }
    }
}

std::string ChipName(const ::testing::TestParamInfo<sim::ChipType>& chip) {
    std::string name = sim::ChipTypeName(chip.param);
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
}

INSTANTIATE_TEST_SUITE_P(Chips, ShapePacingPropertyTest, ::testing::ValuesIn(sim::kAllChipTypes),
                         ChipName);

INSTANTIATE_TEST_SUITE_P(Chips, PacingPropertyTest, ::testing::ValuesIn(sim::kAllChipTypes),
                         ChipName);

}  // namespace
