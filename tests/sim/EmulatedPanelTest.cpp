// The emulated panel checked against the HD44780 datasheet and FTDI's bit-bang
// description. Every pin byte here is worked out in the test from the wiring
// (pins 0-3 = DB4-DB7, pin 4 = RS, pin 5 = E), never taken from the driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/EmulatedPanel.h"

namespace {

using sim::CEmulatedPanel;
using sim::D2xxCall;

constexpr BYTE RS = 0x10;
constexpr BYTE E = 0x20;

// Pin bytes for one nibble strobed on E: set up, E high, E low.
std::vector<BYTE> Strobe(BYTE nNibble, bool bRs = false) {
    const BYTE r = bRs ? RS : 0;
    const BYTE n = static_cast<BYTE>(r | (nNibble & 0x0F));
    return {n, static_cast<BYTE>(n | E), n};
}

// A whole byte over the 4-bit interface: high nibble, then low nibble.
std::vector<BYTE> Byte(BYTE nValue, bool bRs = false) {
    std::vector<BYTE> pins = Strobe(nValue >> 4, bRs);
    const std::vector<BYTE> low = Strobe(nValue & 0x0F, bRs);
    pins.insert(pins.end(), low.begin(), low.end());
    return pins;
}

std::vector<BYTE> Text(const std::string& s) {
    std::vector<BYTE> pins;
    for (char c : s) {
        const std::vector<BYTE> b = Byte(static_cast<BYTE>(c), true);
        pins.insert(pins.end(), b.begin(), b.end());
    }
    return pins;
}

std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool AnyViolationHas(const CEmulatedPanel& panel, const std::string& what) {
    for (const std::string& line : panel.Violations()) {
        if (line.find(what) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string AllViolations(const CEmulatedPanel& panel) {
    std::string s;
    for (const std::string& line : panel.Violations()) {
        s += "  " + line + "\n";
    }
    return s;
}

// An open panel in bit-bang mode with all eight pins outputs, not yet initialised.
class EmulatedPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FT_OK, panel.Open(0, &h));
        ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
    }

    FT_STATUS Pins(const std::vector<BYTE>& pins) {
        DWORD nWritten = 0;
        std::vector<BYTE> copy = pins;
        return panel.Write(h, copy.data(), static_cast<DWORD>(copy.size()), &nWritten);
    }

    // The datasheet's initialisation by instruction for a 4-bit interface.
    void WakeUp() {
        Pins(Strobe(3));
        Pins(Strobe(3));
        Pins(Strobe(3));
        Pins(Strobe(2));
    }

    // Initialised, display on, cursor and blink off, empty.
    void Ready() {
        WakeUp();
        Pins(Byte(0x0C) + Byte(0x01));
        ASSERT_TRUE(panel.Violations().empty()) << AllViolations(panel);
    }

    CEmulatedPanel panel;
    FT_HANDLE h = FT_NO_HANDLE;
};

// --- initialisation -------------------------------------------------------

TEST_F(EmulatedPanelTest, PowersUpInEightBitModeWithTheDisplayOffAndEmpty) {
    EXPECT_FALSE(panel.IsInitialised());
    EXPECT_FALSE(panel.IsFourBit());
    EXPECT_FALSE(panel.IsTwoLine());
    EXPECT_FALSE(panel.IsDisplayOn());
    EXPECT_EQ(0x20, panel.Ddram(0x00));
    EXPECT_EQ(0x20, panel.Ddram(0x67));
    EXPECT_EQ(0, panel.AddressCounter());
    EXPECT_TRUE(panel.IsIncrement());
}

// DB0-DB3 are open on a 4-bit wiring and read 1, so the final nibble 2 is the
// function set 0x2F: 4 bits and two lines. Reading them as 0 would give 0x20,
// one line, and row 1 would stay dark.
TEST_F(EmulatedPanelTest, WakeUpLeavesFourBitTwoLineModeWithRowOneUsable) {
    WakeUp();
    EXPECT_TRUE(panel.IsInitialised());
    EXPECT_TRUE(panel.IsFourBit());
    EXPECT_TRUE(panel.IsTwoLine());
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations(panel);

    Pins(Byte(0x0C) + Byte(0x01) + Byte(0xC0) + Text("row one"));
    EXPECT_EQ("row one         ", panel.RowPicture(1)) << panel.Picture();
    EXPECT_EQ("                ", panel.RowPicture(0));
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations(panel);
}

// The wake-up sequence must bring the controller back from any state it can be
// in: 4-bit mode (a second open), or 4-bit mode with half a byte taken.
TEST_F(EmulatedPanelTest, WakeUpAgainFromAnyInterfaceState) {
    struct Case {
        const char* name;
        std::vector<BYTE> before;
    };
    const Case cases[] = {
        {"in 4-bit mode", {}},
        {"half a byte taken", Strobe(0x4)},
        {"half of a function set taken", Strobe(0x3)},
    };
    for (const Case& c : cases) {
        CEmulatedPanel fresh;
        FT_HANDLE hFresh = FT_NO_HANDLE;
        ASSERT_EQ(FT_OK, fresh.Open(0, &hFresh));
        ASSERT_EQ(FT_OK, fresh.SetBitMode(hFresh, 0xFF, 1));
        std::vector<BYTE> pins = Strobe(3) + Strobe(3) + Strobe(3) + Strobe(2) + Byte(0x0C) +
                                 Byte(0x01) + c.before + Strobe(3) + Strobe(3) + Strobe(3) +
                                 Strobe(2) + Byte(0x01) + Text("ok");
        DWORD n = 0;
        ASSERT_EQ(FT_OK, fresh.Write(hFresh, pins.data(), static_cast<DWORD>(pins.size()), &n));
        EXPECT_TRUE(fresh.IsFourBit()) << c.name;
        EXPECT_TRUE(fresh.IsTwoLine()) << c.name;
        EXPECT_EQ("ok              ", fresh.RowPicture(0)) << c.name;
        EXPECT_TRUE(fresh.Violations().empty()) << c.name << "\n" << AllViolations(fresh);
    }
}

TEST_F(EmulatedPanelTest, OneLineFunctionSetLeavesRowOneDark) {
    Ready();
    Pins(Byte(0x20) + Byte(0xC0) + Text("hidden"));  // 0 0 1 DL=0 N=0 F=0 x x
    EXPECT_FALSE(panel.IsTwoLine());
    EXPECT_EQ("                ", panel.RowPicture(1));
    EXPECT_EQ('h', panel.Ddram(0x40));
    // One line of 80 cells: 0x4F runs on to 0x00, and 0x27 to 0x28.
    Pins(Byte(0x80 | 0x4F) + Text("z"));
    EXPECT_EQ(0x00, panel.AddressCounter());
    Pins(Byte(0x80 | 0x27) + Text("z"));
    EXPECT_EQ(0x28, panel.AddressCounter());
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations(panel);

    Pins(Byte(0x28));  // N=1 again; 0x4F is the last visible cell of row 1
    EXPECT_EQ("hidden         z", panel.RowPicture(1));
}

// --- latching ------------------------------------------------------------

TEST_F(EmulatedPanelTest, EightBitLatchReadsTheOpenLowLinesAsOnes) {
    Pins(Strobe(3) + Strobe(3) + Strobe(3));
    Pins(Strobe(0));  // 0x0F: display on, cursor on, blink on
    EXPECT_TRUE(panel.IsDisplayOn());
    EXPECT_TRUE(panel.IsCursorOn());
    EXPECT_TRUE(panel.IsBlinkOn());
    Pins(Strobe(8));  // 0x8F: DDRAM address 0x0F
    EXPECT_EQ(0x0F, panel.AddressCounter());
    EXPECT_FALSE(panel.IsFourBit());
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations(panel);
}

TEST_F(EmulatedPanelTest, NibbleIsTakenWhenEFallsNotWhenItRises) {
    Ready();
    const BYTE h4 = 0x4 | RS, l1 = 0x1 | RS;  // 'A' = 0x41
    Pins({h4, static_cast<BYTE>(h4 | E), h4, l1, static_cast<BYTE>(l1 | E)});
    EXPECT_EQ(0x20, panel.Ddram(0)) << "nothing before the second fall";
    EXPECT_EQ(0, panel.AddressCounter());
    Pins({l1});
    EXPECT_EQ('A', panel.Ddram(0));
    EXPECT_EQ(1, panel.AddressCounter());
}

TEST_F(EmulatedPanelTest, FourBitBytesArriveHighNibbleFirst) {
    Ready();
    Pins(Text("Hi") + Byte(0x00, true) + Byte(0xFF, true));
    EXPECT_EQ('H', panel.Ddram(0));
    EXPECT_EQ('i', panel.Ddram(1));
    EXPECT_EQ(0x00, panel.Ddram(2));
    EXPECT_EQ(0xFF, panel.Ddram(3));
}

// --- instructions ----------------------------------------------------------

TEST_F(EmulatedPanelTest, InstructionsChangeWhatTheDisplayShows) {
    struct Case {
        const char* name;
        std::vector<BYTE> pins;  // after Ready(), "abc" written at 0x00
        std::string row0;
        int address;
    };
    const Case cases[] = {
        {"clear: spaces, address 0", Byte(0x01), "                ", 0x00},
        {"home keeps the text", Byte(0x02), "abc             ", 0x00},
        {"home, then overwrite", Byte(0x02) + Text("X"), "Xbc             ", 0x01},
        {"decrement mode writes leftwards", Byte(0x04) + Text("yz"), "abzy            ", 0x01},
        {"clear sets increment again", Byte(0x04) + Byte(0x01) + Text("pq"), "pq              ",
         0x02},
        {"display off shows nothing", Byte(0x08), "                ", 0x03},
        {"display on again shows it all", Byte(0x08) + Byte(0x0C), "abc             ", 0x03},
        {"cursor left, then write", Byte(0x10) + Text("C"), "abC             ", 0x03},
        {"cursor right, then write", Byte(0x14) + Text("d"), "abc d           ", 0x05},
        {"display shift left", Byte(0x18), "bc              ", 0x03},
        {"display shift right", Byte(0x1C), " abc            ", 0x03},
        {"home undoes the shift", Byte(0x18) + Byte(0x18) + Byte(0x02), "abc             ", 0x00},
        {"entry shift moves the display on write", Byte(0x07) + Text("de"), "cde             ",
         0x05},
        {"DDRAM address then write", Byte(0x8A) + Text("Z"), "abc       Z     ", 0x0B},
    };
    for (const Case& c : cases) {
        CEmulatedPanel fresh;
        FT_HANDLE hFresh = FT_NO_HANDLE;
        ASSERT_EQ(FT_OK, fresh.Open(0, &hFresh));
        ASSERT_EQ(FT_OK, fresh.SetBitMode(hFresh, 0xFF, 1));
        std::vector<BYTE> pins = Strobe(3) + Strobe(3) + Strobe(3) + Strobe(2) + Byte(0x0C) +
                                 Byte(0x01) + Text("abc") + c.pins;
        DWORD n = 0;
        ASSERT_EQ(FT_OK, fresh.Write(hFresh, pins.data(), static_cast<DWORD>(pins.size()), &n));
        EXPECT_EQ(c.row0, fresh.RowPicture(0)) << c.name;
        EXPECT_EQ(c.address, fresh.AddressCounter()) << c.name;
        EXPECT_TRUE(fresh.Violations().empty()) << c.name << "\n" << AllViolations(fresh);
    }
}

TEST_F(EmulatedPanelTest, DisplayControlBitsAreDecoded) {
    Ready();
    const struct {
        BYTE instruction;
        bool display, cursor, blink;
    } cases[] = {
        {0x08, false, false, false}, {0x0C, true, false, false}, {0x0E, true, true, false},
        {0x0F, true, true, true},    {0x09, false, false, true}, {0x0A, false, true, false},
    };
    for (const auto& c : cases) {
        Pins(Byte(c.instruction));
        EXPECT_EQ(c.display, panel.IsDisplayOn()) << int(c.instruction);
        EXPECT_EQ(c.cursor, panel.IsCursorOn()) << int(c.instruction);
        EXPECT_EQ(c.blink, panel.IsBlinkOn()) << int(c.instruction);
    }
}

// --- DDRAM addressing ------------------------------------------------------

TEST_F(EmulatedPanelTest, AddressCounterRunsFromLineToLineInTwoLineMode) {
    Ready();
    const struct {
        BYTE start;
        bool increment;
        int writes;
        int end;
    } cases[] = {
        {0x26, true, 1, 0x27},  {0x27, true, 1, 0x40},  {0x67, true, 1, 0x00},
        {0x00, true, 40, 0x40}, {0x40, true, 40, 0x00}, {0x40, false, 1, 0x27},
        {0x00, false, 1, 0x67}, {0x10, false, 3, 0x0D},
    };
    for (const auto& c : cases) {
        Pins(Byte(c.increment ? 0x06 : 0x04) + Byte(static_cast<BYTE>(0x80 | c.start)));
        for (int i = 0; i < c.writes; ++i) {
            Pins(Text("x"));
        }
        EXPECT_EQ(c.end, panel.AddressCounter())
            << std::hex << "from 0x" << int(c.start) << (c.increment ? " up " : " down ")
            << std::dec << c.writes;
    }
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations(panel);
}

TEST_F(EmulatedPanelTest, TextRunsFromTheEndOfRowZeroIntoRowOne) {
    Ready();
    Pins(Byte(0x80 | 0x26) + Text("ABCD"));
    EXPECT_EQ('A', panel.Ddram(0x26));
    EXPECT_EQ('B', panel.Ddram(0x27));
    EXPECT_EQ('C', panel.Ddram(0x40));
    EXPECT_EQ("CD              ", panel.RowPicture(1));
}

TEST_F(EmulatedPanelTest, RowOneShowsAddressesFrom0x40) {
    Ready();
    Pins(Byte(0x80) + Text("0123456789abcdefXY") + Byte(0xC9) + Text("Q"));
    EXPECT_EQ("0123456789abcdef", panel.RowPicture(0));  // 0x10, 0x11 exist but are off-screen
    EXPECT_EQ("         Q      ", panel.RowPicture(1));
    EXPECT_EQ('X', panel.Ddram(0x10));
}

// --- CGRAM -----------------------------------------------------------------

TEST_F(EmulatedPanelTest, GlyphRowsLandInCgramAndShowInTheirCells) {
    Ready();
    const BYTE rows[8] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0xE0};
    std::vector<BYTE> pins = Byte(0x40 | (3 * 8));
    for (BYTE r : rows) {
        pins = pins + Byte(r, true);
    }
    Pins(pins);
    EXPECT_TRUE(panel.IsAddressInCgram());
    EXPECT_EQ(4 * 8, panel.AddressCounter());
    const std::array<BYTE, 8> expected = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00};
    EXPECT_EQ(expected, panel.Glyph(3)) << "only the low five bits are pixels";
    EXPECT_EQ((std::array<BYTE, 8>{}), panel.Glyph(2));

    // Back to DDRAM: codes 3 and 11 (3 + 8) both show glyph 3.
    Pins(Byte(0x80) + Byte(0x03, true) + Byte(0x0B, true) + Text("x"));
    EXPECT_EQ("{3}{3}x             ", panel.RowPicture(0));
    EXPECT_EQ(0x03, panel.RowCodes(0)[0]);
    EXPECT_EQ(0x0B, panel.RowCodes(0)[1]);
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations(panel);
}

