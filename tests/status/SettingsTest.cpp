// The settings file: the pages, scales and panel it chooses, and the one
// message a file with faults gives, over files of the tests'; files that are
// no settings file; --panel.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "status/Settings.h"
#include "tests/status/SettingsCases.h"
#include "tests/support/TempFile.h"

namespace {

using tavik_test::ChoicesText;
using tavik_test::CTempFile;
using tavik_test::FileCase;
using tavik_test::kDefaultPages;
using tavik_test::kFileCases;
using tavik_test::PageNames;
using tavik_test::PanelText;
using tavik_test::WithPath;

struct RateCase {
    const char* pszText;
    bool bParsed;
    uint64_t bytes;
};

const RateCase kRateCases[] = {
    {"200MB/s", true, 200ull << 20},
    {"1000KB/s", true, 1000ull << 10},
    {" 1.5 GB/s ", true, 3ull << 29},
    {"0.5KB/s", true, 512},
    {"512b/s", true, 512},  // units in any case
    {"10mb/s", true, 10ull << 20},
    {"200MB", false, 0},  // a rate needs its "/s"
    {"200", false, 0},
    {"MB/s", false, 0},
    {"1.MB/s", false, 0},
    {".5MB/s", false, 0},
    {"0KB/s", false, 0},  // no bar has a full scale of nothing
    {"-1KB/s", false, 0},
    {"200TB/s", false, 0},
    {"99999999999999999999GB/s", false, 0},  // past what 64 bits hold
    {"", false, 0},
};

TEST(SettingsTest, Rates) {
    for (const RateCase& c : kRateCases) {
        SCOPED_TRACE(c.pszText);
        uint64_t bytes = 7;
        ASSERT_EQ(ParseRate(c.pszText, bytes), c.bParsed);
        EXPECT_EQ(bytes, c.bParsed ? c.bytes : 7u);
    }
}

TEST(SettingsTest, Files) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.pszName);
        CTempFile file(c.text);
        std::string message = "unset";
        const CSettings settings = LoadSettings(file.Path(), false, message);
        EXPECT_EQ(PageNames(settings.pages), PageNames(c.pages));
        EXPECT_EQ(settings.diskFullBytes, c.diskFull);
        EXPECT_EQ(settings.networkFullBytes, c.networkFull);
        EXPECT_EQ(settings.temperatureFullC, c.nTemperatureFull);
        EXPECT_EQ(message, WithPath(c.pszMessage, file.Path()));
        if (c.pszPanel)
            EXPECT_EQ(PanelText(settings.panel), c.pszPanel);
        else
            EXPECT_TRUE(settings.panel == PanelConfig()) << PanelText(settings.panel);
        EXPECT_EQ(ChoicesText(settings), c.pszChoices ? c.pszChoices : DEFAULT_CHOICES);
    }
}

// A file of thousands of faults is told of by its first fifty, and how many
// more there were.
TEST(SettingsTest, ManyFaultsAreCounted) {
    std::string text = "[pages]\n";
    for (int i = 0; i < 1000; ++i) text += "x\n";
    CTempFile file(text);
    std::string message;
    LoadSettings(file.Path(), false, message);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 50);
    EXPECT_NE(message.find("\n" + file.Path() + ": and 951 more"), std::string::npos)
        << message.substr(message.size() - 200);
}

// Names once listed for the Windows call in a buffer of 8192 bytes: a list
// that filled 8191 of them, with another name after, was copied past the
// buffer's end, and names beyond it were dropped. Here the [pages] keys, and
// then the sections, fill exactly that before one more; every one is read.
TEST(SettingsTest, NamesPastEightKibibytesAreRead) {
    // 40 names of 199 bytes and one of 190, each with the NUL that ended it:
    // 40 * 200 + 191 = 8191. Each its own: "k00xxx...", "k01xxx...".
    auto name = [](int i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        return "k" + number + std::string(i == 40 ? 187 : 196, 'x');
    };
    size_t nListed = 0;
    std::string keys = "[pages]\n", sections;
    for (int i = 0; i <= 40; ++i) {
        keys += name(i) + " = disk\n";
        sections += "[" + name(i) + "]\nfull = 1MB/s\n";
        nListed += name(i).size() + 1;
    }
    ASSERT_EQ(nListed, 8191u);

    for (const std::string& text : {keys + "1 = clock\n", sections + "[pages]\n1 = clock\n"}) {
        CTempFile file(text);
        std::string message;
        const CSettings settings = LoadSettings(file.Path(), false, message);
        EXPECT_EQ(PageNames(settings.pages), "clock ") << "the name after the full list";
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 40) << message;
    }
}

