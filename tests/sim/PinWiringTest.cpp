// The wirings the emulated panel can be on: which pin carries which line of
// the module, as the presets' boards wire them (written here from their
// descriptions), or as a settings line writes them out; and what the lines
// beyond the data, RS and E do: R/W, the backlight, the keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/PinWiring.h"
#include "tests/sim/ModuleBench.h"

namespace {

using sim::PinWiring;
using sim_test::CModuleBench;
using sim_test::Pins;
using sim_test::operator+;

struct Expected {
    BYTE data[4];
    BYTE rs, e, e2, rw, backlight;
    bool bActiveLow;
};

void ExpectWiring(const Expected& x, const PinWiring& w) {
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(x.data[i], w.data[i]) << "DB" << 4 + i;
    EXPECT_EQ(x.rs, w.nRs);
    EXPECT_EQ(x.e, w.nE);
    EXPECT_EQ(x.e2, w.nE2);
    EXPECT_EQ(x.rw, w.nRw);
    EXPECT_EQ(x.backlight, w.nBacklight);
    EXPECT_EQ(x.bActiveLow, w.bBacklightActiveLow);
}

TEST(PinWiringTest, PresetsWireTheirBoardsLines) {
    const struct {
        const char* name;
        Expected wiring;
    } cases[] = {
        {"tavik", {{0x01, 0x02, 0x04, 0x08}, 0x10, 0x20, 0x40, 0, 0, false}},
        {"lcdproc", {{0x01, 0x02, 0x04, 0x08}, 0x20, 0x10, 0, 0x40, 0x80, false}},
        {"ft245r", {{0x01, 0x02, 0x04, 0x08}, 0x40, 0x10, 0, 0x20, 0, false}},
        {"LCDproc", {{0x01, 0x02, 0x04, 0x08}, 0x20, 0x10, 0, 0x40, 0x80, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PinWiring w;
        std::string error;
        ASSERT_TRUE(sim::ParseWiring(c.name, w, error)) << error;
        ExpectWiring(c.wiring, w);
    }
    // The default is today's wiring.
    ExpectWiring(cases[0].wiring, PinWiring());
    EXPECT_EQ("tavik, lcdproc, ft245r", sim::WiringPresetNames());
}

TEST(PinWiringTest, WrittenOutWiringsAreReadLineByLine) {
    const struct {
        const char* text;
        Expected wiring;
    } cases[] = {
        {"db4=0 db5=1 db6=2 db7=3 rs=4 e=5 e2=6 backlight=!7",
         {{0x01, 0x02, 0x04, 0x08}, 0x10, 0x20, 0x40, 0, 0x80, true}},
        {"db4=7, db5=6, db6=5, db7=4, rs=0, e=1, rw=2, backlight=3",
         {{0x80, 0x40, 0x20, 0x10}, 0x01, 0x02, 0, 0x04, 0x08, false}},
        {"  E=5 RS=4 DB7=3 DB6=2 DB5=1 DB4=0  ",
         {{0x01, 0x02, 0x04, 0x08}, 0x10, 0x20, 0, 0, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PinWiring w;
        std::string error;
        ASSERT_TRUE(sim::ParseWiring(c.text, w, error)) << error;
        ExpectWiring(c.wiring, w);
        // Written out again, it reads back the same.
        PinWiring again;
        ASSERT_TRUE(sim::ParseWiring(sim::WiringText(w), again, error)) << sim::WiringText(w);
        ExpectWiring(c.wiring, again);
    }
    EXPECT_EQ("db4=0 db5=1 db6=2 db7=3 rs=4 e=5 e2=6", sim::WiringText(PinWiring()));
}

TEST(PinWiringTest, WiringsThatCannotWorkAreRefusedWithWhy) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "is no wiring"},
        {"hd44780", "name one of tavik, lcdproc, ft245r"},
        {"db4=0 db5=1 db6=2 db7=3 rs=4", "e has no pin"},
        {"db4=0 db5=1 db6=2 rs=4 e=5", "db7 has no pin"},
        {"db4=0 db5=1 db6=2 db7=3 rs=4 e=5 rw=5", "pin 5 carries two lines"},
        {"db4=0 db5=1 db6=2 db7=3 rs=4 e=5 e=6", "e is given twice"},
        {"db4=0 db5=1 db6=2 db7=3 rs=4 e=8", "a pin is 0 to 7"},
        {"db4=0 db5=1 db6=2 db7=3 rs=4 e=", "a pin is 0 to 7"},
        {"db4=0 db5=1 db6=2 db7=3 rs=4 e=!5", "a pin is 0 to 7"},
        {"db4=0 db5=1 db6=2 db7=3 rs=4 e=5 led=6", "no such line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PinWiring w;
        w.nE = 0x80;  // left alone on failure
        std::string error;
        EXPECT_FALSE(sim::ParseWiring(c.text, w, error));
        EXPECT_NE(std::string::npos, error.find(c.why)) << error;
        EXPECT_EQ(0x80, w.nE);
    }
}

// Each preset's board drives the panel through its own pins: text reaches
// both rows, and the keys pull the data lines wherever they are.
TEST(PinWiringTest, PanelWorksOnEveryWiring) {
    for (const char* text : {"tavik", "lcdproc", "ft245r", "db4=4 db5=5 db6=6 db7=7 rs=0 e=1 rw=2",
                             "db4=3 db5=2 db6=1 db7=0 rs=7 e=6 backlight=!5"}) {
        SCOPED_TRACE(text);
        PinWiring w;
        std::string error;
        ASSERT_TRUE(sim::ParseWiring(text, w, error)) << error;
        CModuleBench b(sim::PanelModule(), w);
        b.Ready(0, 0x28);
        b.SendByte(0x80);
        b.SendText("Wired");
        b.SendByte(0xC0);
        b.SendText("up");
        EXPECT_EQ("Wired           \nup              ", b.panel.Picture());
        EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();

        // A key read: the data pins become inputs, the held key pulls its line.
        b.panel.PressKey(1);
        ASSERT_EQ(FT_OK, b.panel.SetBitMode(b.h, static_cast<UCHAR>(~w.DataPins()), 1));
        UCHAR nLevels = 0;
        ASSERT_EQ(FT_OK, b.panel.GetBitMode(b.h, &nLevels));
        EXPECT_EQ(w.DataPins() & ~w.data[1], nLevels & w.DataPins());
        ASSERT_EQ(FT_OK, b.panel.SetBitMode(b.h, 0xFF, 1));
        b.panel.ReleaseKey(1);
        EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();
    }
}

// R/W is only ever held low by this program; a strobe with it high would be
// a read, in which the controller drives the data lines itself.
TEST(PinWiringTest, StrobeWithReadWriteHighIsARead) {
    PinWiring w;
    std::string error;
    ASSERT_TRUE(sim::ParseWiring("lcdproc", w, error));
    CModuleBench b(sim::PanelModule(), w);
    b.Ready(0, 0x28);
    b.SendByte(0x80);
    b.nSteady = w.nRw;  // R/W high from the set-up on
    b.Send(b.Byte('r', true));
    EXPECT_TRUE(b.AnyViolationHas("E rose with R/W high: a read")) << b.AllViolations();
    EXPECT_EQ(0, b.panel.AddressCounter()) << "a read writes nothing";
    b.panel.ClearViolations();

    // R/W moving while E is high, or with it.
    b.nSteady = 0;
    const BYTE n = b.Bus(0x4, true);
    b.Send({n, static_cast<BYTE>(n | w.nE), static_cast<BYTE>(n | w.nE | w.nRw), n});
    EXPECT_TRUE(b.AnyViolationHas("R/W changed while E was high")) << b.AllViolations();
    b.Send({n, static_cast<BYTE>(n | w.nE | w.nRw), n});
    EXPECT_TRUE(b.AnyViolationHas("R/W changed in the same step as E rose")) << b.AllViolations();

    // Tied low, where the wiring has no R/W: the same pin is no line at all.
    CModuleBench tavik;
    tavik.Ready(0, 0x28);
    tavik.nSteady = 0x40 | 0x80;  // pins 6 and 7
    tavik.SendText("w");
    EXPECT_EQ("w               ", tavik.panel.RowPicture(0));
    EXPECT_TRUE(tavik.panel.Violations().empty()) << tavik.AllViolations();
}

TEST(PinWiringTest, BacklightFollowsItsPinAndPolarity) {
    struct Case {
        const char* wiring;
        BYTE nLevel;  // the backlight pin's level in the bytes written
        bool bLit;
    };
    const Case cases[] = {
        {"lcdproc", 0x80, true},
        {"lcdproc", 0x00, false},
        {"db4=0 db5=1 db6=2 db7=3 rs=4 e=5 backlight=!7", 0x80, false},
        {"db4=0 db5=1 db6=2 db7=3 rs=4 e=5 backlight=!7", 0x00, true},
        {"tavik", 0x00, true},  // no backlight pin: lit while powered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wiring) + (c.nLevel ? ", pin high" : ", pin low"));
        PinWiring w;
        std::string error;
        ASSERT_TRUE(sim::ParseWiring(c.wiring, w, error));
        CModuleBench b(sim::PanelModule(), w);
        int nHeard = 0;
        b.panel.SetChangeListener([&] { ++nHeard; });
        b.nSteady = c.nLevel;
        b.Ready(0, 0x28);
        EXPECT_EQ(c.bLit, b.panel.IsBacklightOn());
        // Toggled, as the backlight setting would: the views hear of it.
        const int nBefore = nHeard;
        b.Send({static_cast<BYTE>(c.nLevel ^ w.nBacklight)});
        EXPECT_EQ(w.nBacklight ? !c.bLit : c.bLit, b.panel.IsBacklightOn());
        EXPECT_EQ(w.nBacklight ? nBefore + 1 : nBefore, nHeard);
        EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();
        b.panel.Unplug();
        EXPECT_FALSE(b.panel.IsBacklightOn()) << "no power, no light";
    }
}

// The module and wiring are the panel's from its power-up: set once a call
// has reached it, they wait for it to be plugged in again.
TEST(PinWiringTest, ModuleAndWiringTakeEffectAtPowerUp) {
    CModuleBench b;
    sim::PanelModule module;
    ASSERT_TRUE(sim::ModuleForSize("20x4", sim::OneRowAddressing::Split, module));
    PinWiring w;
    std::string error;
    ASSERT_TRUE(sim::ParseWiring("lcdproc", w, error));
    b.panel.SetModule(module);
    b.panel.SetWiring(w);
    EXPECT_EQ(16, b.panel.Columns());
    EXPECT_EQ(0x20, b.panel.Wiring().nE);
    b.panel.Unplug();
    b.panel.Replug();
    EXPECT_EQ(20, b.panel.Columns());
    EXPECT_EQ(4, b.panel.Rows());
    EXPECT_EQ(0x10, b.panel.Wiring().nE);
}

}  // namespace