TEST_F(EmulatedPanelTest, CgramAddressWrapsAtSixtyFourRows) {
    Ready();
    Pins(Byte(0x40 | 0x3F) + Byte(0x15, true) + Byte(0x0A, true));
    EXPECT_EQ(0x15, panel.Glyph(7)[7]);
    EXPECT_EQ(0x0A, panel.Glyph(0)[0]);
    EXPECT_EQ(1, panel.AddressCounter());
}

TEST_F(EmulatedPanelTest, RowPictureNamesEachKindOfCell) {
    Ready();
    const struct {
        BYTE code;
        const char* shown;
    } cases[] = {
        {0x00, "{0}"}, {0x05, "{5}"}, {0x07, "{7}"}, {0x08, "{0}"}, {0x0F, "{7}"},
        {0x10, "."},   {0x1F, "."},   {0x20, " "},   {0x41, "A"},   {0x7E, "~"},
        {0x7F, "."},   {0x80, "."},   {0xB1, "."},   {0xFF, "."},
    };
    for (const auto& c : cases) {
        Pins(Byte(0x80) + Byte(c.code, true));
        EXPECT_EQ(std::string(c.shown) + std::string(15, ' '), panel.RowPicture(0))
            << "code " << int(c.code);
    }
    EXPECT_EQ("", panel.RowPicture(2));
}

