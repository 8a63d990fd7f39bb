// The settings file as text and as a model: what each kind of line becomes,
// what is told of a text that is no INI, which files are read at all (and
// quickly refused when they are no file to read), and where the file is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "settings/SettingsFile.h"
#include "tests/support/TempFile.h"

namespace {

using tavik::SettingsFileText;
using tavik::SettingsModel;

// The model as one text: "[section]@line key=value@line ..." and then each
// problem as "line: what".
std::string Shown(const SettingsModel& model) {
    std::string shown;
    for (const tavik::SettingsSection& section : model.sections) {
        shown += "[" + section.name + "]@" + std::to_string(section.nLine);
        for (const tavik::SettingsEntry& entry : section.entries)
            shown += " " + entry.key + "=" + entry.value + "@" + std::to_string(entry.nLine);
        shown += "\n";
    }
    for (const tavik::SettingsProblem& problem : model.problems)
        shown += std::to_string(problem.nLine) + ": " + problem.what + "\n";
    return shown;
}

struct ModelCase {
    const char* pszName;
    std::string text;
    std::string model;
};

const char kNoIni[] = "neither key = value nor a [section]; left out";

// A literal with its NUL bytes.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

const ModelCase kModelCases[] = {
    {"Empty", "", ""},
    {"KeysInTheirSection",
     "\xEF\xBB\xBF; settings\n"  // a byte order mark is no part of line 1
     "[pages]\n"
     "1 = title\r\n"
     "  Full=1\n"  // indented: a key like any other
     "[ disk ]\n"
     "# full = 1KB/s\n"
     "full = 200MB/s ; fast\n"
     "quoted = \"a b\"\n"
     "half = 'a\n"
     "empty =\n"
     "semi = a;b\n",
     "[pages]@2 1=title@3 Full=1@4\n"
     "[disk]@5 full=200MB/s@7 quoted=a b@8 half='a@9 empty=@10 semi=a;b@11\n"},
    {"EveryLineThatIsNoIni", "[pages]\n1 = title\ndisk\n = title\n[pages\n[]\nx\n",
     "[pages]@1 1=title@2\n"
     "3: " +
         std::string(kNoIni) + "\n4: " + kNoIni + "\n5: " + kNoIni + "\n6: " + kNoIni +
         "\n7: " + kNoIni + "\n"},
    {"BlankLinesCount", "\n\n\t\nnonsense", std::string("4: ") + kNoIni + "\n"},
    // The first of a name counts, in any case; the others are told of.
    {"SectionGivenAgain", "[pages]\n1 = disk\n[disk]\nfull = 1MB/s\n[PAGES]\n1 = title\nbad\n",
     "[pages]@1 1=disk@2\n[disk]@3 full=1MB/s@4\n"
     "5: [PAGES] given again: the first, on line 1, counts; this one's lines are left out\n"
     "7: " +
         std::string(kNoIni) + "\n"},
    {"KeyGivenAgain", "[pages]\n1 = disk\n01 = clock\n1 = title\n[disk]\n1 = x\n",
     "[pages]@1 1=disk@2 01=clock@3\n[disk]@5 1=x@6\n"
     "4: [pages] 1 given again: the first, on line 2, counts; left out\n"},
    {"KeyBeforeAnySection", "1 = title\n[pages]\n2 = disk\n",
     "[pages]@2 2=disk@3\n1: 1 = title: before any [section]; left out\n"},
    {"NulBytes", Bytes("[pages]\n1 = ti\0tle\n2 = disk\n[di\0sk]\nfull = 1MB/s\n"),
     "[pages]@1 2=disk@3\n"
     "2: a NUL byte in the line; left out\n"
     "4: a NUL byte in the line; left out, with the lines of its section\n"},
    // Told once, where it first happens, and read as line ends.
    {"CrOnlyLineEnds", "[pages]\r1 = title\r2 = disk\rx\r\n",
     "[pages]@1 1=title@2 2=disk@3\n"
     "1: a line ends in a carriage return alone (CR, not LF or CR LF); each such end is read "
     "as a line end\n"
     "4: " +
         std::string(kNoIni) + "\n"},
    {"CrOnlyAfterOtherProblems", "x\n[pages]\r\n1 = a\ry\n",
     "[pages]@2 1=a@3\n1: " + std::string(kNoIni) +
         "\n3: a line ends in a carriage return alone (CR, not LF or CR LF); each such end is "
         "read as a line end\n4: " +
         kNoIni + "\n"},
    // Saved as "Unicode" by a Windows editor: read as the same text.
    {"Utf16LittleEndian", Bytes("\xFF\xFE[\0p\0]\0\r\0\n\0k\0=\0\xE9\0\n\0"),
     "[p]@1 k=\xC3\xA9@2\n"},
    {"Utf16BigEndian", Bytes("\xFE\xFF\0[\0p\0]\0\n\0k\0=\xD8\x3D\xDE\x00"),
     "[p]@1 k=\xF0\x9F\x98\x80@2\n"},
};

TEST(SettingsTextTest, Model) {
    for (const ModelCase& c : kModelCases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Shown(tavik::ParseSettingsText(c.text)), c.model);
    }
}

