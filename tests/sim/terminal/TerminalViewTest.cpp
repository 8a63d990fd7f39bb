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