// --- the chip's pins ---------------------------------------------------------

TEST_F(EmulatedPanelTest, WritesOutsideBitBangModeGoToTheSerialLine) {
    Ready();
    Pins(Text("a"));
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0x00, 0));
    EXPECT_EQ(0, panel.BitMode());
    EXPECT_EQ(0x00, panel.OutputMask());
    const std::vector<BYTE> serial = Text("b") + std::vector<BYTE>{0x00, 0x20, 0x00};
    Pins(serial);
    EXPECT_EQ(serial, panel.SerialOut());
    EXPECT_EQ("a               ", panel.RowPicture(0));
    EXPECT_EQ(1, panel.AddressCounter());
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations(panel);

    // Back in bit-bang mode the pins hold the last byte written there.
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
    EXPECT_EQ(Text("a").back(), panel.PinLevels());
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations(panel);
}

TEST_F(EmulatedPanelTest, OutsideBitBangModeEveryPinReadsAsAnInput) {
    Pins({0x00});
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0x00, 0));
    panel.PressKey(2);
    UCHAR nRead = 0;
    ASSERT_EQ(FT_OK, panel.GetBitMode(h, &nRead));
    EXPECT_EQ(0xFB, nRead);
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations(panel);
}

TEST_F(EmulatedPanelTest, PinLevelsReadOutputsAsDrivenAndInputsAsPulled) {
    const struct {
        BYTE mask;
        BYTE driven;
        std::vector<int> held;
        BYTE levels;
    } cases[] = {
        {0xFF, 0x00, {}, 0x00},  {0xFF, 0x13, {}, 0x13},     {0xF0, 0x00, {}, 0x0F},
        {0xF0, 0x00, {0}, 0x0E}, {0xF0, 0x00, {0, 1}, 0x0C}, {0xF0, 0x00, {0, 1, 2, 3}, 0x00},
        {0xF0, 0x10, {3}, 0x17}, {0xFF, 0x00, {0}, 0x00},  // an output wins over a key
        {0x00, 0x00, {2}, 0xFB}, {0x0F, 0x05, {}, 0xF5},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
        Pins({c.driven});
        ASSERT_EQ(FT_OK, panel.SetBitMode(h, c.mask, 1));
        for (int line : c.held) {
            panel.PressKey(line);
        }
        UCHAR nRead = 0xA5;
        ASSERT_EQ(FT_OK, panel.GetBitMode(h, &nRead));
        EXPECT_EQ(c.levels, nRead)
            << std::hex << "mask 0x" << int(c.mask) << " driven 0x" << int(c.driven);
        EXPECT_EQ(c.mask, panel.OutputMask());
        panel.ReleaseAllKeys();
    }
}

