// The settings dialog's changes to a file's text: the values it sets land
// where the file gives them, and the user's comments, blank lines, order and
// unknown settings stay; what it writes reads back as the settings it chose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "status/Settings.h"
#include "status/SettingsWriter.h"

namespace {

using tavik::SettingsEdit;

// Each case gives a whole file's text and the whole text expected back, so a stray space or line
// end fails as surely as a wrong value. The new value follows one space even where the old had
// none: "FULL=1MB/s" becomes "FULL= 2MB/s", while "full = 1MB/s" gets no second space. An empty
// value removes the setting's line together with its comment. A new section is set off by a blank
// line, except in an empty file, and its lines end as the file's do: "\r\n" in the Windows case.
TEST(SettingsWriterTest, EditsKeepWhatTheyDoNotChange) {
    const struct {
        const char* pszName;
        const char* pszText;
        std::vector<SettingsEdit> edits;
        const char* pszExpected;
    } cases[] = {
        {"ValueReplacedCommentKept",
         "; mine\n[disk]\nfull = 1MB/s ; the SSD\n",
         {{"disk", "full", "200MB/s"}},
         "; mine\n[disk]\nfull = 200MB/s ; the SSD\n"},
        {"NamesWithoutCase",
         "[Disk]\nFULL=1MB/s\n",
         {{"disk", "full", "2MB/s"}},
         "[Disk]\nFULL= 2MB/s\n"},
        {"KeyAddedAfterTheSectionsLastSetting",
         "[panel]\nsize = 20x4\n\n; next\n[pages]\n1 = clock\n",
         {{"panel", "pins", "lcdproc"}},
         "[panel]\nsize = 20x4\npins = lcdproc\n\n; next\n[pages]\n1 = clock\n"},
        {"SectionAddedAtTheEnd",
         "[pages]\n1 = clock",
         {{"server", "listen", "localhost"}},
         "[pages]\n1 = clock\n\n[server]\nlisten = localhost\n"},
        {"EmptyFile", "", {{"panel", "device", "A50285BI"}}, "[panel]\ndevice = A50285BI\n"},
        {"EmptyValueTakesTheLineOut",
         "[panel]\ndevice = A ; old\nsize = 16x2\n",
         {{"panel", "device", ""}},
         "[panel]\nsize = 16x2\n"},
        {"NothingToTakeOut",
         "[panel]\nsize = 16x2\n",
         {{"panel", "device", ""}},
         "[panel]\nsize = 16x2\n"},
        {"ALaterRepeatGoes",
         "[disk]\nfull = 1MB/s\nfull = 3MB/s\n",
         {{"disk", "full", "2MB/s"}},
         "[disk]\nfull = 2MB/s\n"},
        {"UnknownSettingsStay",
         "[panel]\ncolour = blue\n[mine]\nx = 1\n",
         {{"panel", "size", "20x4"}},
         "[panel]\ncolour = blue\nsize = 20x4\n[mine]\nx = 1\n"},
        {"WindowsLineEnds",
         "[disk]\r\nfull = 1MB/s\r\n",
         {{"network", "full", "5MB/s"}},
         "[disk]\r\nfull = 1MB/s\r\n\r\n[network]\r\nfull = 5MB/s\r\n"},
        {"ByteOrderMarkKept",
         "\xEF\xBB\xBF[disk]\nfull = 1MB/s\n",
         {{"disk", "full", "2MB/s"}},
         "\xEF\xBB\xBF[disk]\nfull = 2MB/s\n"},
        // A line end typed into a value must not become a setting of its own.
        {"OneLineAValue",
         "",
         {{"server", "listen", "localhost\n[panel]\nsize = 40x4"}},
         "[server]\nlisten = localhost [panel] size = 40x4\n"},
    };
    for (const auto& c : cases) {
        // A failed EXPECT_EQ does not stop the loop, so the trace is what tells which case a
        // failure belongs to.
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(tavik::EditSettingsText(c.pszText, c.edits), c.pszExpected);
    }
}

TEST(SettingsWriterTest, PagesWhereTheOldOnesWere) {
    const struct {
        const char* pszName;
        const char* pszText;
        std::vector<std::string> pages;
        const char* pszExpected;
    } cases[] = {
        {"Replaced",
         "; top\n[pages]\n; the order\n1 = title\n2 = disk\n\n[disk]\nfull = 1MB/s\n",
         {"clock", "network", "title"},
         "; top\n[pages]\n; the order\n1 = clock\n2 = network\n3 = title\n\n[disk]\nfull = "
         "1MB/s\n"},
        {"NoneBefore",
         "[disk]\nfull = 1MB/s\n",
         {"uptime"},
         "[disk]\nfull = 1MB/s\n\n[pages]\n1 = uptime\n"},
        {"EmptySection",
         "[pages]\n[disk]\n",
         {"load", "clock"},
         "[pages]\n1 = load\n2 = clock\n[disk]\n"},
        {"AfterAByteOrderMark",
         "\xEF\xBB\xBF[pages]\n1 = title\n",
         {"clock"},
         "\xEF\xBB\xBF[pages]\n1 = clock\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(tavik::SetPagesInText(c.pszText, c.pages), c.pszExpected);
    }
}

// What the dialog writes is what the program then reads.
TEST(SettingsWriterTest, WrittenReadsBack) {
    // [mine] follows [pages] directly, so the longer page list has to go in ahead of it. The text
    // has no [network], [temperature] or [panel], so the edits below must add them.
    std::string text = "; my panel\n[pages]\n1 = title\n[mine]\nkept = yes\n";
    text = tavik::SetPagesInText(text, {"network", "temperature", "cpu-mem"});
    text = tavik::EditSettingsText(text, {{"network", "full", "5MB/s"},
                                          {"temperature", "full", "90C"},
                                          {"panel", "size", "20x4"},
                                          {"panel", "pins", "lcdproc"},
                                          {"panel", "device", "TAVIKEMU1"}});
    const CSettingsLoad load = ParseSettings("tavik.ini", text);
    // [mine] is no section of the program's: told of, and kept.
    EXPECT_NE(load.message.find("[mine]"), std::string::npos) << load.message;
    // Compared as a vector, so the order of the pages counts, not just which ones are there.
    EXPECT_EQ(load.settings.pages,
              (std::vector<PageKind>{PageKind::Network, PageKind::Temperature, PageKind::CpuMem}));
    // 5MB/s reads as 5 * 1048576 = 5242880 bytes: a megabyte here is 1024 * 1024.
    EXPECT_EQ(load.settings.networkFullBytes, 5u << 20);
    EXPECT_EQ(load.settings.temperatureFullC, 90);
    EXPECT_EQ(load.settings.panel.geometry.nColumns, 20);
    EXPECT_EQ(load.settings.device, "TAVIKEMU1");
    // Asked of the text, not of the loaded settings, and with the section's name in another case
    // than the file's.
    EXPECT_EQ(tavik::SettingsValue(text, "MINE", "kept"), "yes");
    EXPECT_EQ(tavik::SettingsValue(text, "panel", "device"), "TAVIKEMU1");
    // No edit set the keys: a setting that is absent reads as an empty string, the same value that
    // takes a line out when given as an edit.
    EXPECT_EQ(tavik::SettingsValue(text, "panel", "keys"), "");
}

}  // namespace
