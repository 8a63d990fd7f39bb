// CLcdPanel driving the emulated panel: what the driver writes must be what a
// person would see on the display, with no protocol violation on the way.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "panel/LcdPanel.h"
#include "sim/EmulatedPanel.h"
#include "tests/panel/PanelProbe.h"
#include "tests/support/RecordingD2xx.h"

namespace {

using paneltest::CPanelProbe;
using sim::CEmulatedPanel;
using tavik_test::CRecordingD2xx;
using tavik_test::Fn;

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

std::string FirstViolation(const CEmulatedPanel& sim) {
    return sim.Violations().empty() ? "" : sim.Violations()[0];
}

// The emulated panel at its slowest oscillator and on the shortest link, where
// the driver has the least time to spare.
class PanelOnEmulatedPanelTest : public ::testing::Test {
protected:
    PanelOnEmulatedPanelTest() { m_sim.SetOscillatorKHz(CEmulatedPanel::kSlowestOscillatorKHz); }

    void ExpectNoViolation() {
        EXPECT_TRUE(m_sim.Violations().empty()) << "first: " << FirstViolation(m_sim);
    }

    tavik_test::CFakeClock m_clock{1000};
    tavik::CScopedClock m_scopedClock{&m_clock};
    CEmulatedPanel m_sim{m_clock};
    CRecordingD2xx m_rec{m_sim};
    tavik::CScopedD2xxBackend m_backend{&m_rec};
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
    // The wake-up's waits, and none for the switch to 4 bits and display on,
    // which the pins hold for.
    EXPECT_EQ(m_clock.m_nSleeps, 4);
    EXPECT_EQ(m_clock.SleptMs(), 220u);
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
    m_rec.ClearCalls();
    m_rec.FailFrom(Fn::Write, FT_IO_ERROR, 3);

    EXPECT_FALSE(m_panel.WriteString("Hello"));