TEST_F(EmulatedPanelTest, KeyReadBetweenInstructionsLeavesTheDisplayAlone) {
    Ready();
    Pins(Text("k"));
    panel.PressKey(1);
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xF0, 1));
    UCHAR nRead = 0;
    ASSERT_EQ(FT_OK, panel.GetBitMode(h, &nRead));
    EXPECT_EQ(0x0D, nRead & 0x0F);
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
    EXPECT_TRUE(panel.IsKeyHeld(1));
    panel.ReleaseKey(1);
    EXPECT_FALSE(panel.IsKeyHeld(1));
    Pins(Text("l"));
    EXPECT_EQ("kl              ", panel.RowPicture(0));
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations(panel);
}

// --- what a real panel would not accept ------------------------------------

TEST_F(EmulatedPanelTest, EachViolationIsNoticed) {
    struct Case {
        const char* name;
        bool ready;  // initialise first
        std::vector<BYTE> pins;
        const char* expected;
    };
    const Case cases[] = {
        {"an instruction before the wake-up", false, Byte(0x01), "before the wake-up"},
        {"data before the switch to 4 bits", false,
         Strobe(3) + Strobe(3) + Strobe(3) + Strobe(4, true),
         "written before the switch to 4 bits"},
        {"the switch to 4 bits too early", false, Strobe(3) + Strobe(2),
         "switch to 4 bits after 1"},
        {"E left high", true, {0x01, 0x21}, "E left high at the end of the write"},
        {"unknown instruction 0x00", true, Byte(0x00), "unknown instruction 0x00"},
        {"DDRAM address beyond row 0", true, Byte(0x80 | 0x30),
         "DDRAM address 0x30 does not exist"},
        {"RS rising with E", true, {0x04, 0x34, 0x14}, "RS changed in the same step as E rose"},
        {"RS changing while E is high",
         true,
         {0x04, 0x24, 0x34, 0x14},
         "RS changed while E was high"},
        {"data changing as E falls",
         true,
         {0x04, 0x24, 0x05},
         "changed in the same step as E fell"},
        {"RS differing within a byte", true, Strobe(4) + Strobe(1, true),
         "RS differs between the two nibbles"},
    };
    for (const Case& c : cases) {
        CEmulatedPanel fresh;
        FT_HANDLE hFresh = FT_NO_HANDLE;
        ASSERT_EQ(FT_OK, fresh.Open(0, &hFresh));
        ASSERT_EQ(FT_OK, fresh.SetBitMode(hFresh, 0xFF, 1));
        std::vector<BYTE> pins = c.pins;
        if (c.ready) {
            pins = Strobe(3) + Strobe(3) + Strobe(3) + Strobe(2) + Byte(0x0C) + pins;
        }
        DWORD n = 0;
        ASSERT_EQ(FT_OK, fresh.Write(hFresh, pins.data(), static_cast<DWORD>(pins.size()), &n));
        EXPECT_TRUE(AnyViolationHas(fresh, c.expected)) << c.name << "\n" << AllViolations(fresh);
    }
}

