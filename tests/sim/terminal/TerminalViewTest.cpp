// tavik-sim's terminal picture and keyboard, on the emulated panel driven by
// the real panel driver: bar glyphs drawn from their pixels, each state drawn
// once, rows redrawn in place only when they change, and typed keys held long
// enough for the key poll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/LcdPanel.h"
#include "sim/EmulatedPanel.h"
#include "sim/terminal/KeyPresses.h"
#include "sim/terminal/TerminalView.h"
#include "tests/sim/ModuleBench.h"
#include "tests/support/FakeClock.h"
#include "win32/Clock.h"

namespace {

using sim::CKeyPresses;
using sim::CTerminalView;
using sim::GlyphLook;
using sim::LookOfGlyph;

// ----------------------------------------------------------- glyphs by pixels

struct GlyphCase {
    std::array<BYTE, 8> rows;
    int nEighths;
    bool bFramed;
    const char* what;
    bool bRising = false;
};

const GlyphCase kGlyphs[] = {
    // The bar glyphs: a frame on rows 0 and 6, n of 5 columns filled between.
    {{0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00}, 0, true, "empty bar cell"},
    {{0x1F, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F, 0x00}, 2, true, "1 of 5 columns"},
    {{0x1F, 0x18, 0x18, 0x18, 0x18, 0x18, 0x1F, 0x00}, 3, true, "2 of 5"},
    {{0x1F, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1F, 0x00}, 5, true, "3 of 5"},
    {{0x1F, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1F, 0x00}, 6, true, "4 of 5"},
    {{0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x00}, 8, true, "full"},
    {{0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x00, 0x00}, 8, false, "a block without a frame"},
    {{0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, false, "a stray pixel is no bar"},
    {{0x1F, 0x01, 0x01, 0x01, 0x00, 0x00, 0x1F, 0x00}, 2, true, "a column lit in most rows"},
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, false, "blank CGRAM"},
    // A vertical bar's cells: lit from the bottom row up, dark above.
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}, 1, false, "the bottom row", true},
    {{0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}, 5, false, "five rows up", true},
    {{0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}, 8, false, "the whole cell", true},
    {{0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F}, 0, true, "a frame with row 7 lit"},
};

TEST(GlyphLookTest, ReadsTheBarFromThePixels) {
    for (const GlyphCase& c : kGlyphs) {
        const GlyphLook look = LookOfGlyph(c.rows);
        EXPECT_EQ(look.nEighths, c.nEighths) << c.what;
        EXPECT_EQ(look.bFramed, c.bFramed) << c.what;
        EXPECT_EQ(look.bRising, c.bRising) << c.what;
    }
}

TEST(GlyphLookTest, LowerBlocksGrowFromTheBottom) {
    EXPECT_STREQ(sim::LowerBlock(0), " ");
    EXPECT_STREQ(sim::LowerBlock(1), "\u2581");
    EXPECT_STREQ(sim::LowerBlock(8), "\u2588");
    EXPECT_STREQ(sim::LowerBlock(9), "\u2588");
}

TEST(GlyphLookTest, EighthBlocksGrowFromTheLeft) {
    EXPECT_STREQ(sim::EighthBlock(0), " ");
    EXPECT_STREQ(sim::EighthBlock(4), "\u258C");  // left half
    EXPECT_STREQ(sim::EighthBlock(8), "\u2588");  // full
    EXPECT_STREQ(sim::EighthBlock(9), "\u2588");
    EXPECT_STREQ(sim::EighthBlock(-1), " ");
}

// ----------------------------------------------------------- a panel to draw on

class TerminalViewTest : public ::testing::Test {
protected:
    TerminalViewTest() { EXPECT_TRUE(m_lcd.Open(0)); }
    ~TerminalViewTest() override { m_lcd.Close(); }

    CTerminalView MakeView(CTerminalView::Style style) {
        return CTerminalView(m_panel, style, [this](const std::string& s) { m_out.push_back(s); });
    }