// No file where the program looks is the usual case: the defaults, in
// silence. A file the user named, or one that is there but cannot be read,
// is worth a word.
TEST(SettingsTest, FileThatCannotBeRead) {
    CTempFile folder("");
    const std::string missing = (folder.Folder() / "none.conf").string();
    std::string message = "unset";
    CSettings settings = LoadSettings(missing, false, message);
    EXPECT_EQ(message, "");
    EXPECT_EQ(PageNames(settings.pages), PageNames(kDefaultPages));

    // Named, it ends the program, which the message leaves to the caller.
    CSettingsLoad load = ReadSettings(missing, true);
    EXPECT_EQ(load.message, missing + ": cannot be read (No such file or directory)");
    EXPECT_TRUE(load.bUnreadable);
    EXPECT_EQ(PageNames(load.settings.pages), PageNames(kDefaultPages));

    // There, but no file to read: told even where the program looked itself.
    const std::string fifo = (folder.Folder() / "fifo.conf").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CTempFile big(std::string(70000, ';'));
    const struct {
        std::string path;
        const char* pszWhy;
    } refused[] = {
        {folder.Folder().string(), "a directory, not a regular file"},
        {fifo, "a FIFO, not a regular file"},
        {"/dev/zero", "a character device, not a regular file"},
        {big.Path(), "larger than 64 KiB"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path);
        load = ReadSettings(r.path, false);
        EXPECT_EQ(load.message, r.path + ": cannot be read (" + r.pszWhy +
                                    "); the program runs as it does without one");
        EXPECT_TRUE(load.bUnreadable);
        EXPECT_EQ(PageNames(load.settings.pages), PageNames(kDefaultPages));
    }
}

// The program's own way in: a file named must be there; without one, the
// user's file in its XDG place is read.
TEST(SettingsTest, ProgramSettings) {
    CTempFile file("[pages]\n1 = disk\n");
    CSettingsSource named;
    named.bNamed = true;
    named.named = file.Path();
    CSettingsLoad load = LoadProgramSettings(named);
    EXPECT_EQ(load.message, "");
    EXPECT_EQ(PageNames(load.settings.pages), "disk ");

    const std::string missing = (file.Folder() / "none.conf").string();
    named.named = missing;
    load = LoadProgramSettings(named);
    EXPECT_EQ(load.message, missing + ": cannot be read (No such file or directory)");
    EXPECT_TRUE(load.bUnreadable);
    // Read again while the program runs: the settings in force stay.
    load = LoadProgramSettings(named, true);
    EXPECT_EQ(load.message, missing + ": cannot be read (No such file or directory)\n" + missing +
                                ": read again, and not used for what is said above; the settings "
                                "in force stay");

    // The user's file, where the XDG rules put it, wins over /etc/tavik.conf.
    std::filesystem::create_directories(file.Folder() / "tavik");
    std::filesystem::rename(file.Path(), file.Folder() / "tavik" / "tavik.conf");
    const char* pszOld = getenv("XDG_CONFIG_HOME");
    const std::string old = pszOld ? pszOld : "";
    setenv("XDG_CONFIG_HOME", file.Folder().c_str(), 1);
    load = LoadProgramSettings(CSettingsSource());
    if (pszOld)
        setenv("XDG_CONFIG_HOME", old.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(load.message, "");
    EXPECT_EQ(PageNames(load.settings.pages), "disk ");
}

struct PanelOptionCase {
    const char* pszOption;
    const char* pszPanel;  // as PanelText shows it; null: refused
    const char* pszError;
};

const PanelOptionCase kPanelOptionCases[] = {
    {"20x4",
     "20x4 rows 00 40 14 54; db4=0 db5=1 db6=2 db7=3 rs=4 e=5; keys next next none none; "
     "backlight on; explicit",
     ""},
    {"20x4,lcdproc",
     "20x4 rows 00 40 14 54; db4=0 db5=1 db6=2 db7=3 rs=5 e=4 rw=6 backlight=7; "
     "keys next next none none; backlight on; explicit",
     ""},
    {"16x2",
     "16x2 rows 00 40; db4=0 db5=1 db6=2 db7=3 rs=4 e=5; keys next next none none; "
     "backlight on; explicit",
     ""},
    {"40x4",
     "40x4 rows 00 40 00/E2 40/E2; db4=0 db5=1 db6=2 db7=3 rs=4 e=5 e2=6; "
     "keys next next none none; backlight on; explicit",
     ""},
    {"17x5", nullptr,
     "'17x5' is no panel size (COLSxROWS: 1 to 4 rows of up to 40 columns, such as 16x2 or "
     "20x4)"},
    {"", nullptr,
     "'' is no panel size (COLSxROWS: 1 to 4 rows of up to 40 columns, such as 16x2 or 20x4)"},
    {"20x4,bogus", nullptr, "\"bogus\" is no preset (tavik, lcdproc, ft245r) and no LINE=PIN"},
    {"40x4,lcdproc", nullptr, "40x4 has two controllers: the wiring needs e2"},
};

TEST(SettingsTest, PanelOption) {
    for (const PanelOptionCase& c : kPanelOptionCases) {
        SCOPED_TRACE(c.pszOption);
        PanelConfig panel;
        std::string error;
        ASSERT_EQ(ApplyPanelOption(c.pszOption, panel, error), c.pszPanel != nullptr) << error;
        EXPECT_EQ(error, c.pszError);
        EXPECT_EQ(PanelText(panel), c.pszPanel ? c.pszPanel : PanelText(PanelConfig()));
    }
}

// --panel stands over the file's size and pins; the rest of its [panel] stays.
TEST(SettingsTest, PanelOptionOverTheFile) {
    CTempFile file("[panel]\nsize = 16x1\nkeys = previous next\n[pages]\n1 = clock\n");
    CSettingsSource source;
    source.bNamed = true;
    source.named = file.Path();
    source.panel = "20x2,ft245r";
    CSettingsLoad load = LoadProgramSettings(source);
    EXPECT_EQ(load.message, "");
    EXPECT_EQ(PageNames(load.settings.pages), "clock ");
    EXPECT_EQ(PanelText(load.settings.panel),
              "20x2 rows 00 40; db4=0 db5=1 db6=2 db7=3 rs=6 e=4 rw=5; "
              "keys previous next none none; backlight on; explicit");

    // Without a file too, for a quick try.
    source = CSettingsSource();
    source.bNamed = true;
    source.named = (file.Folder() / "none.conf").string();
    source.panel = "20x4";
    load = LoadProgramSettings(source);
    EXPECT_EQ(PanelText(load.settings.panel),
              "20x4 rows 00 40 14 54; db4=0 db5=1 db6=2 db7=3 rs=4 e=5; "
              "keys next next none none; backlight on; explicit");
}

}  // namespace