TEST_F(EmulatedPanelTest, LatchWhileDataPinsAreInputsIsNoticed) {
    Ready();
    Pins({0x24});  // E high with a nibble set up
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xF0, 1));
    Pins({0x04});  // E falls while DB4-DB7 are inputs
    EXPECT_TRUE(AnyViolationHas(panel, "nibble latched while pins 0x0F are inputs"))
        << AllViolations(panel);
}

// E as an input floats high; driving it low again is a real falling edge, and
// what the controller takes then was never set up by the program.
TEST_F(EmulatedPanelTest, LatchAfterAllPinsWereInputsIsNoticed) {
    Ready();
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0x00, 1));
    EXPECT_EQ(0xFF, panel.PinLevels());
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
    EXPECT_TRUE(AnyViolationHas(panel, "nibble latched while pins 0x1F are inputs"))
        << AllViolations(panel);
}

TEST_F(EmulatedPanelTest, HalfDoneNibblePairIsNoticedWhenTheLinkStops) {
    Ready();
    Pins(Strobe(4, true));
    EXPECT_TRUE(panel.Violations().empty()) << "half a byte is fine while more may follow";
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0x00, 0));
    EXPECT_TRUE(AnyViolationHas(panel, "nibble pair left half done on leaving bit-bang mode"))
        << AllViolations(panel);
    panel.ClearViolations();
    ASSERT_EQ(FT_OK, panel.Close(h));
    EXPECT_TRUE(AnyViolationHas(panel, "nibble pair left half done at close"))
        << AllViolations(panel);
}