    void Write(int nCol, int nRow, const char* psz) {
        m_lcd.Locate(nCol, nRow);
        m_lcd.WriteString(psz);
    }

    void DefineGlyph(int n, BYTE nBody, BYTE nFrame = 0x1F) {
        const BYTE rows[8] = {nFrame, nBody, nBody, nBody, nBody, nBody, nFrame, 0};
        m_lcd.DefineGlyphs(n, rows, 8);
    }

    tavik_test::CFakeClock m_clock;
    tavik::CScopedClock m_scopedClock{&m_clock};
    sim::CEmulatedPanel m_panel{m_clock};
    tavik::CScopedD2xxBackend m_backend{&m_panel};
    CLcdPanel m_lcd;
    std::vector<std::string> m_out;
};

TEST_F(TerminalViewTest, PlainPrintsEachNewStateOnceAsTwoLines) {
    CTerminalView view = MakeView(CTerminalView::Style::Plain);
    Write(0, 0, "= Quillomarve =");
    Write(0, 1, "Press any key !");
    EXPECT_TRUE(view.Refresh());
    EXPECT_FALSE(view.Refresh());    // nothing new
    Write(0, 0, "= Quillomarve =");  // the same text again
    EXPECT_FALSE(view.Refresh());
    Write(0, 1, "X");
    EXPECT_TRUE(view.Refresh());
    ASSERT_EQ(m_out.size(), 2u);
    EXPECT_EQ(m_out[0], "= Quillomarve = \nPress any key ! \n");
    EXPECT_EQ(m_out[1], "= Quillomarve = \nXress any key ! \n");
}

TEST_F(TerminalViewTest, AnsiDrawsTheFrameOnceThenOnlyTheRowThatChanged) {
    CTerminalView view = MakeView(CTerminalView::Style::Ansi);
    Write(0, 0, "CPU: 50%");
    Write(0, 1, "MEM:512M");
    ASSERT_TRUE(view.Refresh());
    ASSERT_EQ(m_out.size(), 1u);
    const std::string& first = m_out[0];
    EXPECT_NE(first.find("\u250C"), std::string::npos) << "top of the frame";
    EXPECT_NE(first.find("\u2502CPU: 50%        \u2502"), std::string::npos);
    EXPECT_NE(first.find("\u2502MEM:512M        \u2502"), std::string::npos);
    EXPECT_NE(first.find("\u2518"), std::string::npos) << "bottom of the frame";

    Write(4, 1, "768");
    ASSERT_TRUE(view.Refresh());
    ASSERT_EQ(m_out.size(), 2u);
    // Row 1 sits three lines above the cursor: up, draw the row, down again.
    EXPECT_EQ(m_out[1], "\x1b[3A\r\x1b[1CMEM:768M        \x1b[3B\r");
    EXPECT_FALSE(view.Refresh());

    view.Finish();
    EXPECT_EQ(m_out.back(), "\x1b[0m\x1b[?25h");  // the cursor is shown again
    EXPECT_FALSE(view.Refresh());                 // nothing after the end
}

TEST_F(TerminalViewTest, BarCellsAreDrawnFromTheGlyphsPixelsNotTheirCodes) {
    CTerminalView view = MakeView(CTerminalView::Style::Ansi);
    DefineGlyph(3, 0x1F);  // code 3 made a full cell
    DefineGlyph(5, 0x00);  // code 5 made an empty one
    m_lcd.Locate(0, 0);
    m_lcd.WriteData(3);
    m_lcd.WriteData(5);
    m_lcd.WriteData(11);  // 11 & 7 = 3
    EXPECT_EQ(view.RowText(0), "\x1b[100m\u2588 \u2588\x1b[49m             ");

    // The pixels change, the codes do not: the picture follows the pixels.
    ASSERT_TRUE(view.Refresh());
    DefineGlyph(3, 0x18);
    EXPECT_TRUE(view.Refresh());
    EXPECT_EQ(view.RowText(0), "\x1b[100m\u258D \u258D\x1b[49m             ");
}

