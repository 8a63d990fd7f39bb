// Where the settings file is looked for, and the lines a message about it
// names, as tables.
#include <gtest/gtest.h>

#include "settings/SettingsFile.h"

namespace {

const char kText[] =
    "\xEF\xBB\xBF; settings\n"  // a byte order mark is no part of line 1
    "[pages]\n"
    "1 = title\r\n"
    "  Full=1\n"
    "[disk]\n"
    "; full = 1KB/s\n"
    "full = 200MB/s\n"
    "full = 300MB/s\n"
    "[ DISK ]\n"
    "speed = 2\n";

struct LineCase {
    const char* pszName;
    const char* pszSection;
    const char* pszKey;
    int nLine;
};

const LineCase kLineCases[] = {
    {"Key", "pages", "1", 3},
    {"KeyInAnyCaseIndented", "PAGES", "full", 4},
    {"SectionItself", "disk", "", 5},
    {"NotTheCommentedKeyAndTheFirstOfTwo", "disk", "full", 7},
    // Only the first [disk] is read, so a key of the second is nowhere.
    {"KeyOfASectionGivenAgain", "disk", "speed", 0},
    {"KeyOfAnotherSection", "disk", "1", 0},
    {"NoSuchSection", "clock", "", 0},
};

TEST(SettingsTextTest, LineOfAKey) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(tavik::FindSettingLine(kText, c.pszSection, c.pszKey), c.nLine);
    }
}

struct MalformedCase {
    const char* pszName;
    const char* pszText;
    int nLine;
};

const MalformedCase kMalformedCases[] = {
    {"AllGood", kText, 0},
    {"Empty", "", 0},
    {"NoEquals", "[pages]\n1 = title\ndisk\n", 3},
    {"NoKey", "[pages]\n = title\n", 2},
    {"UnclosedSection", "[pages\n", 1},
    {"FirstOfTwo", "x\ny\n", 1},
    {"BlankLinesCount", "\n\n\t\nnonsense", 4},
};

TEST(SettingsTextTest, MalformedLine) {
    for (const MalformedCase& c : kMalformedCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(tavik::FindMalformedLine(c.pszText), c.nLine);
    }
}

struct PathCase {
    const char* pszName;
    const char* pszConfigHome;
    const char* pszHome;
    const char* pszPath;
};

const PathCase kPathCases[] = {
    {"ConfigHome", "/home/ann/.cfg", "/home/ann", "/home/ann/.cfg/tavik/tavik.conf"},
    {"HomeWithoutConfigHome", nullptr, "/home/ann", "/home/ann/.config/tavik/tavik.conf"},
    {"EmptyConfigHome", "", "/home/ann", "/home/ann/.config/tavik/tavik.conf"},
    {"RelativeConfigHomeIgnored", "cfg", "/home/ann", "/home/ann/.config/tavik/tavik.conf"},
    {"Neither", nullptr, nullptr, ""},
    {"RelativeHome", nullptr, "home", ""},
};

TEST(SettingsTextTest, UserSettingsPath) {
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(tavik::UserSettingsPath(c.pszConfigHome, c.pszHome), c.pszPath);
    }
}

}  // namespace
