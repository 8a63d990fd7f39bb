// The panel as the settings describe it: sizes and where their rows are, the
// wirings by name or written out, the keys. Each table row is what a user may
// write in the [panel] section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/PanelConfig.h"

namespace {

std::string PinsText(const PanelPins& p) {
    char sz[96];
    std::snprintf(sz, sizeof sz, "db %02x %02x %02x %02x rs %02x e %02x e2 %02x rw %02x bl %s%02x",
                  p.data[0], p.data[1], p.data[2], p.data[3], p.rs, p.e, p.e2, p.rw,
                  p.bBacklightActiveLow ? "!" : "", p.backlight);
    return sz;
}

TEST(PanelConfigTest, SizesGiveTheirRowsAndControllers) {
    struct Case {
        const char* text;
        bool bPlainOneRow;
        int nColumns, nRows;
        std::vector<int> rowStart;
        std::vector<int> controller;
        int nSplit;
        bool bTwoLines;
    };
    const Case cases[] = {
        {"8x1", false, 8, 1, {0x00}, {0}, 0, false},
        {"8x2", false, 8, 2, {0x00, 0x40}, {0, 0}, 0, true},
        // The common 16x1 is an 8x2 behind the glass; the plain one is one line.
        {"16x1", false, 16, 1, {0x00}, {0}, 8, true},
        {"16x1", true, 16, 1, {0x00}, {0}, 0, false},
        {"16x2", false, 16, 2, {0x00, 0x40}, {0, 0}, 0, true},
        {"16x4", false, 16, 4, {0x00, 0x40, 0x10, 0x50}, {0, 0, 0, 0}, 0, true},
        {"20x1", false, 20, 1, {0x00}, {0}, 0, false},
        {"20x2", false, 20, 2, {0x00, 0x40}, {0, 0}, 0, true},
        {"20x4", false, 20, 4, {0x00, 0x40, 0x14, 0x54}, {0, 0, 0, 0}, 0, true},
        {"24x2", false, 24, 2, {0x00, 0x40}, {0, 0}, 0, true},
        {"40x1", false, 40, 1, {0x00}, {0}, 0, false},
        {"40x2", false, 40, 2, {0x00, 0x40}, {0, 0}, 0, true},
        // Two 40x2 controllers, the second on its own E.
        {"40x4", false, 40, 4, {0x00, 0x40, 0x00, 0x40}, {0, 0, 1, 1}, 0, true},
        {"20X4", false, 20, 4, {0x00, 0x40, 0x14, 0x54}, {0, 0, 0, 0}, 0, true},
        {" 20x2\t", false, 20, 2, {0x00, 0x40}, {0, 0}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.bPlainOneRow ? " plain" : ""));
        PanelGeometry g;
        ASSERT_TRUE(ParsePanelSize(c.text, c.bPlainOneRow, g));
        EXPECT_EQ(g.nColumns, c.nColumns);
        EXPECT_EQ(g.nRows, c.nRows);
        for (int r = 0; r < c.nRows; ++r) {
            EXPECT_EQ(g.rowStart[r], c.rowStart[static_cast<size_t>(r)]) << "row " << r;
            EXPECT_EQ(g.Controller(r), c.controller[static_cast<size_t>(r)]) << "row " << r;
        }
        EXPECT_EQ(g.nSplitColumn, c.nSplit);
        EXPECT_EQ(g.bTwoLineMode, c.bTwoLines);
        EXPECT_EQ(g.Controllers(), c.nRows == 4 && c.nColumns == 40 ? 2 : 1);
        EXPECT_EQ(PanelSizeText(g), std::to_string(c.nColumns) + "x" + std::to_string(c.nRows));
        // The last cell of the last row, where the row start alone does not tell.
        const int nLast = c.nColumns - 1;
        const int nExpected = c.nSplit ? 0x40 + nLast - c.nSplit
                                       : c.rowStart[static_cast<size_t>(c.nRows - 1)] + nLast;
        EXPECT_EQ(g.Address(nLast, c.nRows - 1), nExpected);
    }