TEST_F(EmulatedPanelTest, ViolationLinesSayWhichCallAndByte) {
    Pins({0x01, 0x21, 0x01});
    ASSERT_EQ(1u, panel.Violations().size()) << AllViolations(panel);
    EXPECT_EQ("FT_Write #3, byte 2 (0x01): nibble 0x01 latched before the wake-up (acts as 0x1F)",
              panel.Violations()[0]);
}

// --- D2XX calls ------------------------------------------------------------

TEST(EmulatedPanelCalls, OpenCloseAndHandles) {
    CEmulatedPanel panel;
    FT_HANDLE h = FT_NO_HANDLE;
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, panel.Open(1, &h));
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, panel.Open(-1, &h));
    EXPECT_FALSE(panel.IsOpen());
    ASSERT_EQ(FT_OK, panel.Open(0, &h));
    EXPECT_TRUE(panel.IsOpen());
    EXPECT_NE(FT_NO_HANDLE, h);
    EXPECT_NE(nullptr, h);

    FT_HANDLE hSecond = FT_NO_HANDLE;
    EXPECT_EQ(FT_DEVICE_NOT_OPENED, panel.Open(0, &hSecond));
    EXPECT_EQ(FT_INVALID_HANDLE, panel.Purge(FT_NO_HANDLE, FT_PURGE_RX));
    EXPECT_EQ(FT_INVALID_HANDLE, panel.Purge(hSecond, FT_PURGE_RX));
    EXPECT_EQ(FT_OK, panel.Purge(h, FT_PURGE_RX | FT_PURGE_TX));
    EXPECT_EQ(FT_OK, panel.ResetDevice(h));
    EXPECT_EQ(FT_OK, panel.SetBaudRate(h, 38400));
    EXPECT_EQ(38400u, panel.BaudRate());
    EXPECT_EQ(FT_INVALID_BAUD_RATE, panel.SetBaudRate(h, 0));
    EXPECT_EQ(38400u, panel.BaudRate());
    EXPECT_EQ(FT_INVALID_PARAMETER, panel.SetBitMode(h, 0xFF, 4));
    EXPECT_EQ(0, panel.BitMode());

    ASSERT_EQ(FT_OK, panel.Close(h));
    EXPECT_FALSE(panel.IsOpen());
    UCHAR n = 0;
    DWORD nWritten = 7;
    BYTE b = 0;
    const struct {
        const char* name;
        FT_STATUS status;
    } closed[] = {
        {"Close", panel.Close(h)},
        {"Write", panel.Write(h, &b, 1, &nWritten)},
        {"SetBaudRate", panel.SetBaudRate(h, 9600)},
        {"ResetDevice", panel.ResetDevice(h)},
        {"Purge", panel.Purge(h, FT_PURGE_TX)},
        {"SetBitMode", panel.SetBitMode(h, 0xFF, 1)},
        {"GetBitMode", panel.GetBitMode(h, &n)},
    };
    for (const auto& c : closed) {
        EXPECT_EQ(FT_INVALID_HANDLE, c.status) << c.name << " on a closed handle";
    }
    EXPECT_EQ(0u, nWritten);

    // A handle from an earlier open does not work on the next one.
    FT_HANDLE hAgain = FT_NO_HANDLE;
    ASSERT_EQ(FT_OK, panel.Open(0, &hAgain));
    EXPECT_NE(h, hAgain);
    EXPECT_EQ(FT_INVALID_HANDLE, panel.Purge(h, FT_PURGE_TX));
}

TEST(EmulatedPanelCalls, PanelKeepsItsStateFromOneOpenToTheNext) {
    CEmulatedPanel panel;
    FT_HANDLE h = FT_NO_HANDLE;
    ASSERT_EQ(FT_OK, panel.Open(0, &h));
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
    std::vector<BYTE> pins =
        Strobe(3) + Strobe(3) + Strobe(3) + Strobe(2) + Byte(0x0C) + Byte(0x01) + Text("kept");
    DWORD n = 0;
    ASSERT_EQ(FT_OK, panel.Write(h, pins.data(), static_cast<DWORD>(pins.size()), &n));
    EXPECT_EQ(pins.size(), n);
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0x00, 0));
    ASSERT_EQ(FT_OK, panel.Close(h));
    ASSERT_EQ(FT_OK, panel.Open(0, &h));
    EXPECT_TRUE(panel.IsInitialised());
    EXPECT_EQ("kept            ", panel.RowPicture(0));

    CEmulatedPanel other;
    EXPECT_FALSE(other.IsInitialised());
    EXPECT_EQ("                ", other.RowPicture(0));
}

