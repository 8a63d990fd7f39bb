// CLcdPanel on emulated modules of every size the settings take, on every
// wiring: each row reads what was written to it, the glyphs are in every
// controller, the keys read on any pins, the backlight follows its setting,
// and nothing a real module would refuse happens on the way. The module and
// its wiring are built from the same text by the emulator's own reading of it,
// so the two can disagree.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "panel/LcdPanel.h"
#include "sim/EmulatedPanel.h"
#include "tests/support/FakeClock.h"

namespace {

using sim::CEmulatedPanel;

struct Shape {
    const char* size;
    bool bPlainOneRow;
    const char* pins;
    const char* wiringName;
};

// "16x1plain_on_lcdproc"
std::string ShapeName(const Shape& s) {
    return std::string(s.size) + (s.bPlainOneRow ? "plain" : "") + "_on_" + s.wiringName;
}

void PrintTo(const Shape& s, std::ostream* os) { *os << ShapeName(s); }

const char* const kSizes[] = {"8x1",  "8x2",  "16x1", "16x2", "16x4", "20x1",
                              "20x2", "20x4", "24x2", "40x1", "40x2", "40x4"};
// Every line moved from where Tavik's own wiring has it, E2 included.
const char* const kMoved = "db4=4 db5=5 db6=6 db7=7 rs=0 e=1 e2=2 rw=3";
const struct {
    const char* pszPins;
    const char* pszName;
    bool bSecondE;
} kWirings[] = {
    {"tavik", "tavik", true},
    // LCDproc's and the FT245R board's wirings have no pin for a second E.
    {"lcdproc", "lcdproc", false},
    {"ft245r", "ft245r", false},
    {kMoved, "moved", true},
};

std::vector<Shape> AllShapes() {
    std::vector<Shape> shapes;
    for (const auto& wiring : kWirings) {
        for (const char* pszSize : kSizes) {
            if (std::string(pszSize) == "40x4" && !wiring.bSecondE) continue;
            shapes.push_back({pszSize, false, wiring.pszPins, wiring.pszName});
            if (std::string(pszSize) == "16x1")
                shapes.push_back({pszSize, true, wiring.pszPins, wiring.pszName});
        }
    }
    return shapes;
}

// The panel as the settings would give it, and the emulated module as its
// maker built it, both from the same words.
class CModuleBench {
public:
    explicit CModuleBench(const Shape& shape, bool bBacklightOn = true) {
        std::string error;
        EXPECT_TRUE(ParsePanelSize(shape.size, shape.bPlainOneRow, m_config.geometry));
        EXPECT_TRUE(ParsePanelPins(shape.pins, m_config.pins, error)) << error;
        EXPECT_TRUE(CompletePanelPins(m_config.geometry, m_config.pins, error)) << error;
        m_config.bBacklightOn = bBacklightOn;
        m_config.bExplicitSetUp = true;

        sim::PanelModule module;
        EXPECT_TRUE(sim::ModuleForSize(
            shape.size,
            shape.bPlainOneRow ? sim::OneRowAddressing::Plain : sim::OneRowAddressing::Split,
            module));
        sim::PinWiring wiring;
        EXPECT_TRUE(sim::ParseWiring(shape.pins, wiring, error)) << error;
        m_sim.SetModule(module);
        m_sim.SetWiring(wiring);
        m_sim.SetOscillatorKHz(CEmulatedPanel::kSlowestOscillatorKHz);
        // The set-up must say the line count: DB0-DB3 give the wake-up no help.
        m_sim.SetLowDataLinesTiedLow(true);
    }

    std::string FirstViolation() const {
        return m_sim.Violations().empty() ? "" : m_sim.Violations()[0];
    }

    tavik_test::CFakeClock m_clock{1000};
    tavik::CScopedClock m_scopedClock{&m_clock};
    CEmulatedPanel m_sim{m_clock};
    tavik::CScopedD2xxBackend m_backend{&m_sim};
    PanelConfig m_config;
};

// A row's own text, a different one on each row, as wide as the row.
std::string RowText(int nRow, int nColumns) {
    static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string text;
    for (int c = 0; c < nColumns; ++c) text += kChars[(c + 11 * nRow) % (sizeof kChars - 1)];
    return text;
}

class LcdPanelOnModulesTest : public ::testing::TestWithParam<Shape> {};

TEST_P(LcdPanelOnModulesTest, EveryRowReadsWhatWasWrittenToIt) {
    CModuleBench bench(GetParam());
    CEmulatedPanel& sim = bench.m_sim;
    CLcdPanel lcd(bench.m_config);
    const PanelGeometry& g = lcd.Geometry();
    ASSERT_EQ(sim.Columns(), g.nColumns);
    ASSERT_EQ(sim.Rows(), g.nRows);

    sim.PressKey(3);  // held as the panel comes
    ASSERT_TRUE(lcd.Open(0));
    EXPECT_EQ(lcd.KeysAtOpen(), 0x07);
    sim.ReleaseKey(3);
    for (int c = 0; c < sim.Controllers(); ++c) {
        SCOPED_TRACE("controller " + std::to_string(c));
        EXPECT_TRUE(sim.IsInitialised(c));
        EXPECT_TRUE(sim.IsFourBit(c));
        EXPECT_EQ(sim.IsTwoLine(c), g.bTwoLineMode);
        EXPECT_TRUE(sim.IsDisplayOn(c));
        EXPECT_TRUE(sim.IsIncrement(c));
        EXPECT_FALSE(sim.IsEntryShift(c));
    }

    const BYTE glyph[8] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00};
    ASSERT_TRUE(lcd.DefineGlyphs(1, glyph, 8));
    for (int c = 0; c < sim.Controllers(); ++c) {
        EXPECT_EQ(sim.Glyph(1, c),
                  (std::array<BYTE, 8>{0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00}))
            << "controller " << c;
    }

