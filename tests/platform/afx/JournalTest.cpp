// When stderr is the journal: JOURNAL_STREAM's "DEVICE:INODE" against the
// file stderr is open on, and the lines written then and otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "afx/Journal.h"
#include "tests/support/TempFile.h"

namespace {

TEST(JournalStreamTest, NamesTheFileOfThisDeviceAndInodeOnly) {
    const struct {
        const char* value;
        bool bJournal;
    } cases[] = {
        {"2049:131", true},
        {"2049:132", false},  // another file on the device
        {"2050:131", false},
        {"2049:131:7", false},
        {"2049:", false},
        {":131", false},
        {"2049 131", false},
        {"", false},
        {"-2049:131", false},
        {"2049:+131", false},
        {"99999999999999999999999:131", false},  // too large to be a device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(tavik::IsJournalStream(c.value, 2049, 131), c.bJournal);
    }
    EXPECT_FALSE(tavik::IsJournalStream(nullptr, 2049, 131)) << "no JOURNAL_STREAM";
}

// The program's stderr sent to a file for the test, JOURNAL_STREAM naming
// that file or another; what the lines written meanwhile read.
std::string WrittenWith(const char* pszJournalStream(const struct stat&)) {
    tavik_test::CTempFile file("", "stderr.txt");
    const int fdFile = open(file.Path().c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(fdFile, 0);
    struct stat st {};
    EXPECT_EQ(fstat(fdFile, &st), 0);
    const char* pszBefore = getenv("JOURNAL_STREAM");
    const std::string before = pszBefore ? pszBefore : "";
    const char* pszValue = pszJournalStream(st);
    if (pszValue)
        setenv("JOURNAL_STREAM", pszValue, 1);
    else
        unsetenv("JOURNAL_STREAM");

    std::fflush(stderr);
    const int fdSaved = dup(STDERR_FILENO);
    dup2(fdFile, STDERR_FILENO);
    tavik::WriteStderrLine(tavik::Severity::Warning, "tavik", "a warning");
    tavik::WriteStderrLine(tavik::Severity::Error, "tavik", "an error");
    std::fflush(stderr);
    dup2(fdSaved, STDERR_FILENO);
    close(fdSaved);
    close(fdFile);

    if (pszBefore)
        setenv("JOURNAL_STREAM", before.c_str(), 1);
    else
        unsetenv("JOURNAL_STREAM");
    std::ostringstream text;
    text << std::ifstream(file.Path()).rdbuf();
    return text.str();
}

TEST(JournalStreamTest, LinesCarryTheirPriorityOnlyWhenStderrIsTheJournal) {
    static std::string s_value;
    EXPECT_EQ(WrittenWith([](const struct stat& st) {
                  s_value = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
                  return s_value.c_str();
              }),
              "<4>tavik: a warning\n<3>tavik: an error\n");
    // The variable inherited by a program whose stderr went elsewhere.
    EXPECT_EQ(WrittenWith([](const struct stat& st) {
                  s_value = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1);
                  return s_value.c_str();
              }),
              "tavik: a warning\ntavik: an error\n");
    EXPECT_EQ(WrittenWith([](const struct stat&) -> const char* { return nullptr; }),
              "tavik: a warning\ntavik: an error\n");
}

}  // namespace