TEST(EmulatedPanelCalls, EveryCallIsRecordedWithItsStatus) {
    CEmulatedPanel panel;
    FT_HANDLE h = FT_NO_HANDLE;
    panel.Open(3, &h);
    panel.Open(0, &h);
    panel.SetBitMode(h, 0xF0, 1);
    BYTE bytes[] = {0x01, 0x02};
    DWORD n = 0;
    panel.Write(h, bytes, 2, &n);
    panel.Purge(h, 3);
    panel.SetBaudRate(h, 38400);
    UCHAR v = 0;
    panel.GetBitMode(h, &v);
    panel.ResetDevice(h);
    panel.Close(h);
    panel.Close(h);

    const std::vector<sim::CallRecord>& calls = panel.Calls();
    ASSERT_EQ(10u, calls.size());
    const struct {
        D2xxCall call;
        ULONG arg1, arg2;
        FT_STATUS status;
    } expected[] = {
        {D2xxCall::Open, 3, 0, FT_DEVICE_NOT_FOUND},
        {D2xxCall::Open, 0, 0, FT_OK},
        {D2xxCall::SetBitMode, 0xF0, 1, FT_OK},
        {D2xxCall::Write, 0, 0, FT_OK},
        {D2xxCall::Purge, 3, 0, FT_OK},
        {D2xxCall::SetBaudRate, 38400, 0, FT_OK},
        {D2xxCall::GetBitMode, 0, 0, FT_OK},
        {D2xxCall::ResetDevice, 0, 0, FT_OK},
        {D2xxCall::Close, 0, 0, FT_OK},
        {D2xxCall::Close, 0, 0, FT_INVALID_HANDLE},
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(expected[i].call, calls[i].call) << i;
        EXPECT_EQ(expected[i].arg1, calls[i].arg1) << i;
        EXPECT_EQ(expected[i].arg2, calls[i].arg2) << i;
        EXPECT_EQ(expected[i].status, calls[i].status) << i;
    }
    EXPECT_EQ((std::vector<BYTE>{0x01, 0x02}), calls[3].bytes);
    EXPECT_EQ(2, panel.CountCalls(D2xxCall::Open));
    EXPECT_EQ(2, panel.CountCalls(D2xxCall::Close));
    EXPECT_EQ(1, panel.CountCalls(D2xxCall::Write));
    panel.ClearCalls();
    EXPECT_TRUE(panel.Calls().empty());
    EXPECT_EQ(0, panel.CountCalls(D2xxCall::Open));
}

TEST_F(EmulatedPanelTest, CallLogSwitchedOffStopsGrowingButThePanelStillWorks) {
    Ready();
    panel.SetCallLogging(false);
    EXPECT_TRUE(panel.Calls().empty());
    EXPECT_EQ(FT_OK, Pins(Text("ok")));
    EXPECT_TRUE(panel.Calls().empty());
    EXPECT_EQ("ok              ", panel.RowPicture(0));
    panel.SetCallLogging(true);
    EXPECT_EQ(FT_OK, Pins(Text("!")));
    EXPECT_EQ(1, panel.CountCalls(D2xxCall::Write));
}

// --- failures ----------------------------------------------------------------

TEST_F(EmulatedPanelTest, FailFromStrikesAtTheChosenUseAndDoesNothing) {
    Ready();
    panel.FailFrom(D2xxCall::Write, FT_IO_ERROR, 2);
    EXPECT_EQ(FT_OK, Pins(Text("a")));
    EXPECT_EQ(FT_OK, Pins(Text("b")));
    DWORD nWritten = 99;
    std::vector<BYTE> c = Text("c");
    EXPECT_EQ(FT_IO_ERROR, panel.Write(h, c.data(), static_cast<DWORD>(c.size()), &nWritten));
    EXPECT_EQ(0u, nWritten);
    EXPECT_EQ(FT_IO_ERROR, Pins(Text("d")));
    EXPECT_EQ("ab              ", panel.RowPicture(0));
    // Other calls still work.
    EXPECT_EQ(FT_OK, panel.Purge(h, FT_PURGE_TX));
    std::vector<FT_STATUS> writes;
    for (const sim::CallRecord& rec : panel.Calls()) {
        if (rec.call == D2xxCall::Write) {
            writes.push_back(rec.status);
        }
    }
    ASSERT_LE(4u, writes.size());
    EXPECT_EQ((std::vector<FT_STATUS>{FT_OK, FT_OK, FT_IO_ERROR, FT_IO_ERROR}),
              std::vector<FT_STATUS>(writes.end() - 4, writes.end()));
    EXPECT_EQ(Text("c"), panel.Calls()[panel.Calls().size() - 3].bytes)
        << "a failed write still records the bytes given";
    panel.Replug();
    EXPECT_EQ(FT_OK, Pins(Text("e")));
    EXPECT_EQ("abe             ", panel.RowPicture(0));
}

