// The settings box's text from the settings' message: the file named once
// above its problems, each problem on a line of its own with its line, after
// a blank one.
#include <gtest/gtest.h>

#include <string>

#include "app/Messages.h"

namespace {

TEST(SettingsProblemsTextTest, NamesTheFileOnceAndEachProblemOnALine) {
    const struct {
        const char* name;
        std::string path;
        std::string message;
        std::string expected;
    } cases[] = {
        {"nothing wrong", "/home/me/.config/tavik/tavik.conf", "", ""},
        {"one problem", "/etc/tavik.conf", "/etc/tavik.conf:3: [pages] 2 = speed: no such page",
         "Faults:\n/etc/tavik.conf\n\nline 3 | [pages] 2 = speed: no such page"},
        {"several, one without a line", "/etc/tavik.conf",
         "/etc/tavik.conf:12: neither key = value nor a [section]\n"
         "/etc/tavik.conf:4: [disk] full = fast: not a rate",
         "Faults:\n/etc/tavik.conf\n\nline 12 | neither key = value nor a [section]\n"
         "line 4 | [disk] full = fast: not a rate"},
        // A Windows path has a colon of its own.
        {"a drive's colon", "C:\\Users\\me\\AppData\\Roaming\\tavik.ini",
         "C:\\Users\\me\\AppData\\Roaming\\tavik.ini:7: [clock] x: no such setting",
         "Faults:\nC:\\Users\\me\\AppData\\Roaming\\tavik.ini\n\n"
         "line 7 | [clock] x: no such setting"},
        {"no line in the file", "/etc/tavik.conf",
         "/etc/tavik.conf: cannot be read (Permission denied)",
         "Faults:\n/etc/tavik.conf\n\ncannot be read (Permission denied)"},
        // What names another file, or none the program knows, stays whole.
        {"another file", "/etc/tavik.conf", "/tmp/other.conf:2: x",
         "Faults:\n/etc/tavik.conf\n\n/tmp/other.conf:2: x"},
        {"no path to look in", "", "the settings file: cannot be read",
         "Faults:\n\nthe settings file: cannot be read"},
        // A number that is not a line is part of the text.
        {"digits without a colon", "/etc/tavik.conf", "/etc/tavik.conf:12 x",
         "Faults:\n/etc/tavik.conf\n\n12 x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsProblemsText(c.path, c.message, "Faults:", "line %d | %s"), c.expected);
    }
}

// Without a string table (the Linux programs), the English texts.
TEST(SettingsProblemsTextTest, TheEnglishTextsWhereThereIsNoStringTable) {
    EXPECT_EQ(SettingsProblemsText("/etc/tavik.conf", "/etc/tavik.conf:3: x"),
              "Problems in the settings file (Tavik uses the rest of it):\n/etc/tavik.conf\n\n"
              "Line 3: x");
}

}  // namespace
