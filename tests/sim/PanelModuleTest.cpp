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

}  // namespace