// [panel] device names the chip and nothing of the panel: alone it keeps the
// default panel's start-up bytes; beside a size, the size still counts.
TEST(SettingsTest, PanelDevice) {
    const struct {
        const char* pszText;
        const char* pszDevice;
        bool bExplicitSetUp;
        int nColumns;
    } cases[] = {
        {"[panel]\ndevice = A50285BI\n", "A50285BI", false, 16},
        {"[panel]\nDevice = \"FT232R USB UART\" ; the one on the left\n", "FT232R USB UART", false,
         16},
        {"[panel]\ndevice = 1\nsize = 20x4\npins = lcdproc\n", "1", true, 20},
        {"[panel]\nsize = 20x4\npins = lcdproc\n", "", true, 20},
        {"[pages]\n1 = clock\n", "", false, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszText);
        const CSettingsLoad load = ParseSettings("tavik.ini", c.pszText);
        EXPECT_EQ(load.message, "");
        EXPECT_EQ(load.settings.device, c.pszDevice);
        EXPECT_EQ(load.settings.panel.bExplicitSetUp, c.bExplicitSetUp);
        EXPECT_EQ(load.settings.panel.geometry.nColumns, c.nColumns);
    }
    // Another chip is other settings: the program opens again.
    EXPECT_NE(ParseSettings("a", "[panel]\ndevice = A\n").settings,
              ParseSettings("a", "[panel]\ndevice = B\n").settings);
}

// [server] listen: where the LCDproc server listens, given out in full; no
// server without it, nor with an address that is none.
TEST(SettingsTest, ServerListen) {
    struct {
        const char* pszText;
        const char* pszListen;
        const char* pszMessage;
    } const kCases[] = {
        {"[pages]\n1 = title\n", "", ""},
        {"[server]\nlisten = 127.0.0.1:13666\n", "127.0.0.1:13666", ""},
        {"[server]\nlisten = localhost\n", "127.0.0.1:13666", ""},
        {"[server]\nlisten = [::1]:1234\n", "[::1]:1234", ""},
        // Any address, when it is written out; the program says so when it listens.
        {"[server]\nlisten = 0.0.0.0:13666\n", "0.0.0.0:13666", ""},
        {"[server]\nlisten = lcd.example:13666\n", "",
         "FILE:2: [server] listen = lcd.example:13666: 'lcd.example' is no numeric IPv4 address "
         "(nor localhost); no server runs"},
        {"[server]\nlisten = 127.0.0.1:0\n", "",
         "FILE:2: [server] listen = 127.0.0.1:0: '0' is no port (1-65535); no server runs"},
        {"[server]\nport = 1\n", "", "FILE:2: [server] port: no such setting (there is listen)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszText);
        CTempFile file(c.pszText);
        std::string message;
        const CSettings settings = LoadSettings(file.Path(), false, message);
        EXPECT_EQ(settings.serverListen, c.pszListen);
        std::string expected = c.pszMessage;
        const size_t at = expected.find("FILE");
        if (at != std::string::npos) expected.replace(at, 4, file.Path());
        EXPECT_EQ(message, expected);
    }
}