    // Each row in one go, from its first cell to its last, a glyph at its end.
    for (int r = 0; r < g.nRows; ++r) {
        const std::string text = RowText(r, g.nColumns - 1);
        ASSERT_TRUE(lcd.Locate(0, r));
        ASSERT_TRUE(lcd.WriteString(text.c_str()));
        ASSERT_TRUE(lcd.WriteData(1));
    }
    for (int r = 0; r < g.nRows; ++r) {
        EXPECT_EQ(sim.RowPicture(r), RowText(r, g.nColumns - 1) + "{1}") << "row " << r << " of\n"
                                                                         << sim.Picture();
    }

    // A field in the middle of the last row, over what was there.
    const int nLast = g.nRows - 1;
    const int nCol = g.nColumns / 2 - 1;
    ASSERT_TRUE(lcd.Locate(nCol, nLast));
    ASSERT_TRUE(lcd.WriteString("--"));
    std::string expected = RowText(nLast, g.nColumns - 1) + "{1}";
    expected.replace(static_cast<size_t>(nCol), std::min<size_t>(2, expected.size() - nCol),
                     std::string("--").substr(0, expected.size() - nCol));
    EXPECT_EQ(sim.RowPicture(nLast).substr(0, expected.size()), expected) << sim.Picture();

    sim.PressKey(1);
    EXPECT_EQ(lcd.ReadKeys(), 0x0D);
    sim.ReleaseKey(1);

    ASSERT_TRUE(lcd.Clear());
    for (int r = 0; r < g.nRows; ++r) {
        EXPECT_EQ(sim.RowPicture(r), std::string(static_cast<size_t>(g.nColumns), ' '))
            << "row " << r;
    }
    ASSERT_TRUE(lcd.WriteString("ok"));
    EXPECT_EQ(sim.RowPicture(0).substr(0, 2), "ok");
    EXPECT_TRUE(sim.IsBacklightOn());
    lcd.Close();
    EXPECT_EQ(sim.BitMode(), 0);
    EXPECT_TRUE(sim.Violations().empty()) << "first: " << bench.FirstViolation();
}

INSTANTIATE_TEST_SUITE_P(Shapes, LcdPanelOnModulesTest, ::testing::ValuesIn(AllShapes()),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                             return ShapeName(shape.param);
                         });

// The backlight's pin follows the setting, lit high or lit low.
TEST(LcdPanelOnModulesBacklightTest, FollowsTheSettingWithItsPolarity) {
    for (const char* pszPins : {"lcdproc", "db4=0 db5=1 db6=2 db7=3 rs=4 e=5 backlight=!7",
                                "db4=0 db5=1 db6=2 db7=3 rs=4 e=5 backlight=7"}) {
        for (bool bOn : {true, false}) {
            SCOPED_TRACE(std::string(pszPins) + (bOn ? ", on" : ", off"));
            CModuleBench bench({"16x2", false, pszPins, ""}, bOn);
            CLcdPanel lcd(bench.m_config);
            ASSERT_TRUE(lcd.Open(0));
            EXPECT_EQ(bench.m_sim.IsBacklightOn(), bOn);
            ASSERT_TRUE(lcd.WriteString("lit?"));
            lcd.ReadKeys();
            EXPECT_EQ(bench.m_sim.IsBacklightOn(), bOn);
            EXPECT_EQ(bench.m_sim.RowPicture(0), "lit?            ");
            EXPECT_TRUE(bench.m_sim.Violations().empty()) << bench.FirstViolation();
        }
    }
}

// On a module whose DB0-DB3 are tied low, the wake-up's last nibble is a
// one-line function set: Tavik's own panel, which sends no function set, would
// leave row 1 dark there; a panel the settings describe says two lines.
TEST(LcdPanelOnModulesSetUpTest, TheFunctionSetLightsRowOneWhereTheLowLinesAreTiedLow) {
    for (bool bExplicit : {false, true}) {
        SCOPED_TRACE(bExplicit ? "with the set-up" : "without");
        CModuleBench bench({"16x2", false, "tavik", "tavik"});
        bench.m_config.bExplicitSetUp = bExplicit;
        CLcdPanel lcd(bench.m_config);
        ASSERT_TRUE(lcd.Open(0));
        ASSERT_TRUE(lcd.Locate(0, 1));
        ASSERT_TRUE(lcd.WriteString("row one"));
        EXPECT_EQ(bench.m_sim.IsTwoLine(), bExplicit);
        EXPECT_EQ(bench.m_sim.RowPicture(1), bExplicit ? "row one         " : std::string(16, ' '));
    }
}

}  // namespace
