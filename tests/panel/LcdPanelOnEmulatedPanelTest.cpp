// CLcdPanel driving the emulated panel: what the driver writes must be what a
// person would see on the display, with no protocol violation on the way.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "panel/LcdPanel.h"
#include "sim/EmulatedPanel.h"
#include "tests/panel/PanelProbe.h"

namespace {

using paneltest::CPanelProbe;
using paneltest::CScopedClock;
using paneltest::CSleepLogClock;
using sim::D2xxCall;

const std::string kBlankRow(16, ' ');

// Six glyphs of a bar graph: a frame with n of 5 columns filled.
std::vector<BYTE> BarGlyphRows() {
    std::vector<BYTE> rows;
    for (int n = 0; n < 6; ++n) {
        BYTE fill = static_cast<BYTE>((0x1F << (5 - n)) & 0x1F);
        rows.insert(rows.end(),
                    {0x1F, static_cast<BYTE>(fill | 0x11), static_cast<BYTE>(fill | 0x11),
                     static_cast<BYTE>(fill | 0x11), static_cast<BYTE>(fill | 0x11),
                     static_cast<BYTE>(fill | 0x11), 0x1F, 0x00});
    }
    return rows;
}

std::array<BYTE, 8> GlyphFrom(const std::vector<BYTE>& rows, int n) {
    std::array<BYTE, 8> glyph{};
    for (int i = 0; i < 8; ++i) glyph[i] = rows[n * 8 + i];
    return glyph;
}

class PanelOnEmulatedPanelTest : public ::testing::Test {
protected:
    void ExpectNoViolation() {
        EXPECT_TRUE(m_sim.Violations().empty())
            << "first: " << (m_sim.Violations().empty() ? "" : m_sim.Violations()[0]);
    }

