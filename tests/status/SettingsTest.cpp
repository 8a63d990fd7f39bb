// The settings file: the pages and scales it chooses, and the one message a
// file with faults gives, over files of the tests'.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "status/Settings.h"
#include "tests/support/TempFile.h"

namespace {

using tavik_test::CTempFile;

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

const std::vector<PageKind> kDefaultPages = {PageKind::Title, PageKind::CpuMem, PageKind::Disk};

struct FileCase {
    const char* pszName;
    const char* pszText;
    std::vector<PageKind> pages;
    uint64_t diskFull, networkFull;
    int nTemperatureFull;
    // The message, "FILE" standing for the file's path.
    const char* pszMessage;
};

const FileCase kFileCases[] = {
    {"Empty", "", kDefaultPages, 1000 * 1024, 10 << 20, 100, ""},
    {"EveryPageInTheOrderOfItsNumber",
     "[pages]\n10 = cpu-history\n2 = Network\n1 = title\n3 = temperature\n4 = uptime\n"
     "5 = clock\n6 = load\n7 = disk\n8 = cpu-mem\n",
     {PageKind::Title, PageKind::Network, PageKind::Temperature, PageKind::Uptime, PageKind::Clock,
      PageKind::Load, PageKind::Disk, PageKind::CpuMem, PageKind::CpuHistory},
     1000 * 1024,
     10 << 20,
     100,
     ""},
    {"Scales",
     "[disk]\nfull = 200MB/s\n[network]\nFULL = 1.5MB/s ; my line\n[temperature]\nfull = 90C\n",
     kDefaultPages, 200 << 20, 3 << 19, 90, ""},
    {"BadPageLeftOut",
     "[pages]\n1 = disk\n2 = netwrk\n3 = title\n",
     {PageKind::Disk, PageKind::Title},
     1000 * 1024,
     10 << 20,
     100,
     "FILE:3: [pages] 2 = netwrk: no such page (there are title, cpu-mem, disk, network, "
     "temperature, uptime, clock, load, cpu-history); left out"},
    {"KeyNotANumber",
     "[pages]\nfirst = disk\n2 = title\n",
     {PageKind::Title},
     1000 * 1024,
     10 << 20,
     100,
     "FILE:2: [pages] first = disk: a page's key is its place, a number (1 = title); left out"},
    {"NoUsablePageKeepsTheDefaults", "\n[pages]\n1 = nothing\n", kDefaultPages, 1000 * 1024,
     10 << 20, 100,
     "FILE:3: [pages] 1 = nothing: no such page (there are title, cpu-mem, disk, network, "
     "temperature, uptime, clock, load, cpu-history); left out\n"
     "FILE:2: [pages] names no page; the pages stay as they were"},
    {"BadScalesKeepTheirDefaults",
     "[disk]\nfull = 200MBs\n[network]\nfull = fast\n[temperature]\nfull = 500C\n", kDefaultPages,
     1000 * 1024, 10 << 20, 100,
     "FILE:2: [disk] full = 200MBs: not a rate (such as 200MB/s); it stays 1000KB/s\n"
     "FILE:4: [network] full = fast: not a rate (such as 200MB/s); it stays 10MB/s\n"
     "FILE:6: [temperature] full = 500C: not a temperature from 1C to 200C; it stays 100C"},
    {"UnknownSettingAndSection",
     "[disk]\nfill = 1MB/s\nfull = 2MB/s\n[clock]\nfull = 1\n[memory]\nfull = 1GB/s\n",
     kDefaultPages, 2 << 20, 10 << 20, 100,
     "FILE:2: [disk] fill: no such setting (there is full)\n"
     "FILE:5: [clock] full: no such setting (this page has none)\n"
     "FILE:6: [memory]: no such section (there are [pages] and one a page: title, cpu-mem, "
     "disk, network, temperature, uptime, clock, load, cpu-history)"},
    {"NoIniLine", "[disk]\nfull = 2MB/s\nnonsense\n", kDefaultPages, 2 << 20, 10 << 20, 100,
     "FILE:3: neither key = value nor a [section]; left out"},
};

std::string Names(const std::vector<PageKind>& pages) {
    std::string names;
    for (PageKind kind : pages) names += std::string(PageName(kind)) + " ";
    return names;
}

std::string WithPath(std::string message, const std::string& path) {
    for (size_t pos; (pos = message.find("FILE")) != std::string::npos;)
        message.replace(pos, 4, path);
    return message;
}

TEST(SettingsTest, Files) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.pszName);
        CTempFile file(c.pszText);
        std::string message = "unset";
        const CSettings settings = LoadSettings(file.Path(), false, message);
        EXPECT_EQ(Names(settings.pages), Names(c.pages));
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
    EXPECT_EQ(Names(settings.pages), Names(kDefaultPages));

    settings = LoadSettings(missing, true, message);
    EXPECT_EQ(message, missing +
                           ": cannot be read (No such file or directory); the program runs as it "
                           "does without one");
    EXPECT_EQ(Names(settings.pages), Names(kDefaultPages));

    // A folder where the file should be: there, but not a file to read.
    settings = LoadSettings(folder.Folder().string(), false, message);
    EXPECT_NE(message, "");
    EXPECT_EQ(Names(settings.pages), Names(kDefaultPages));
}

}  // namespace
