// The settings file: the pages and scales it chooses, and the one message a
// file with faults gives, over files of the tests'.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "status/Settings.h"
#include "tests/status/SettingsCases.h"
#include "tests/support/TempFile.h"

namespace {

using tavik_test::CTempFile;
using tavik_test::FileCase;
using tavik_test::kDefaultPages;
using tavik_test::kFileCases;
using tavik_test::PageNames;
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
        CTempFile file(c.pszText);
        std::string message = "unset";
        const CSettings settings = LoadSettings(file.Path(), false, message);
        EXPECT_EQ(PageNames(settings.pages), PageNames(c.pages));
        EXPECT_EQ(settings.diskFullBytes, c.diskFull);
        EXPECT_EQ(settings.networkFullBytes, c.networkFull);
        EXPECT_EQ(settings.temperatureFullC, c.nTemperatureFull);
        EXPECT_EQ(message, WithPath(c.pszMessage, file.Path()));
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

    settings = LoadSettings(missing, true, message);
    EXPECT_EQ(message, missing +
                           ": cannot be read (No such file or directory); the program runs as it "
                           "does without one");
    EXPECT_EQ(PageNames(settings.pages), PageNames(kDefaultPages));

    // A folder where the file should be: there, but not a file to read.
    settings = LoadSettings(folder.Folder().string(), false, message);
    EXPECT_NE(message, "");
    EXPECT_EQ(PageNames(settings.pages), PageNames(kDefaultPages));
}

// The program's own way in: a file named must be there; without one, the
// user's file in its XDG place is read.
TEST(SettingsTest, ProgramSettings) {
    CTempFile file("[pages]\n1 = disk\n");
    std::string message = "unset";
    CSettings settings = LoadProgramSettings(file.Path().c_str(), message);
    EXPECT_EQ(message, "");
    EXPECT_EQ(PageNames(settings.pages), "disk ");

    const std::string missing = (file.Folder() / "none.conf").string();
    settings = LoadProgramSettings(missing.c_str(), message);
    EXPECT_NE(message.find(missing + ": cannot be read"), std::string::npos) << message;

    // The user's file, where the XDG rules put it, wins over /etc/tavik.conf.
    std::filesystem::create_directories(file.Folder() / "tavik");
    std::filesystem::rename(file.Path(), file.Folder() / "tavik" / "tavik.conf");
    const char* pszOld = getenv("XDG_CONFIG_HOME");
    const std::string old = pszOld ? pszOld : "";
    setenv("XDG_CONFIG_HOME", file.Folder().c_str(), 1);
    settings = LoadProgramSettings(nullptr, message);
    if (pszOld)
        setenv("XDG_CONFIG_HOME", old.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(message, "");
    EXPECT_EQ(PageNames(settings.pages), "disk ");
}

}  // namespace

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
