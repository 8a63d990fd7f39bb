// The modules the emulated panel can be: which display-memory address each
// cell shows, as the HD44780 datasheet's addressing and the module makers'
// conventions have it (the row starts here are written from those, not taken
// from the model), one controller or two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/PanelModule.h"
#include "tests/sim/ModuleBench.h"

namespace {

using sim::OneRowAddressing;
using sim::PanelModule;
using sim_test::CModuleBench;
using sim_test::operator+;

// The character a fill puts at an address: 80 different ones for the 80
// addresses of a controller's display memory, a different 80 for the second.
char FillAt(int nAddress, int nController) {
    const int nIndex = nAddress < 0x40 ? nAddress : 40 + (nAddress - 0x40);
    return static_cast<char>(nController == 0 ? 0x21 + nIndex : 0x70 - nIndex);
}

struct ModuleCase {
    const char* size;
    OneRowAddressing addressing;
    std::vector<BYTE> rowStarts;   // the address each row starts at
    std::vector<int> controllers;  // the controller each row is on
    int nSplit;                    // the first cell at 0x40, on a split row
    bool bTwoLine;                 // the function set's N the module is driven with
};

const ModuleCase kModules[] = {
    {"8x1", OneRowAddressing::Split, {0x00}, {0}, 0, false},
    {"8x2", OneRowAddressing::Split, {0x00, 0x40}, {0, 0}, 0, true},
    // The common 16x1 is an 8x2 with its two lines side by side.
    {"16x1", OneRowAddressing::Split, {0x00}, {0}, 8, true},
    {"16x1", OneRowAddressing::Plain, {0x00}, {0}, 0, false},
    {"16x2", OneRowAddressing::Split, {0x00, 0x40}, {0, 0}, 0, true},
    {"16x4", OneRowAddressing::Split, {0x00, 0x40, 0x10, 0x50}, {0, 0, 0, 0}, 0, true},
    {"20x1", OneRowAddressing::Split, {0x00}, {0}, 0, false},
    {"20x2", OneRowAddressing::Split, {0x00, 0x40}, {0, 0}, 0, true},
    {"20x4", OneRowAddressing::Split, {0x00, 0x40, 0x14, 0x54}, {0, 0, 0, 0}, 0, true},
    {"24x2", OneRowAddressing::Split, {0x00, 0x40}, {0, 0}, 0, true},
    {"40x1", OneRowAddressing::Split, {0x00}, {0}, 0, false},
    {"40x2", OneRowAddressing::Split, {0x00, 0x40}, {0, 0}, 0, true},
    // Two 40x2 controllers: rows 0-1 on E, rows 2-3 on the second E.
    {"40x4", OneRowAddressing::Split, {0x00, 0x40, 0x00, 0x40}, {0, 0, 1, 1}, 0, true},
};

std::string CaseName(const ModuleCase& c) {
    return std::string(c.size) + (c.addressing == OneRowAddressing::Plain ? " plain" : "");
}

TEST(PanelModuleTest, EachSizeHasItsRowsWhereTheModulesHaveThem) {
    for (const ModuleCase& c : kModules) {
        SCOPED_TRACE(CaseName(c));
        PanelModule module;
        ASSERT_TRUE(sim::ModuleForSize(c.size, c.addressing, module));
        EXPECT_EQ(c.size, module.SizeText());
        ASSERT_EQ(static_cast<int>(c.rowStarts.size()), module.nRows);
        EXPECT_EQ(c.controllers.back() + 1, module.Controllers());
        for (int r = 0; r < module.nRows; ++r) {
            for (int col = 0; col < module.nColumns; ++col) {
                const int nExpected = c.nSplit > 0 && col >= c.nSplit
                                          ? 0x40 + (col - c.nSplit)
                                          : c.rowStarts[static_cast<size_t>(r)] + col;
                EXPECT_EQ(nExpected, module.AddressOf(col, r)) << "row " << r << ", column " << col;
            }
            EXPECT_EQ(c.controllers[static_cast<size_t>(r)], module.ControllerOf(r));
        }
    }
}

// Every address of each controller filled with a character of its own: each
// cell shows the one at its address, and nothing else shows.
TEST(PanelModuleTest, EachCellShowsItsOwnAddressOnThePanel) {
    for (const ModuleCase& c : kModules) {
        SCOPED_TRACE(CaseName(c));
        PanelModule module;
        ASSERT_TRUE(sim::ModuleForSize(c.size, c.addressing, module));
        CModuleBench b(module);
        EXPECT_EQ(module.nColumns, b.panel.Columns());
        EXPECT_EQ(module.nRows, b.panel.Rows());
        for (int n = 0; n < module.Controllers(); ++n) {
            b.Ready(n, c.bTwoLine ? 0x28 : 0x20);
            for (int a = 0; a < 0x80; ++a) {
                const bool bExists =
                    c.bTwoLine ? (a <= 0x27 || (a >= 0x40 && a <= 0x67)) : a <= 0x4F;
                if (!bExists) continue;
                b.SendByte(static_cast<BYTE>(0x80 | a), false, n);
                b.SendByte(static_cast<BYTE>(FillAt(c.bTwoLine ? a : (a < 0x28 ? a : a + 0x18), n)),
                           true, n);
            }
        }
        std::string expected;
        for (int r = 0; r < module.nRows; ++r) {
            if (r > 0) expected += "\n";
            for (int col = 0; col < module.nColumns; ++col) {
                const int nAddress = c.nSplit > 0 && col >= c.nSplit
                                         ? 0x40 + (col - c.nSplit)
                                         : c.rowStarts[static_cast<size_t>(r)] + col;
                const int nFill = c.bTwoLine || nAddress < 0x28 ? nAddress : nAddress + 0x18;
                expected += FillAt(nFill, c.controllers[static_cast<size_t>(r)]);
            }
        }
        EXPECT_EQ(expected, b.panel.Picture());
        EXPECT_EQ("", b.panel.RowPicture(module.nRows));
        EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();
    }
}

TEST(PanelModuleTest, SizesNoModuleHasAreRefused) {
    for (const char* text : {"", "16", "16x", "x2", "0x2", "16x0", "41x2", "16x5", "24x4", "40x3",
                             "16x2x", "16*2", "-16x2", "016x2 x", "1000x1"}) {
        SCOPED_TRACE(text);
        PanelModule module;
        EXPECT_FALSE(sim::ModuleForSize(text, OneRowAddressing::Split, module));
    }
    PanelModule module;
    EXPECT_TRUE(sim::ModuleForSize(" 20X4 ", OneRowAddressing::Split, module));
    EXPECT_EQ("20x4", module.SizeText());
}

PanelModule Module(const char* size, OneRowAddressing addressing = OneRowAddressing::Split) {
    PanelModule module;
    EXPECT_TRUE(sim::ModuleForSize(size, addressing, module)) << size;
    return module;
}

// Rows 2 and 3 of a 20x4 are the rest of lines 1 and 2: a display shift moves
// them with the lines they belong to, one cell from row 0 into row 2's place.
TEST(PanelModuleTest, FoldedRowsShiftWithTheirLines) {
    CModuleBench b(Module("20x4"));
    b.Ready(0, 0x28);
    b.SendByte(0x80);
    b.SendText("abcdefghijklmnopqrstuvwxyz0123456789ABCD");
    b.SendByte(0x18);  // shift the display left: the line runs round
    EXPECT_EQ(
        "bcdefghijklmnopqrstu\n                    \nvwxyz0123456789ABCDa\n                    ",
        b.panel.Picture());
    b.SendByte(0x1C);
    b.SendByte(0x1C);  // two to the right: the line's last cell shows first
    EXPECT_EQ("Dabcdefghijklmnopqrs", b.panel.RowPicture(0));
    EXPECT_EQ("tuvwxyz0123456789ABC", b.panel.RowPicture(2));
    EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();
}

// --- two controllers ---------------------------------------------------------

// A 40x4's controllers share the data lines and RS; each has its own enable
// line, its own memories and its own busy time.
TEST(PanelModuleTest, FortyByFourHasTwoControllersEachWithItsOwnTime) {
    CModuleBench b(Module("40x4"));
    ASSERT_EQ(2, b.panel.Controllers());
    b.Ready(0, 0x28);
    EXPECT_FALSE(b.panel.IsInitialised(1)) << "the second E was never strobed";
    b.Ready(1, 0x28);
    EXPECT_TRUE(b.panel.IsInitialised(1));

    // A clear on the first keeps it busy 1.52 ms; the second takes a
    // character at once, in the same write.
    b.panel.SetLinkLatencyUs(0);
    b.Write(b.Byte(0x01, false, 0) + b.Byte('Q', true, 1));
    b.Settle();
    EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();
    EXPECT_EQ("Q" + std::string(39, ' '), b.panel.RowPicture(2));
    EXPECT_EQ(1, b.panel.AddressCounter(1));
    EXPECT_EQ(0, b.panel.AddressCounter(0));

    // The same on the first controller comes while it is busy, and is named.
    b.Write(b.Byte(0x01, false, 0) + b.Byte('Q', true, 0));
    b.Settle();
    EXPECT_TRUE(b.AnyViolationHas("controller 1 (E): nibble 0x05 ignored: it came "))
        << b.AllViolations();
    EXPECT_TRUE(b.AnyViolationHas("before the controller was done with the clear"))
        << b.AllViolations();
    b.panel.ClearViolations();

    // Each its own glyphs: glyph 0 in rows 0-1 is the first's, in rows 2-3 the second's.
    b.SendByte(0x40, false, 0);
    for (int i = 0; i < 8; ++i) b.SendByte(0x1F, true, 0);
    b.SendByte(0x80, false, 0);
    b.SendByte(0x00, true, 0);
    b.SendByte(0x80, false, 1);
    b.SendByte(0x00, true, 1);
    EXPECT_EQ((std::array<BYTE, 8>{0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}),
              b.panel.Glyph(0, 0));
    EXPECT_EQ((std::array<BYTE, 8>{}), b.panel.Glyph(0, 1));
    EXPECT_EQ("{0}", b.panel.RowPicture(0).substr(0, 3));
    EXPECT_EQ("{0}", b.panel.RowPicture(2).substr(0, 3));

    // E2 left high is what a key read would latch on the second controller.
    b.Write({b.Enable(1)});
    EXPECT_TRUE(b.AnyViolationHas("E2 left high at the end of the write")) << b.AllViolations();
}

// The second E's pin carries nothing to a module with one controller.
TEST(PanelModuleTest, SecondEnableStrobesNothingOnAModuleWithOneController) {
    CModuleBench b(Module("20x4"));
    b.Ready(0, 0x28);
    b.SendByte('x', true, 1);  // on pin 6, the tavik wiring's second E
    EXPECT_EQ(0, b.panel.AddressCounter());
    EXPECT_EQ(std::string(20, ' '), b.panel.RowPicture(0));
    EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();
}

// --- the line count ----------------------------------------------------------

// With DB0-DB3 tied low the wake-up's switch to 4 bits acts as 0x20: one
// line, so a panel that is sent no function set keeps its line 2 dark; one
// with the function set 0x28 shows it. Left open (the pull-ups) it reads 0x2F.
TEST(PanelModuleTest, TiedLowDataLinesNeedAFunctionSetForTheSecondLine) {
    struct Case {
        const char* name;
        const char* size;
        bool bTiedLow;
        int nFunctionSet;  // after the switch to 4 bits, or -1
        bool bTwoLine;
    };
    const Case cases[] = {
        {"16x2, open, none", "16x2", false, -1, true},
        {"16x2, tied low, none", "16x2", true, -1, false},
        {"16x2, tied low, 0x28", "16x2", true, 0x28, true},
        {"split 16x1, tied low, none", "16x1", true, -1, false},
        {"split 16x1, tied low, 0x28", "16x1", true, 0x28, true},
        {"20x4, tied low, none", "20x4", true, -1, false},
        {"20x4, open, 0x20", "20x4", false, 0x20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PanelModule module = Module(c.size);
        CModuleBench b(module, sim::PinWiring(), c.bTiedLow);
        b.Ready(0, c.nFunctionSet);
        EXPECT_EQ(c.bTwoLine, b.panel.IsTwoLine());
        // Each cell its own letter, written cell by cell at its address.
        std::string expected;
        for (int r = 0; r < module.nRows; ++r) {
            if (r > 0) expected += "\n";
            for (int col = 0; col < module.nColumns; ++col) {
                const char cell = static_cast<char>('A' + (r * module.nColumns + col) % 26);
                const BYTE nAddress = module.AddressOf(col, r);
                b.SendByte(static_cast<BYTE>(0x80 | nAddress));
                b.SendByte(static_cast<BYTE>(cell), true);
                expected += c.bTwoLine || nAddress < 0x40 ? cell : ' ';
            }
        }
        EXPECT_EQ(expected, b.panel.Picture());
        // In one-line mode the line ends at 0x4F: each address past it is named.
        bool bPastTheLine = false;
        for (int r = 0; r < module.nRows; ++r) {
            bPastTheLine = bPastTheLine || module.AddressOf(module.nColumns - 1, r) > 0x4F;
        }
        EXPECT_EQ(!c.bTwoLine && bPastTheLine, b.AnyViolationHas("does not exist in one-line mode"))
            << b.AllViolations();
    }
}

// The line count is given once, by the first function set after the wake-up;
// the datasheet says it cannot be changed after that.
TEST(PanelModuleTest, LineCountIsSetOnceAfterTheWakeUp) {
    CModuleBench b(Module("16x2"));
    b.Ready(0, 0x28);
    b.SendByte(0x20);
    EXPECT_TRUE(b.panel.IsTwoLine());
    EXPECT_TRUE(
        b.AnyViolationHas("function set 0x20 asks for one line after the line count was set"))
        << b.AllViolations();
    b.panel.ClearViolations();
    b.SendByte(0x28);  // the same again changes nothing, and is no fault
    EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();
    b.Ready(0, 0x20);  // a new wake-up: the count can be given again
    EXPECT_FALSE(b.panel.IsTwoLine());
    EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();
}

}  // namespace