TEST_F(TerminalViewTest, UnframedGlyphsHaveNoTrackAndTheRomsOwnCharactersShow) {
    CTerminalView view = MakeView(CTerminalView::Style::Ansi);
    DefineGlyph(1, 0x1F, 0x00);
    m_lcd.Locate(0, 0);
    m_lcd.WriteData(1);
    for (BYTE nCode : {BYTE{0x5C}, BYTE{0x7E}, BYTE{0xB1}, BYTE{0x80}, BYTE{0xF0}}) {
        m_lcd.WriteData(nCode);
    }
    // Yen, an arrow, half-width katakana A, a blank and an unknown cell.
    EXPECT_EQ(view.RowText(0), "\u2588\u00A5\u2192\uFF71 .          ");
}

TEST_F(TerminalViewTest, ADarkDisplayShowsBlankCells) {
    CTerminalView view = MakeView(CTerminalView::Style::Ansi);
    Write(0, 0, "CPU: 50%");
    m_lcd.Command(LCD_DISPLAY_CONTROL, 0);  // display off
    EXPECT_EQ(view.RowText(0), std::string(16, ' '));
}

// ----------------------------------------------------------- any module

std::string Framed(const std::vector<std::string>& rows, const std::string& help) {
    std::string line;
    for (size_t i = 0; i < rows[0].size(); ++i) line += "\u2500";
    std::string s = "\x1b[?25l\u250C" + line + "\u2510\r\n";
    for (const std::string& row : rows) s += "\u2502" + row + "\u2502\r\n";
    return s + "\u2514" + line + "\u2518\r\n" + help + "\r\n";
}