    EXPECT_EQ(m_sim.RowPicture(1), "Hel             ") << m_sim.Picture();
    // Three characters, the failing fourth, and the panel given up.
    ASSERT_EQ(m_rec.Calls().size(), 6u);
    EXPECT_EQ(m_rec.Calls()[3].status, FT_IO_ERROR);
    EXPECT_TRUE(m_panel.IsLost());
    EXPECT_FALSE(m_sim.IsOpen());
    EXPECT_EQ(m_sim.BitMode(), 0);
    ExpectNoViolation();
}

TEST_F(PanelOnEmulatedPanelTest, WriteFailingMidGlyphBlockLeavesTheRestUnsent) {
    ASSERT_TRUE(m_panel.Open(0));
    const std::array<BYTE, 8> glyph1Before = m_sim.Glyph(1);
    const std::vector<BYTE> rows = BarGlyphRows();
    m_rec.ClearCalls();
    // The address and ten rows go through: glyph 0 and two rows of glyph 1.
    m_rec.FailFrom(Fn::Write, FT_IO_ERROR, 11);

    EXPECT_FALSE(m_panel.DefineGlyphs(0, rows.data(), static_cast<int>(rows.size())));

    EXPECT_EQ(m_sim.Glyph(0), GlyphFrom(rows, 0));
    std::array<BYTE, 8> glyph1Expected = glyph1Before;
    glyph1Expected[0] = rows[8];
    glyph1Expected[1] = rows[9];
    EXPECT_EQ(m_sim.Glyph(1), glyph1Expected);
    ASSERT_EQ(m_rec.Calls().size(), 14u);  // and the panel given up
    EXPECT_EQ(m_rec.Calls()[11].status, FT_IO_ERROR);
}

TEST_F(PanelOnEmulatedPanelTest, OpenThatFailsGivesTheDeviceBack) {
    struct Case {
        const char* what;
        Fn fn;
        int nAfter;
        FT_STATUS status;
    };
    const Case cases[] = {
        {"no device", Fn::Open, 0, FT_DEVICE_NOT_FOUND},
        {"the change to bit-bang mode", Fn::SetBitMode, 0, FT_IO_ERROR},
        {"a wake-up nibble", Fn::Write, 2, FT_IO_ERROR},
        {"the clear", Fn::Write, 6, FT_IO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEmulatedPanel sim(m_clock);
        sim.SetOscillatorKHz(CEmulatedPanel::kSlowestOscillatorKHz);
        CRecordingD2xx rec(sim);
        tavik::CScopedD2xxBackend backend(&rec);
        rec.FailFrom(c.fn, c.status, c.nAfter);
        {
            CPanelProbe panel;
            EXPECT_FALSE(panel.Open(0));
            EXPECT_FALSE(panel.Opened());
            EXPECT_FALSE(sim.IsOpen());
            EXPECT_EQ(sim.BitMode(), 0);
            size_t nCalls = rec.Calls().size();

            // Let through later, the same panel opens.
            rec.Heal();
            EXPECT_TRUE(panel.Open(0));
            EXPECT_TRUE(sim.IsFourBit());
            EXPECT_TRUE(sim.IsTwoLine());
            EXPECT_TRUE(sim.IsDisplayOn());
            panel.Close();
            EXPECT_GT(rec.Calls().size(), nCalls);
        }
        EXPECT_TRUE(sim.Violations().empty()) << "first: " << FirstViolation(sim);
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
    m_rec.ClearCalls();
    EXPECT_FALSE(m_panel.Open(0));
    EXPECT_TRUE(m_rec.Calls().empty());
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

// The keys at open are read as soon as the link is up, before the wake-up's
// 220 ms: a press that starts during the wake-up is not among them, so that
// the first poll sees it as a press, and a key held from before is.
TEST_F(PanelOnEmulatedPanelTest, KeysAtOpenAreTheLinesAsTheLinkCameUp) {
    struct Case {
        const char* what;
        std::vector<int> heldBefore;
        std::vector<int> pressedInWakeUp;
        int nAtOpen;
        int nAfterOpen;
    };
    const Case cases[] = {
        {"no key", {}, {}, 0x0F, 0x0F},
        {"key 0 held through", {0}, {}, 0x0E, 0x0E},
        {"keys 1 and 3 held through", {1, 3}, {}, 0x05, 0x05},
        {"key 0 pressed during the wake-up", {}, {0}, 0x0F, 0x0E},
        {"key 2 held, key 1 pressed during the wake-up", {2}, {1}, 0x0B, 0x09},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_sim.ReleaseAllKeys();
        for (int nLine : c.heldBefore) m_sim.PressKey(nLine);
        int nWrites = 0;
        m_rec.m_onCall = [&](const tavik_test::RecordedCall& call, size_t) {
            // The first wake-up nibble, after the settling byte: the link has
            // been up for 15 ms.
            if (call.fn == Fn::Write && ++nWrites == 2) {
                for (int nLine : c.pressedInWakeUp) m_sim.PressKey(nLine);
            }
        };
        ASSERT_TRUE(m_panel.Open(0));
        m_rec.m_onCall = nullptr;
        EXPECT_EQ(m_panel.KeysAtOpen(), c.nAtOpen);
        EXPECT_EQ(m_panel.ReadKeys(), c.nAfterOpen);
        EXPECT_TRUE(m_sim.IsDisplayOn());
        m_panel.Close();
    }
    ExpectNoViolation();

    // An open that fails has no keys to tell.
    m_rec.FailFrom(Fn::GetBitMode, FT_IO_ERROR);
    EXPECT_FALSE(m_panel.Open(0));
    EXPECT_EQ(m_panel.KeysAtOpen(), -1);
    EXPECT_FALSE(m_sim.IsOpen());
    EXPECT_EQ(m_sim.BitMode(), 0);
}

TEST_F(PanelOnEmulatedPanelTest, UnpluggedPanelIsGivenUpAndOpensAfreshWhenPluggedBack) {
    ASSERT_TRUE(m_panel.Open(0));
    ASSERT_TRUE(m_panel.WriteString("kept"));
    m_sim.PressKey(0);
    m_sim.Unplug();
    EXPECT_EQ(m_sim.RowPicture(0), kBlankRow) << "the cable powers the panel";

    m_rec.ClearCalls();
    EXPECT_EQ(m_panel.ReadKeys(), -1);
    EXPECT_TRUE(m_panel.IsLost());
    // The read failed, the chip could not be told to leave bit-bang mode, and the close failed.
    EXPECT_EQ(m_rec.Described(),
              (std::vector<std::string>{"SetBitMode(f0,01)", "SetBitMode(00,00)", "Close"}));
    m_rec.ClearCalls();
    EXPECT_FALSE(m_panel.WriteString("lost"));
    EXPECT_FALSE(m_panel.Clear());
    EXPECT_TRUE(m_rec.Calls().empty());
    EXPECT_FALSE(m_panel.Open(0)) << "nothing to open while unplugged";

    m_sim.Replug();
    EXPECT_FALSE(m_sim.IsInitialised()) << "powered up afresh";
    ASSERT_TRUE(m_panel.Open(0));
    EXPECT_TRUE(m_sim.IsInitialised());
    EXPECT_EQ(m_sim.RowPicture(0), kBlankRow) << m_sim.Picture();
    ASSERT_TRUE(m_panel.WriteString("back"));
    EXPECT_EQ(m_sim.RowPicture(0), "back            ") << m_sim.Picture();
    EXPECT_EQ(m_panel.ReadKeys(), 0x0E) << "the key still held";
    ExpectNoViolation();
}

// Every instruction is followed by the next only once the controller is done
// with it, whatever the oscillator and the link: nothing is lost. The shortest
// link a USB host gives is the emulated panel's default; a link that answers at
// once is beyond any USB, and there the driver's own pacing has to do it all.
TEST(PanelTimingTest, NoInstructionReachesABusyController) {
    struct Kind {
        const char* what;
        std::function<void(CLcdPanel&)> before;  // what the row held
        std::function<void(CLcdPanel&)> send;
        const char* row0;
        const char* row1;
    };
    const Kind kinds[] = {
        {"ordinary (an address)", [](CLcdPanel& p) { p.WriteString("row"); },
         [](CLcdPanel& p) {
             p.Locate(5, 1);
             p.WriteString("ok");
         },
         "row             ", "     ok         "},
        {"clear", [](CLcdPanel& p) { p.WriteString("stale text"); },
         [](CLcdPanel& p) {
             p.Clear();
             p.WriteString("ok");
         },
         "ok              ", "                "},
        {"home", [](CLcdPanel& p) { p.WriteString("abc"); },
         [](CLcdPanel& p) {
             p.Command(LCD_HOME, 0);
             p.WriteString("X");
         },
         "Xbc             ", "                "},
        {"data", [](CLcdPanel&) {},
         [](CLcdPanel& p) {
             p.WriteData('A');
             p.WriteData('B');
         },
         "AB              ", "                "},
    };
    const unsigned kLatenciesUs[] = {CEmulatedPanel::kShortestLinkLatencyUs, 1000, 0};
    for (const Kind& k : kinds) {
        for (int nKHz :
             {CEmulatedPanel::kNominalOscillatorKHz, CEmulatedPanel::kSlowestOscillatorKHz}) {
            for (unsigned nLatencyUs : kLatenciesUs) {
                SCOPED_TRACE(std::string(k.what) + " at " + std::to_string(nKHz) + " kHz, " +
                             std::to_string(nLatencyUs) + " us link");
                tavik_test::CFakeClock clock(1000);
                tavik::CScopedClock scopedClock(&clock);
                CEmulatedPanel sim(clock);
                sim.SetOscillatorKHz(nKHz);
                sim.SetLinkLatencyUs(nLatencyUs);
                tavik::CScopedD2xxBackend backend(&sim);
                CLcdPanel lcd;
                ASSERT_TRUE(lcd.Open(0));
                k.before(lcd);
                k.send(lcd);
                EXPECT_TRUE(sim.Violations().empty()) << "first: " << FirstViolation(sim);
                EXPECT_EQ(sim.RowPicture(0), k.row0) << sim.Picture();
                EXPECT_EQ(sim.RowPicture(1), k.row1) << sim.Picture();
            }
        }
    }
}

// The driver once followed a clear with the next instruction a USB round trip
// later, while the controller was still busy for up to 2.2 ms: the glyph
// upload after the start-up clear was lost, so every bar showed garbage until
// restart, and each page change lost its first characters and the pairing of
// the nibbles after them.
TEST_F(PanelOnEmulatedPanelTest, StartUpGlyphsAndAPageChangeSurviveTheClear) {
    const std::vector<BYTE> rows = BarGlyphRows();
    ASSERT_TRUE(m_panel.Open(0));
    ASSERT_TRUE(m_panel.DefineGlyphs(0, rows.data(), static_cast<int>(rows.size())));
    for (int n = 0; n < 6; ++n) EXPECT_EQ(m_sim.Glyph(n), GlyphFrom(rows, n)) << "glyph " << n;
    ExpectNoViolation();

    // A page change: the clear, then the new page's first row.
    ASSERT_TRUE(m_panel.Locate(0, 0));
    ASSERT_TRUE(m_panel.WriteString("= Quillomarve ="));
    ASSERT_TRUE(m_panel.Clear());
    ASSERT_TRUE(m_panel.Locate(0, 0));
    ASSERT_TRUE(m_panel.WriteString("CPU: 50%"));
    for (BYTE code : {5, 5, 5, 2, 0, 0, 0}) ASSERT_TRUE(m_panel.WriteData(code));
    EXPECT_EQ(m_sim.RowPicture(0), "CPU: 50%{5}{5}{5}{2}{0}{0}{0} ") << m_sim.Picture();
    ExpectNoViolation();
}

}  // namespace