TEST_F(EmulatedPanelTest, EachCallCanBeMadeToFail) {
    const D2xxCall all[] = {D2xxCall::Close,       D2xxCall::Write, D2xxCall::SetBaudRate,
                            D2xxCall::ResetDevice, D2xxCall::Purge, D2xxCall::SetBitMode,
                            D2xxCall::GetBitMode};
    for (D2xxCall call : all) {
        panel.FailFrom(call, FT_OTHER_ERROR);
    }
    BYTE b = 0x10;
    DWORD n = 0;
    UCHAR v = 0x77;
    EXPECT_EQ(FT_OTHER_ERROR, panel.Write(h, &b, 1, &n));
    EXPECT_EQ(FT_OTHER_ERROR, panel.SetBaudRate(h, 38400));
    EXPECT_EQ(9600u, panel.BaudRate());
    EXPECT_EQ(FT_OTHER_ERROR, panel.ResetDevice(h));
    EXPECT_EQ(FT_OTHER_ERROR, panel.Purge(h, 3));
    EXPECT_EQ(FT_OTHER_ERROR, panel.SetBitMode(h, 0xF0, 1));
    EXPECT_EQ(0xFF, panel.OutputMask());
    EXPECT_EQ(FT_OTHER_ERROR, panel.GetBitMode(h, &v));
    EXPECT_EQ(0x77, v);
    EXPECT_EQ(FT_OTHER_ERROR, panel.Close(h));
    EXPECT_TRUE(panel.IsOpen());
    EXPECT_EQ(0x00, panel.PinLevels());

    CEmulatedPanel other;
    other.FailFrom(D2xxCall::Open, FT_DEVICE_NOT_FOUND, 1);
    FT_HANDLE h1 = FT_NO_HANDLE, h2 = FT_NO_HANDLE;
    EXPECT_EQ(FT_OK, other.Open(0, &h1));
    EXPECT_EQ(FT_OK, other.Close(h1));
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, other.Open(0, &h2));
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(EmulatedPanelTest, UnplugFailsEveryCallAndReplugBringsTheLinkBack) {
    Ready();
    Pins(Text("up"));
    panel.Unplug();
    BYTE b = 0;
    DWORD n = 0;
    UCHAR v = 0;
    FT_HANDLE hOther = FT_NO_HANDLE;
    EXPECT_EQ(FT_IO_ERROR, Pins(Text("x")));
    EXPECT_EQ(FT_IO_ERROR, panel.Write(h, &b, 1, &n));
    EXPECT_EQ(FT_IO_ERROR, panel.SetBitMode(h, 0xF0, 1));
    EXPECT_EQ(FT_IO_ERROR, panel.GetBitMode(h, &v));
    EXPECT_EQ(FT_IO_ERROR, panel.Purge(h, 3));
    EXPECT_EQ(FT_IO_ERROR, panel.ResetDevice(h));
    EXPECT_EQ(FT_IO_ERROR, panel.SetBaudRate(h, 38400));
    EXPECT_EQ(FT_IO_ERROR, panel.Close(h));
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, panel.Open(0, &hOther));
    EXPECT_EQ(FT_NO_HANDLE, hOther);
    EXPECT_EQ("up              ", panel.RowPicture(0));
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, panel.Calls().back().status);
    EXPECT_EQ(FT_IO_ERROR, panel.Calls().end()[-2].status);

    panel.Replug();
    EXPECT_EQ(FT_OK, Pins(Text("!")));
    EXPECT_EQ("up!             ", panel.RowPicture(0));
}

// --- the change listener ---------------------------------------------------

TEST_F(EmulatedPanelTest, ListenerHearsOfVisibleChangesOnly) {
    int nHeard = 0;
    std::string seen;
    panel.SetChangeListener([&] {
        ++nHeard;
        seen = panel.RowPicture(0);
    });
    WakeUp();
    EXPECT_EQ(0, nHeard) << "the display is still off";
    Pins(Byte(0x0C));
    EXPECT_EQ(1, nHeard);
    Pins(Text("A"));
    EXPECT_EQ(2, nHeard);
    EXPECT_EQ("A               ", seen) << "told after the change";
    Pins(Byte(0x85));  // cursor off: moving the address shows nothing
    panel.Purge(h, 3);
    panel.PressKey(0);
    EXPECT_EQ(2, nHeard);
    Pins(Byte(0x40) + Byte(0x1F, true));  // a glyph row changes
    EXPECT_EQ(3, nHeard);
    Pins(Byte(0x0E));  // cursor on
    EXPECT_EQ(4, nHeard);
    Pins(Byte(0x08));  // display off
    EXPECT_EQ(5, nHeard);
}

}  // namespace