// Each size drawn whole, framed as wide as its rows; a row redrawn in place
// from as many lines up as it is; the same rows as plain lines.
TEST(TerminalViewSizesTest, EverySizeIsDrawnWithAllItsRows) {
    const std::string help = " keys 1-4 press the panel's keys, u pulls the cable, q quits";
    const struct {
        const char* size;
        std::vector<std::string> rows;
        int nLines;
        int nColumns;
    } cases[] = {
        {"8x1", {"CPU: 50%"}, 4, 60},
        {"16x1", {"CPU: 50% MEM:2G "}, 4, 60},
        {"20x4",
         {"CPU: 50%  MEM: 2.0G ", "DISK:  150KB/s      ", "NET:  1.2MB/s  up   ",
          "12:34  load 0.52    "},
         7,
         60},
        {"40x2", {std::string(20, 'a') + std::string(20, 'b'), std::string(40, 'c')}, 5, 60},
        {"40x4", {"row 0 on E", "row 1 on E", "row 2 on E2", "row 3 on E2"}, 7, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        sim::PanelModule module;
        ASSERT_TRUE(sim::ModuleForSize(c.size, sim::OneRowAddressing::Split, module));
        sim_test::CModuleBench b(module);
        std::vector<std::string> rows;
        for (int n = 0; n < module.Controllers(); ++n)
            b.Ready(n, module.nRows > 1 || module.nSplitColumn ? 0x28 : 0x20);
        for (int r = 0; r < module.nRows; ++r) {
            std::string text = c.rows[static_cast<size_t>(r)];
            text.resize(static_cast<size_t>(module.nColumns), ' ');
            rows.push_back(text);
            for (int col = 0; col < module.nColumns; ++col) {
                const int n = module.ControllerOf(r);
                b.SendByte(static_cast<BYTE>(0x80 | module.AddressOf(col, r)), false, n);
                b.SendByte(static_cast<BYTE>(text[static_cast<size_t>(col)]), true, n);
            }
        }
        std::vector<std::string> out;
        CTerminalView ansi(b.panel, CTerminalView::Style::Ansi,
                           [&](const std::string& text) { out.push_back(text); });
        EXPECT_EQ(c.nLines, ansi.Lines());
        EXPECT_EQ(c.nColumns, ansi.Columns());
        ASSERT_TRUE(ansi.Refresh());
        EXPECT_EQ(Framed(rows, help), out.back());

        // The last row changed: up from the line below the picture, past the
        // help line and the frame's bottom, to it.
        const int nLast = module.nRows - 1;
        const int n = module.ControllerOf(nLast);
        b.SendByte(static_cast<BYTE>(0x80 | module.AddressOf(0, nLast)), false, n);
        b.SendByte('#', true, n);
        rows.back()[0] = '#';
        ASSERT_TRUE(ansi.Refresh());
        EXPECT_EQ("\x1b[3A\r\x1b[1C" + rows.back() + "\x1b[3B\r", out.back());

        CTerminalView plain(b.panel, CTerminalView::Style::Plain,
                            [&](const std::string& text) { out.push_back(text); });
        ASSERT_TRUE(plain.Refresh());
        std::string lines;
        for (const std::string& row : rows) lines += row + "\n";
        EXPECT_EQ(lines, out.back());
    }
}

// A 40x4's rows 2 and 3 show the second controller's glyphs.
TEST(TerminalViewSizesTest, GlyphsAreThoseOfTheRowsOwnController) {
    sim::PanelModule module;
    ASSERT_TRUE(sim::ModuleForSize("40x4", sim::OneRowAddressing::Split, module));
    sim_test::CModuleBench b(module);
    for (int n = 0; n < 2; ++n) {
        b.Ready(n, 0x28);
        b.SendByte(0x40, false, n);  // glyph 0: full on the first, empty on the second
        for (int i = 0; i < 8; ++i) b.SendByte(n == 0 ? 0x1F : 0x00, true, n);
        b.SendByte(0x80, false, n);
        b.SendByte(0x00, true, n);
    }
    CTerminalView view(b.panel, CTerminalView::Style::Ansi, [](const std::string&) {});
    EXPECT_EQ("\u2588" + std::string(39, ' '), view.RowText(0));
    EXPECT_EQ(std::string(40, ' '), view.RowText(2));
}

// With its backlight out the panel still reads, dimmed; no backlight pin, no dimming.
TEST(TerminalViewSizesTest, AnUnlitBacklightDimsTheRows) {
    sim::PinWiring lcdproc;
    std::string error;
    ASSERT_TRUE(sim::ParseWiring("lcdproc", lcdproc, error));
    sim_test::CModuleBench b(sim::PanelModule(), lcdproc);
    b.Ready(0, 0x28);
    b.SendText("dark");
    CTerminalView view(b.panel, CTerminalView::Style::Ansi, [](const std::string&) {});
    EXPECT_EQ("\x1b[2mdark            \x1b[22m", view.RowText(0));
    b.nSteady = lcdproc.nBacklight;
    b.Send({b.nSteady});
    EXPECT_EQ("dark            ", view.RowText(0));
}

// ----------------------------------------------------------- keys

class KeyPressesTest : public TerminalViewTest {
protected:
    // The four key lines as the program reads them: a held key reads as 0.
    int Keys() { return m_lcd.ReadKeys(); }
    CKeyPresses m_keys{m_panel};
};

TEST_F(KeyPressesTest, KeyIsHeldForTheHoldTimeThenReleased) {
    EXPECT_EQ(m_keys.OnInput('1', 1000), CKeyPresses::Action::Press);
    EXPECT_EQ(Keys(), 0x0E);
    EXPECT_EQ(m_keys.Advance(1100), 150);  // still held: 150 ms to go
    EXPECT_EQ(Keys(), 0x0E);
    EXPECT_EQ(m_keys.Advance(1250), -1);  // released, nothing left to do
    EXPECT_EQ(Keys(), 0x0F);
}

TEST_F(KeyPressesTest, EachKeyPressesItsOwnLine) {
    const struct {
        char c;
        int nKeys;
    } cases[] = {{'1', 0x0E}, {'2', 0x0D}, {'3', 0x0B}, {'4', 0x07}};
    DWORD dwNow = 0;
    for (const auto& c : cases) {
        m_keys.OnInput(c.c, dwNow);
        EXPECT_EQ(Keys(), c.nKeys) << c.c;
        dwNow += CKeyPresses::kHoldMs;
        m_keys.Advance(dwNow);
        EXPECT_EQ(Keys(), 0x0F) << c.c;
    }
}

TEST_F(KeyPressesTest, KeyTypedAgainWhileHeldIsPressedAgainAfterAGap) {
    m_keys.OnInput('2', 0);
    m_keys.OnInput('2', 50);
    EXPECT_EQ(m_keys.Advance(250), 150);  // released for the gap
    EXPECT_EQ(Keys(), 0x0F);
    EXPECT_EQ(m_keys.Advance(400), 250);  // pressed again
    EXPECT_EQ(Keys(), 0x0D);
    EXPECT_EQ(m_keys.Advance(650), -1);
    EXPECT_EQ(Keys(), 0x0F);
}

TEST_F(KeyPressesTest, PressesTypedAheadAreBoundedPerKey) {
    // A key held down in the terminal repeats some 30 times a second; a paste
    // or a stuck key sends far more. Only a few presses wait their turn.
    DWORD dwNow = 0;
    m_keys.OnInput('1', dwNow);
    for (int i = 0; i < 100000; ++i) m_keys.OnInput('1', dwNow);
    m_keys.OnInput('2', dwNow);  // another key keeps its own turn
    int nPresses1 = 1, nPresses2 = 1;
    int nWas = Keys();
    for (int nWait; (nWait = m_keys.Advance(dwNow)) >= 0; dwNow += static_cast<DWORD>(nWait)) {
        const int nNow = Keys();
        if ((nWas & 1) && !(nNow & 1)) ++nPresses1;
        if ((nWas & 2) && !(nNow & 2)) ++nPresses2;
        nWas = nNow;
        ASSERT_LT(dwNow, 100000u) << "the presses never end";
    }
    EXPECT_EQ(nPresses1, 1 + CKeyPresses::kMaxQueued);
    EXPECT_EQ(nPresses2, 1);
    EXPECT_EQ(Keys(), 0x0F);
}

TEST_F(KeyPressesTest, HoldRunsAcrossTheClocksWrap) {
    m_keys.OnInput('1', 0xFFFFFFF0u);
    EXPECT_EQ(m_keys.Advance(0xFFFFFFFFu), 250 - 15);
    EXPECT_EQ(Keys(), 0x0E);
    EXPECT_EQ(m_keys.Advance(0x000000E9u), 1);  // 249 ms after the press, past the wrap
    EXPECT_EQ(Keys(), 0x0E);
    EXPECT_EQ(m_keys.Advance(0x000000EAu), -1);  // 250 ms
    EXPECT_EQ(Keys(), 0x0F);
}

TEST_F(KeyPressesTest, QuitTheCableAndOtherCharacters) {
    EXPECT_EQ(m_keys.OnInput('q', 0), CKeyPresses::Action::Quit);
    EXPECT_EQ(m_keys.OnInput('Q', 0), CKeyPresses::Action::Quit);
    EXPECT_EQ(m_keys.OnInput('u', 0), CKeyPresses::Action::Cable);
    EXPECT_EQ(m_keys.OnInput('U', 0), CKeyPresses::Action::Cable);
    for (char c : {'0', '5', 'x', '\n', ' '}) {
        EXPECT_EQ(m_keys.OnInput(c, 0), CKeyPresses::Action::None) << int(c);
    }
    EXPECT_EQ(Keys(), 0x0F);
    EXPECT_EQ(m_keys.Advance(0), -1);
}

}  // namespace
