// The wiring's pin bytes and the set-up of a panel the settings describe,
// against a stub: here the exact bytes are the behaviour (which pin carries
// which line, the backlight's level in every byte, R/W low, which E strobes,
// the instructions of the set-up in their order).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/LcdPanel.h"
#include "tests/panel/PanelProbe.h"
#include "tests/support/RecordingD2xx.h"

namespace {

using paneltest::CPanelProbe;
using tavik_test::CRecordingD2xx;
using tavik_test::CStubD2xx;
using tavik_test::Fn;
using Calls = std::vector<std::string>;

PanelConfig ConfigFor(const char* pszSize, const char* pszPins, bool bBacklightOn = true) {
    PanelConfig config;
    std::string error;
    EXPECT_TRUE(ParsePanelSize(pszSize, false, config.geometry)) << pszSize;
    EXPECT_TRUE(ParsePanelPins(pszPins, config.pins, error)) << error;
    EXPECT_TRUE(CompletePanelPins(config.geometry, config.pins, error)) << error;
    config.bBacklightOn = bBacklightOn;
    config.bExplicitSetUp = true;
    return config;
}

class LcdWiringTest : public ::testing::Test {
protected:
    // The writes from the fifth on: what follows the settling byte.
    Calls WritesAfterSettling() const {
        Calls writes;
        for (const auto& call : m_d2xx.Calls())
            if (call.fn == Fn::Write) writes.push_back(call.Describe());
        return Calls(writes.begin() + 1, writes.end());
    }

