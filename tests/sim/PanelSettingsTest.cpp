// The emulated panel a settings file's [panel] section describes, as the
// emulated FTD2XX.dll plugs it in: read with the profile call, understood by
// the emulator's own reading of sizes and wirings.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "sim/PanelSettings.h"

namespace {

// Each call writes to the same path, so a caller has to read the settings back before writing the
// next ones.
std::string WriteSettings(const std::string& text) {
    const std::string path = ::testing::TempDir() + "tavik-panel-settings.ini";
    // Opening truncates the file, so nothing of the previous case is left in it. The unnamed
    // stream is destroyed at the end of this statement, which flushes and closes it before the
    // path is returned to a reader.
    std::ofstream(path) << text;
    return path;
}

TEST(PanelSettingsTest, SectionChoosesTheModuleAndItsWiring) {
    const struct {
        const char* text;
        const char* size;
        // 8 for a 16x1 module unless its addressing is plain; 0 means the row is not split.
        int nSplit;
        // Bit masks rather than pin numbers: e=5 is expected as 1 << 5 = 0x20, and 0 means the
        // line has no pin.
        BYTE nE, nRs, nE2, nBacklight;
        bool bActiveLow;
        // A setting that can't be used leaves its default and a note, while the others still
        // count: "addressing = halves" keeps the 16x1 size and its split at 8. A 40x4 on a wiring
        // without e2 keeps both settings and is only noted.
        const char* note;  // a part of it, or "" for none
    } cases[] = {
        {"", "16x2", 0, 0x20, 0x10, 0x40, 0, false, ""},
        {"[pages]\n1 = title\n", "16x2", 0, 0x20, 0x10, 0x40, 0, false, ""},
        {"[panel]\nsize = 20x4\n", "20x4", 0, 0x20, 0x10, 0x40, 0, false, ""},
        {"[panel]\nsize = 16x1\n", "16x1", 8, 0x20, 0x10, 0x40, 0, false, ""},
        {"[panel]\nsize = 16x1\naddressing = plain\n", "16x1", 0, 0x20, 0x10, 0x40, 0, false, ""},
        {"[PANEL]\nSize = 40x4\nPins = tavik\n", "40x4", 0, 0x20, 0x10, 0x40, 0, false, ""},
        {"[panel]\npins = lcdproc\n", "16x2", 0, 0x10, 0x20, 0, 0x80, false, ""},
        {"[panel]\nsize = 20x2\npins = db4=0 db5=1 db6=2 db7=3 rs=4 e=5 backlight=!7\n", "20x2", 0,
         0x20, 0x10, 0, 0x80, true, ""},
        {"[panel]\nsize = 13x7\n", "16x2", 0, 0x20, 0x10, 0x40, 0, false,
         "size = 13x7 is no module size"},
        {"[panel]\npins = db4=0\n", "16x2", 0, 0x20, 0x10, 0x40, 0, false,
         "pins = db4=0: db5 has no pin"},
        {"[panel]\nsize = 16x1\naddressing = halves\n", "16x1", 8, 0x20, 0x10, 0x40, 0, false,
         "addressing = halves is neither split nor plain"},
        {"[panel]\nsize = 40x4\npins = lcdproc\n", "40x4", 0, 0x10, 0x20, 0, 0x80, false,
         "the wiring has no e2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const sim::PanelSettings settings = sim::ReadPanelSettings(WriteSettings(c.text));
        EXPECT_EQ(c.size, settings.module.SizeText());
        EXPECT_EQ(c.nSplit, settings.module.nSplitColumn);
        EXPECT_EQ(c.nE, settings.wiring.nE);
        EXPECT_EQ(c.nRs, settings.wiring.nRs);
        EXPECT_EQ(c.nE2, settings.wiring.nE2);
        EXPECT_EQ(c.nBacklight, settings.wiring.nBacklight);
        EXPECT_EQ(c.bActiveLow, settings.wiring.bBacklightActiveLow);
        // An empty expectation needs its own exact comparison, since find("") matches at position
        // 0 of any string and would let an unexpected note pass.
        if (*c.note == '\0') {
            EXPECT_EQ("", settings.note);
        } else {
            EXPECT_NE(std::string::npos, settings.note.find(c.note)) << settings.note;
        }
    }
}

TEST(PanelSettingsTest, NoFileIsTheDefaultPanel) {
    const sim::PanelSettings settings =
        sim::ReadPanelSettings(::testing::TempDir() + "no-such.ini");
    EXPECT_EQ("16x2", settings.module.SizeText());
    EXPECT_EQ("", settings.note);
    // An empty path gives the default size too, just as a missing file does.
    EXPECT_EQ("16x2", sim::ReadPanelSettings("").module.SizeText());
}

}  // namespace