// A long name is quoted cut short, so a message stays a line.
TEST(SettingsTextTest, LongNamesAreCutInTheMessages) {
    const std::string name(300, 'k');
    const SettingsModel model =
        tavik::ParseSettingsText("[s]\n" + name + " = 1\n" + name + " = 2\n");
    ASSERT_EQ(model.problems.size(), 1u);
    EXPECT_EQ(
        model.problems[0].what,
        "[s] " + std::string(57, 'k') + "... given again: the first, on line 2, counts; left out");
    ASSERT_EQ(model.sections.size(), 1u);
    EXPECT_EQ(model.sections[0].entries[0].key, name) << "the model keeps it whole";
}

// ------------------------------------------------------------ reading the file

class SettingsFileTest : public ::testing::Test {
protected:
    // Reads path, which must be refused at once with why.
    void ExpectRefusedQuickly(const std::string& path, const std::string& why) {
        SCOPED_TRACE(path);
        const auto start = std::chrono::steady_clock::now();
        const SettingsFileText file = tavik::ReadSettingsFile(path);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(file.status, SettingsFileText::Refused);
        EXPECT_EQ(file.why, why);
        EXPECT_EQ(file.text, "");
        // A hang would be seconds (a FIFO waits for a writer for ever).
        EXPECT_LT(took, std::chrono::seconds(2));
    }

    tavik_test::CTempFile m_folder{""};
};

TEST_F(SettingsFileTest, ARegularFileIsReadWhole) {
    const std::string text = "[pages]\n1 = title\n";
    tavik_test::CTempFile file(text);
    const SettingsFileText read = tavik::ReadSettingsFile(file.Path());
    EXPECT_EQ(read.status, SettingsFileText::Read);
    EXPECT_EQ(read.text, text);
}

TEST_F(SettingsFileTest, NothingThereIsMissing) {
    for (const std::string& path : {m_folder.Folder().string() + "/none.conf",
                                    m_folder.Path() + "/below-a-file.conf", std::string()}) {
        SCOPED_TRACE(path);
        const SettingsFileText read = tavik::ReadSettingsFile(path);
        EXPECT_EQ(read.status, SettingsFileText::Missing);
        EXPECT_NE(read.why, "");
    }
}

// At most 64 KiB: a file of exactly that is read, one byte more is refused
// whole.
TEST_F(SettingsFileTest, SixtyFourKibibytesAndNoMore) {
    std::string text = "[pages]\n1 = title\n";
    text += "; " + std::string(tavik::kMostSettingsBytes - text.size() - 3, 'x') + "\n";
    ASSERT_EQ(text.size(), tavik::kMostSettingsBytes);
    {
        tavik_test::CTempFile file(text);
        const SettingsFileText read = tavik::ReadSettingsFile(file.Path());
        EXPECT_EQ(read.status, SettingsFileText::Read);
        EXPECT_EQ(read.text.size(), tavik::kMostSettingsBytes);
    }
    tavik_test::CTempFile file(text + "\n");
    ExpectRefusedQuickly(file.Path(), "larger than 64 KiB");
}

// None of them is opened for reading: a FIFO would hang the program before
// its loop, /dev/zero would fill its memory.
TEST_F(SettingsFileTest, WhatIsNoRegularFileIsRefusedAtOnce) {
    const std::string fifo = m_folder.Folder().string() + "/fifo.conf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ExpectRefusedQuickly(fifo, "a FIFO, not a regular file");
    ExpectRefusedQuickly("/dev/zero", "a character device, not a regular file");
    ExpectRefusedQuickly(m_folder.Folder().string(), "a directory, not a regular file");
    // Through a link too.
    const std::string link = m_folder.Folder().string() + "/link.conf";
    ASSERT_EQ(symlink("/dev/urandom", link.c_str()), 0);
    ExpectRefusedQuickly(link, "a character device, not a regular file");
}

// ------------------------------------------------------------ where it is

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