    CStubD2xx m_stub;
    CRecordingD2xx m_d2xx{m_stub};
    tavik::CScopedD2xxBackend m_backend{&m_d2xx};
    tavik_test::CFakeClock m_clock{5000};
    tavik::CScopedClock m_scopedClock{&m_clock};
};

// WriteData(0x43): the high nibble 4 (DB6), the low nibble 3 (DB4 and DB5),
// RS high; the hold keeps the last byte, backlight and all.
TEST_F(LcdWiringTest, EachLineGoesOutOnItsPin) {
    const char* const kMoved = "db4=4 db5=5 db6=6 db7=7 rs=0 e=1 rw=2 backlight=!3";
    struct Case {
        const char* pins;
        bool bBacklightOn;
        const char* write;
    };
    const Case cases[] = {
        {"tavik", true, "Write(14 34 14 13 33 13 +40)"},
        // E 0x10, RS 0x20, R/W 0x40 held low, the backlight on 0x80.
        {"lcdproc", true, "Write(a4 b4 a4 a3 b3 a3 +40)"},
        {"lcdproc", false, "Write(24 34 24 23 33 23 +40)"},
        // E 0x10, R/W 0x20 held low, RS 0x40.
        {"ft245r", true, "Write(44 54 44 43 53 43 +40)"},
        // A backlight lit while its pin is low: on is 0, off is 0x08.
        {kMoved, true, "Write(41 43 41 31 33 31 +40)"},
        {kMoved, false, "Write(49 4b 49 39 3b 39 +40)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pins) + (c.bBacklightOn ? ", lit" : ", dark"));
        CPanelProbe panel(ConfigFor("16x2", c.pins, c.bBacklightOn));
        ASSERT_TRUE(panel.Open(0));
        m_d2xx.ClearCalls();
        ASSERT_TRUE(panel.WriteData(0x43));
        EXPECT_EQ(m_d2xx.Described(), Calls{c.write});
        panel.Close();
    }
}

// Settings that describe another panel take effect from the next Open: the
// open panel is given back first, and the new wiring's bytes follow.
TEST_F(LcdWiringTest, AReconfiguredPanelIsDrivenOnItsNewWiring) {
    CPanelProbe panel;
    ASSERT_TRUE(panel.Open(0));
    m_d2xx.ClearCalls();
    panel.Reconfigure(ConfigFor("20x4", "lcdproc", false));
    EXPECT_EQ(m_d2xx.Described(), (Calls{"SetBitMode(00,00)", "Close"}));
    EXPECT_FALSE(panel.Opened());
    EXPECT_EQ(panel.Geometry().nColumns, 20);

    m_d2xx.ClearCalls();
    ASSERT_TRUE(panel.Open(0));
    ASSERT_TRUE(panel.Locate(0, 3));
    const Calls writes = WritesAfterSettling();
    ASSERT_EQ(writes.size(), 9u);
    EXPECT_EQ(writes[0], "Write(03 13 03)");
    // Row 3 of a 20x4 at 0x54, with the backlight pin low: it was switched off.
    EXPECT_EQ(writes.back(), "Write(0d 1d 0d 04 14 04 +34)");
}

// The key lines are read back in DB4-DB7 order whatever pins they are on; only
// the data pins become inputs.
TEST_F(LcdWiringTest, TheKeysAreReadOnTheDataLinesWhereverTheyAre) {
    struct Case {
        const char* pins;
        UCHAR nPins;  // what the chip reads
        const char* inputs;
        int nKeys;
    };
    const Case cases[] = {
        {"tavik", 0xA5, "SetBitMode(f0,01)", 0x05},
        {"lcdproc", 0xA5, "SetBitMode(f0,01)", 0x05},
        // DB4-DB7 on pins 4-7: 0xA5 has pins 5 and 7 high, DB5 and DB7.
        {"db4=4 db5=5 db6=6 db7=7 rs=0 e=1", 0xA5, "SetBitMode(0f,01)", 0x0A},
        // DB4-DB7 on pins 7, 6, 5, 4: pins 5 and 7 are DB6 and DB4.
        {"db4=7 db5=6 db6=5 db7=4 rs=0 e=1", 0xA5, "SetBitMode(0f,01)", 0x05},
        {"db4=7 db5=6 db6=5 db7=4 rs=0 e=1", 0x7F, "SetBitMode(0f,01)", 0x0E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pins);
        m_stub.m_nPins = c.nPins;
        CPanelProbe panel(ConfigFor("16x2", c.pins));
        ASSERT_TRUE(panel.Open(0));
        EXPECT_EQ(panel.KeysAtOpen(), c.nKeys);
        m_d2xx.ClearCalls();
        EXPECT_EQ(panel.ReadKeys(), c.nKeys);
        EXPECT_EQ(m_d2xx.Described(), (Calls{c.inputs, "GetBitMode", "SetBitMode(ff,01)"}));
        panel.Close();
    }
}

// After the switch to 4 bits: a function set with the line count, an entry
// mode set (the address counts up, the display stays), display on, a clear.
// Two controllers each get every instruction, on their own E.
TEST_F(LcdWiringTest, APanelTheSettingsDescribeIsSetUpExplicitly) {
    struct Case {
        const char* size;
        const char* pins;
        Calls writes;
    };
    const Case cases[] = {
        {"20x4",
         "tavik",
         {"Write(03 23 03)", "Write(03 23 03)", "Write(03 23 03)", "Write(02 22 02 +34)",
          "Write(02 22 02 08 28 08 +34)",  // function set 0x28: two lines
          "Write(00 20 00 06 26 06 +34)",  // entry mode 0x06
          "Write(00 20 00 0c 2c 0c +34)", "Write(00 20 00 01 21 01)"}},
        // One line of the controller: function set 0x20.
        {"20x1",
         "tavik",
         {"Write(03 23 03)", "Write(03 23 03)", "Write(03 23 03)", "Write(02 22 02 +34)",
          "Write(02 22 02 00 20 00 +34)", "Write(00 20 00 06 26 06 +34)",
          "Write(00 20 00 0c 2c 0c +34)", "Write(00 20 00 01 21 01)"}},
        // The common 16x1 is two lines of the controller.
        {"16x1",
         "tavik",
         {"Write(03 23 03)", "Write(03 23 03)", "Write(03 23 03)", "Write(02 22 02 +34)",
          "Write(02 22 02 08 28 08 +34)", "Write(00 20 00 06 26 06 +34)",
          "Write(00 20 00 0c 2c 0c +34)", "Write(00 20 00 01 21 01)"}},
        // The backlight's pin high in every byte, the wake-up's included.
        {"16x2",
         "lcdproc",
         {"Write(83 93 83)", "Write(83 93 83)", "Write(83 93 83)", "Write(82 92 82 +34)",
          "Write(82 92 82 88 98 88 +34)", "Write(80 90 80 86 96 86 +34)",
          "Write(80 90 80 8c 9c 8c +34)", "Write(80 90 80 81 91 81)"}},
        // 40x4: E on pin 5, the second E on pin 6.
        {"40x4",
         "tavik",
         {"Write(03 23 03)", "Write(03 43 03)", "Write(03 23 03)", "Write(03 43 03)",
          "Write(03 23 03)", "Write(03 43 03)", "Write(02 22 02 +34)", "Write(02 42 02 +34)",
          "Write(02 22 02 08 28 08 +34)", "Write(02 42 02 08 48 08 +34)",
          "Write(00 20 00 06 26 06 +34)", "Write(00 40 00 06 46 06 +34)",
          "Write(00 20 00 0c 2c 0c +34)", "Write(00 40 00 0c 4c 0c +34)",
          "Write(00 20 00 01 21 01)", "Write(00 40 00 01 41 01)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " on " + c.pins);
        m_d2xx.ClearCalls();
        CPanelProbe panel(ConfigFor(c.size, c.pins));
        ASSERT_TRUE(panel.Open(0));
        EXPECT_EQ(WritesAfterSettling(), c.writes);
        panel.Close();
    }

    // Without a [panel] section, the bytes Tavik has always sent.
    m_d2xx.ClearCalls();
    CPanelProbe byDefault;
    ASSERT_TRUE(byDefault.Open(0));
    EXPECT_EQ(WritesAfterSettling(),
              (Calls{"Write(03 23 03)", "Write(03 23 03)", "Write(03 23 03)", "Write(02 22 02 +34)",
                     "Write(00 20 00 0c 2c 0c +34)", "Write(00 20 00 01 21 01)"}));
}

// Where text goes: each row at its address, on its controller; a split 16x1
// moves on to 0x40 when text reaches its ninth cell; glyphs into every
// controller's glyph memory.
TEST_F(LcdWiringTest, TextGoesToItsRowsAddressOnItsController) {
    struct Case {
        const char* what;
        const char* size;
        std::function<BOOL(CLcdPanel&)> draw;
        Calls writes;
    };
    const Case cases[] = {
        {"20x4, row 3 at 0x54",
         "20x4",
         [](CLcdPanel& p) { return p.Locate(2, 3); },
         {"Write(0d 2d 0d 06 26 06 +34)"}},
        {"16x4, row 2 at 0x10",
         "16x4",
         [](CLcdPanel& p) { return p.Locate(0, 2); },
         {"Write(09 29 09 00 20 00 +34)"}},
        {"40x4, row 2 is the second controller's 0x00",
         "40x4",
         [](CLcdPanel& p) { return p.Locate(0, 2) && p.WriteData('A'); },
         {"Write(08 48 08 00 40 00 +34)", "Write(14 54 14 11 51 11 +40)"}},
        {"40x4, row 1 the first's 0x40",
         "40x4",
         [](CLcdPanel& p) { return p.Locate(1, 1) && p.WriteData('A'); },
         {"Write(0c 2c 0c 01 21 01 +34)", "Write(14 34 14 11 31 11 +40)"}},
        {"40x4, a glyph row into both",
         "40x4",
         [](CLcdPanel& p) {
             const BYTE row = 0x1F;
             return p.DefineGlyphs(1, &row, 1);
         },
         {"Write(04 24 04 08 28 08 +34)", "Write(04 44 04 08 48 08 +34)",
          "Write(11 31 11 1f 3f 1f +40)", "Write(11 51 11 1f 5f 1f +40)"}},
        {"40x4, text after the clear on the first",
         "40x4",
         [](CLcdPanel& p) { return p.Locate(0, 3) && p.Clear() && p.WriteData('A'); },
         {"Write(0c 4c 0c 00 40 00 +34)", "Write(00 20 00 01 21 01)", "Write(00 40 00 01 41 01)",
          "Write(14 34 14 11 31 11 +40)"}},
        {"16x1, across the ninth cell",
         "16x1",
         [](CLcdPanel& p) { return p.Locate(6, 0) && p.WriteString("abcd"); },
         {"Write(08 28 08 06 26 06 +34)", "Write(16 36 16 11 31 11 +40)",
          "Write(16 36 16 12 32 12 +40)", "Write(0c 2c 0c 00 20 00 +34)",
          "Write(16 36 16 13 33 13 +40)", "Write(16 36 16 14 34 14 +40)"}},
        {"16x1, from the ninth cell",
         "16x1",
         [](CLcdPanel& p) { return p.Locate(9, 0); },
         {"Write(0c 2c 0c 01 21 01 +34)"}},
        {"16x1, after a clear",
         "16x1",
         [](CLcdPanel& p) { return p.Clear() && p.WriteString("01234567") && p.WriteData('8'); },
         {"Write(00 20 00 01 21 01)", "Write(13 33 13 10 30 10 +40)",
          "Write(13 33 13 11 31 11 +40)", "Write(13 33 13 12 32 12 +40)",
          "Write(13 33 13 13 33 13 +40)", "Write(13 33 13 14 34 14 +40)",
          "Write(13 33 13 15 35 15 +40)", "Write(13 33 13 16 36 16 +40)",
          "Write(13 33 13 17 37 17 +40)", "Write(0c 2c 0c 00 20 00 +34)",
          "Write(13 33 13 18 38 18 +40)"}},
        // A 20x2's row 0 runs into no other row: no move.
        {"20x2, across the ninth cell",
         "20x2",
         [](CLcdPanel& p) { return p.Locate(7, 0) && p.WriteString("ab"); },
         {"Write(08 28 08 07 27 07 +34)", "Write(16 36 16 11 31 11 +40)",
          "Write(16 36 16 12 32 12 +40)"}},
        {"20x2, a row it lacks", "20x2", [](CLcdPanel& p) { return !p.Locate(0, 2); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPanelProbe panel(ConfigFor(c.size, "tavik"));
        ASSERT_TRUE(panel.Open(0));
        m_d2xx.ClearCalls();
        EXPECT_TRUE(c.draw(panel));
        EXPECT_EQ(m_d2xx.Described(), c.writes);
        panel.Close();
    }
}

}  // namespace