    // The split 16x1: cells 0-7 at 0x00, 8-15 at 0x40.
    PanelGeometry split;
    ASSERT_TRUE(ParsePanelSize("16x1", false, split));
    EXPECT_EQ(split.Address(7, 0), 0x07);
    EXPECT_EQ(split.Address(8, 0), 0x40);
    EXPECT_EQ(split.Address(15, 0), 0x47);

    // The default is the panel Tavik has always driven.
    PanelGeometry fromText, byDefault;
    ASSERT_TRUE(ParsePanelSize("16x2", false, fromText));
    EXPECT_EQ(PanelSizeText(byDefault), "16x2");
    for (int r = 0; r < 2; ++r) EXPECT_EQ(fromText.rowStart[r], byDefault.rowStart[r]);
}

TEST(PanelConfigTest, SizesNoModuleHasAreRefused) {
    const char* const bad[] = {
        "",     "16",   "x2",    "16x", "0x2",  "16x0", "41x1",   "16x5",  "100x2", "24x4",
        "21x4", "40x3", "16x2x", "ax2", "16xb", "-1x2", "16 x 2", "16x-2", "1 6x2", "16*2",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        PanelGeometry g;
        g.nColumns = 7;  // a refused size leaves the geometry alone
        EXPECT_FALSE(ParsePanelSize(text, false, g));
        EXPECT_EQ(g.nColumns, 7);
    }
}