    sim::CEmulatedPanel m_sim;
    tavik::CScopedD2xxBackend m_backend{&m_sim};
    CSleepLogClock m_clock{1000, [this] { return m_sim.Calls().size(); }};
    CScopedClock m_scopedClock{&m_clock};
    CPanelProbe m_panel;
};

TEST_F(PanelOnEmulatedPanelTest, OpenLeavesThePanelInitialisedAndEmpty) {
    ASSERT_TRUE(m_panel.Open(0));

    EXPECT_TRUE(m_sim.IsInitialised());
    EXPECT_TRUE(m_sim.IsFourBit());
    EXPECT_TRUE(m_sim.IsTwoLine());  // row 1 would stay dark otherwise
    EXPECT_TRUE(m_sim.IsDisplayOn());
    EXPECT_FALSE(m_sim.IsCursorOn());
    EXPECT_FALSE(m_sim.IsBlinkOn());
    EXPECT_EQ(m_sim.RowPicture(0), kBlankRow) << m_sim.Picture();
    EXPECT_EQ(m_sim.RowPicture(1), kBlankRow) << m_sim.Picture();
    EXPECT_EQ(m_sim.AddressCounter(), 0);
    ExpectNoViolation();

    EXPECT_TRUE(m_sim.IsOpen());
    EXPECT_EQ(m_sim.BitMode(), 1);
    EXPECT_EQ(m_sim.OutputMask(), 0xFF);
    EXPECT_EQ(m_sim.BaudRate(), 38400u);
    // The settling byte went out on the serial line, before bit-bang mode.
    EXPECT_EQ(m_sim.SerialOut(), std::vector<BYTE>{0x00});
    EXPECT_EQ(m_clock.m_nSleeps, 3);
    EXPECT_EQ(m_clock.m_dwSlept, 215u);
}

TEST_F(PanelOnEmulatedPanelTest, TextLandsWhereItWasPlaced) {
    ASSERT_TRUE(m_panel.Open(0));
    EXPECT_TRUE(m_panel.Locate(0, 0));
    EXPECT_TRUE(m_panel.WriteString("CPU: 50%"));
    EXPECT_TRUE(m_panel.Locate(3, 1));
    EXPECT_TRUE(m_panel.WriteString("Hello"));
    EXPECT_TRUE(m_panel.Locate(15, 1));
    EXPECT_TRUE(m_panel.WriteData('!'));

    EXPECT_EQ(m_sim.RowPicture(0), "CPU: 50%        ") << m_sim.Picture();
    EXPECT_EQ(m_sim.RowPicture(1), "   Hello       !") << m_sim.Picture();
    ExpectNoViolation();

    EXPECT_TRUE(m_panel.Clear());
    EXPECT_EQ(m_sim.RowPicture(0), kBlankRow) << m_sim.Picture();
    EXPECT_EQ(m_sim.RowPicture(1), kBlankRow) << m_sim.Picture();
    EXPECT_EQ(m_sim.AddressCounter(), 0);
}

TEST_F(PanelOnEmulatedPanelTest, GlyphBlockLandsInGlyphMemoryAndShowsOnTheDisplay) {
    ASSERT_TRUE(m_panel.Open(0));
    const std::vector<BYTE> rows = BarGlyphRows();
    ASSERT_TRUE(m_panel.DefineGlyphs(0, rows.data(), static_cast<int>(rows.size())));
    for (int n = 0; n < 6; ++n) EXPECT_EQ(m_sim.Glyph(n), GlyphFrom(rows, n)) << "glyph " << n;

    // Text after the block needs an address in display memory again.
    ASSERT_TRUE(m_panel.Locate(0, 0));
    ASSERT_TRUE(m_panel.WriteString("CPU: 50%"));
    for (BYTE code : {5, 5, 5, 2, 0, 0, 0}) ASSERT_TRUE(m_panel.WriteData(code));
    EXPECT_EQ(m_sim.RowPicture(0), "CPU: 50%{5}{5}{5}{2}{0}{0}{0} ") << m_sim.Picture();
    EXPECT_EQ(m_sim.RowPicture(1), kBlankRow) << m_sim.Picture();
    ExpectNoViolation();
}

TEST_F(PanelOnEmulatedPanelTest, GlyphBlockStartsAtTheGlyphAsked) {
    ASSERT_TRUE(m_panel.Open(0));
    const std::vector<BYTE> rows = BarGlyphRows();
    ASSERT_TRUE(m_panel.DefineGlyphs(0, rows.data(), 8));
    ASSERT_TRUE(m_panel.DefineGlyphs(3, rows.data() + 40, 8));
    EXPECT_EQ(m_sim.Glyph(0), GlyphFrom(rows, 0));
    EXPECT_EQ(m_sim.Glyph(3), GlyphFrom(rows, 5));
}

TEST_F(PanelOnEmulatedPanelTest, WriteFailingMidStringLeavesTheRestUnsent) {
    ASSERT_TRUE(m_panel.Open(0));
    ASSERT_TRUE(m_panel.Locate(0, 1));
    m_sim.ClearCalls();
    m_sim.FailFrom(D2xxCall::Write, FT_IO_ERROR, 3);

    EXPECT_FALSE(m_panel.WriteString("Hello"));

    EXPECT_EQ(m_sim.RowPicture(1), "Hel             ") << m_sim.Picture();
    ASSERT_EQ(m_sim.Calls().size(), 4u);  // three characters and the failing fourth
    EXPECT_EQ(m_sim.Calls().back().status, FT_IO_ERROR);
    ExpectNoViolation();
}

TEST_F(PanelOnEmulatedPanelTest, WriteFailingMidGlyphBlockLeavesTheRestUnsent) {
    ASSERT_TRUE(m_panel.Open(0));
    const std::array<BYTE, 8> glyph1Before = m_sim.Glyph(1);
    const std::vector<BYTE> rows = BarGlyphRows();
    m_sim.ClearCalls();
    // The address and ten rows go through: glyph 0 and two rows of glyph 1.
    m_sim.FailFrom(D2xxCall::Write, FT_IO_ERROR, 11);

    EXPECT_FALSE(m_panel.DefineGlyphs(0, rows.data(), static_cast<int>(rows.size())));

    EXPECT_EQ(m_sim.Glyph(0), GlyphFrom(rows, 0));
    std::array<BYTE, 8> glyph1Expected = glyph1Before;
    glyph1Expected[0] = rows[8];
    glyph1Expected[1] = rows[9];
    EXPECT_EQ(m_sim.Glyph(1), glyph1Expected);
    ASSERT_EQ(m_sim.Calls().size(), 12u);
    EXPECT_EQ(m_sim.Calls().back().status, FT_IO_ERROR);
}

TEST_F(PanelOnEmulatedPanelTest, OpenThatFailsGivesTheDeviceBack) {
    struct Case {
        const char* what;
        D2xxCall call;
        int nAfter;
        FT_STATUS status;
    };
    const Case cases[] = {
        {"no device", D2xxCall::Open, 0, FT_DEVICE_NOT_FOUND},
        {"the change to bit-bang mode", D2xxCall::SetBitMode, 0, FT_IO_ERROR},
        {"a wake-up nibble", D2xxCall::Write, 2, FT_IO_ERROR},
        {"the clear", D2xxCall::Write, 6, FT_IO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CEmulatedPanel sim;
        tavik::CScopedD2xxBackend backend(&sim);
        sim.FailFrom(c.call, c.status, c.nAfter);
        {
            CPanelProbe panel;
            EXPECT_FALSE(panel.Open(0));
            EXPECT_FALSE(panel.Opened());
            EXPECT_FALSE(sim.IsOpen());
            EXPECT_EQ(sim.BitMode(), 0);
            size_t nCalls = sim.Calls().size();

            // Plugged in later, the same panel opens.
            sim.Replug();
            EXPECT_TRUE(panel.Open(0));
            EXPECT_TRUE(sim.IsFourBit());
            EXPECT_TRUE(sim.IsTwoLine());
            EXPECT_TRUE(sim.IsDisplayOn());
            panel.Close();
            EXPECT_GT(sim.Calls().size(), nCalls);
        }
    }
}

TEST_F(PanelOnEmulatedPanelTest, CloseLeavesBitBangModeAndAReopenStartsAfresh) {
    ASSERT_TRUE(m_panel.Open(0));
    ASSERT_TRUE(m_panel.WriteString("old"));
    m_panel.Close();
    EXPECT_FALSE(m_sim.IsOpen());
    EXPECT_EQ(m_sim.BitMode(), 0);

    // The controller is still in 4-bit mode from before; the wake-up copes.
    ASSERT_TRUE(m_panel.Open(0));
    EXPECT_TRUE(m_sim.IsFourBit());
    EXPECT_TRUE(m_sim.IsTwoLine());
    EXPECT_TRUE(m_sim.IsDisplayOn());
    EXPECT_EQ(m_sim.RowPicture(0), kBlankRow) << m_sim.Picture();
    ASSERT_TRUE(m_panel.WriteString("new"));
    EXPECT_EQ(m_sim.RowPicture(0), "new             ") << m_sim.Picture();
    ExpectNoViolation();

    // A second Open on the open panel reaches nothing.
    m_sim.ClearCalls();
    EXPECT_FALSE(m_panel.Open(0));
    EXPECT_TRUE(m_sim.Calls().empty());
}

TEST_F(PanelOnEmulatedPanelTest, ReadKeysGivesTheHeldKeysAndLeavesTheDisplayAlone) {
    ASSERT_TRUE(m_panel.Open(0));
    ASSERT_TRUE(m_panel.WriteString("Keys"));
    struct Case {
        std::vector<int> held;
        int nKeys;
    };
    // A held key pulls its line low.
    const Case cases[] = {
        {{}, 0x0F}, {{0}, 0x0E}, {{0, 1}, 0x0C}, {{3}, 0x07}, {{0, 1, 2, 3}, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.held));
        m_sim.ReleaseAllKeys();
        for (int nLine : c.held) m_sim.PressKey(nLine);

        EXPECT_EQ(m_panel.ReadKeys(), c.nKeys);

        EXPECT_EQ(m_sim.OutputMask(), 0xFF);  // the data pins drive the panel again
        EXPECT_EQ(m_sim.BitMode(), 1);
    }
    m_sim.ReleaseAllKeys();
    EXPECT_EQ(m_sim.RowPicture(0), "Keys            ") << m_sim.Picture();
    // Writing still works after the reads.
    ASSERT_TRUE(m_panel.WriteString("!"));
    EXPECT_EQ(m_sim.RowPicture(0), "Keys!           ") << m_sim.Picture();
    ExpectNoViolation();
}

TEST_F(PanelOnEmulatedPanelTest, UnpluggedPanelReadsAsNoKeyAndDrawsNothing) {
    {
        CPanelProbe panel;
        ASSERT_TRUE(panel.Open(0));
        ASSERT_TRUE(panel.WriteString("kept"));
        m_sim.PressKey(0);
        m_sim.Unplug();

        EXPECT_EQ(panel.ReadKeys(), -1);
        EXPECT_FALSE(panel.WriteString("lost"));
        EXPECT_FALSE(panel.Clear());
        // Neither the text nor the clear reached the display.
        EXPECT_EQ(m_sim.RowPicture(0), "kept            ") << m_sim.Picture();

        m_sim.ClearCalls();
        panel.Close();
        EXPECT_FALSE(panel.Opened());
        EXPECT_TRUE(panel.LinkHoldsHandle());  // the close failed
        EXPECT_EQ(m_sim.CountCalls(D2xxCall::Close), 1);
    }
    // Destroying the panel tries the close once more.
    EXPECT_EQ(m_sim.CountCalls(D2xxCall::Close), 2);
}

}  // namespace