TEST(PanelConfigTest, WiringsByNameOrWrittenOut) {
    PanelPins lcdproc;
    lcdproc.rs = 0x20;
    lcdproc.e = 0x10;
    lcdproc.rw = 0x40;
    lcdproc.backlight = 0x80;
    PanelPins ft245r;
    ft245r.rs = 0x40;
    ft245r.e = 0x10;
    ft245r.rw = 0x20;
    PanelPins moved;  // every line somewhere else, the backlight lit low
    moved.data[0] = 0x10;
    moved.data[1] = 0x20;
    moved.data[2] = 0x40;
    moved.data[3] = 0x80;
    moved.rs = 0x01;
    moved.e = 0x02;
    moved.rw = 0x04;
    moved.backlight = 0x08;
    moved.bBacklightActiveLow = true;
    PanelPins withE2;
    withE2.e2 = 0x40;

    struct Case {
        const char* text;
        PanelPins pins;
    };
    const Case cases[] = {
        {"tavik", PanelPins()},
        {"lcdproc", lcdproc},
        {"LCDproc", lcdproc},
        {" ft245r ", ft245r},
        {"db4=0 db5=1 db6=2 db7=3 rs=4 e=5", PanelPins()},
        {"e=5, rs=4, db7=3, db6=2, db5=1, db4=0", PanelPins()},
        {"db4=0 db5=1 db6=2 db7=3 rs=5 e=4 rw=6 backlight=7", lcdproc},
        {"db4=4 db5=5 db6=6 db7=7 rs=0 e=1 rw=2 backlight=!3", moved},
        {"DB4=0 DB5=1 DB6=2 DB7=3 RS=4 E=5 E2=6", withE2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PanelPins pins;
        pins.rs = 0x80;  // overwritten
        std::string error;
        ASSERT_TRUE(ParsePanelPins(c.text, pins, error)) << error;
        EXPECT_EQ(PinsText(pins), PinsText(c.pins));
    }
    EXPECT_EQ(PanelPinPresets(), "tavik, lcdproc, ft245r");
}

TEST(PanelConfigTest, WiringsThatCannotBeAreRefusedWithWhy) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "no pin for db4"},
        {"bogus", "\"bogus\" is no preset (tavik, lcdproc, ft245r) and no LINE=PIN"},
        {"db4=0 db5=1 db6=2 db7=3 rs=4", "no pin for e"},
        {"db4=0 db5=1 db6=2 rs=4 e=5", "no pin for db7"},
        {"db4=0 db5=0 db6=2 db7=3 rs=4 e=5", "\"db5=0\": that line or pin is given twice"},
        {"db4=0 db4=1 db6=2 db7=3 rs=4 e=5", "\"db4=1\": that line or pin is given twice"},
        {"db4=0 db5=1 db6=2 db7=3 rs=4 e=5 backlight=!5",
         "\"backlight=!5\": that line or pin is given twice"},
        {"db4=0 db5=1 db6=2 db7=3 rs=8 e=5", "\"rs=8\": a pin is 0-7"},
        {"db4=0 db5=1 db6=2 db7=3 rs=!4 e=5", "\"rs=!4\": a pin is 0-7"},
        {"db4=0 db5=1 db6=2 db7=3 rs= e=5", "\"rs=\": a pin is 0-7"},
        {"db4=0 db5=1 db6=2 db7=3 rs=4 en=5",
         "\"en\" is no line (db4, db5, db6, db7, rs, e, e2, rw, backlight)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PanelPins pins;
        std::string error;
        EXPECT_FALSE(ParsePanelPins(c.text, pins, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(PinsText(pins), PinsText(PanelPins())) << "a refused wiring changes nothing";
    }
}

TEST(PanelConfigTest, TheSecondControllersEnableIsFoundOrAskedFor) {
    struct Case {
        const char* size;
        const char* pins;
        bool bComplete;
        BYTE nE2;
    };
    const Case cases[] = {
        // Tavik's own wiring leaves pin 6 free for it.
        {"40x4", "tavik", true, 0x40},
        {"40x4", "db4=0 db5=1 db6=2 db7=3 rs=4 e=5 e2=7", true, 0x80},
        // LCDproc's has R/W on pin 6: no pin to take.
        {"40x4", "lcdproc", false, 0},
        {"40x4", "db4=0 db5=1 db6=2 db7=3 rs=7 e=6", false, 0},
        {"20x4", "lcdproc", true, 0},
        {"16x2", "tavik", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " on " + c.pins);
        PanelGeometry g;
        PanelPins pins;
        std::string error;
        ASSERT_TRUE(ParsePanelSize(c.size, false, g));
        ASSERT_TRUE(ParsePanelPins(c.pins, pins, error)) << error;
        EXPECT_EQ(CompletePanelPins(g, pins, error), c.bComplete);
        EXPECT_EQ(pins.e2, c.nE2);
        if (!c.bComplete) {
            EXPECT_EQ(error, "40x4 has two controllers: the wiring needs e2");
        }
    }
}

TEST(PanelConfigTest, KeysEachDoWhatTheirLineSays) {
    using A = KeyAction;
    struct Case {
        const char* text;
        bool bParsed;
        std::vector<A> actions;
        const char* error;
    };
    const Case cases[] = {
        {"next next", true, {A::Next, A::Next, A::None, A::None}, ""},
        {"next next previous", true, {A::Next, A::Next, A::Previous, A::None}, ""},
        {"NEXT, Previous", true, {A::Next, A::Previous, A::None, A::None}, ""},
        {"none next none previous", true, {A::None, A::Next, A::None, A::Previous}, ""},
        {"", true, {A::None, A::None, A::None, A::None}, ""},
        {"next next next next next", false, {}, "at most four keys, one on each data line"},
        {"next back", false, {}, "\"back\" is no key action (next, previous, none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PanelKeys keys;
        std::string error;
        EXPECT_EQ(ParsePanelKeys(c.text, keys, error), c.bParsed);
        const std::vector<A> expected =
            c.bParsed ? c.actions : std::vector<A>{A::Next, A::Next, A::None, A::None};
        EXPECT_EQ(std::vector<A>(std::begin(keys.line), std::end(keys.line)), expected);
        EXPECT_EQ(error, c.error);
    }
}

TEST(PanelConfigTest, TheOutputsAreEveryWiredPin) {
    PanelPins pins;
    EXPECT_EQ(pins.Outputs(), 0x3F);
    std::string error;
    ASSERT_TRUE(ParsePanelPins("lcdproc", pins, error));
    EXPECT_EQ(pins.Outputs(), 0xFF);
    ASSERT_TRUE(ParsePanelPins("ft245r", pins, error));
    EXPECT_EQ(pins.Outputs(), 0x7F);
}

}  // namespace
