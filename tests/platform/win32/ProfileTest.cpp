// GetPrivateProfileStringA over libinih, against what Windows documents of it:
// values, the lists of sections and keys, defaults and cut-short buffers.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempFile.h"
#include "win32/Win32.h"

namespace {

using tavik_test::CTempFile;

const char kFile[] =
    "; the program's settings\n"
    "[pages]\n"
    "1 = title\n"
    "  2=disk\n"     // indented: a key like any other, not more of the value above
    "2 = cpu-mem\n"  // given twice: the first counts
    "\n"
    "[Disk]\n"
    "full = \"200MB/s\"\n"  // quotes go
    "quoted = 'a\n"         // unmatched, stays
    "# a comment\n"
    "empty =\n"
    "[pages]\n"  // a section given again adds nothing
    "3 = network\n";

// The list in the buffer, NULs shown as "|".
std::string Shown(const char* p, DWORD n) {
    std::string s(p, n + 1);
    for (char& c : s)
        if (c == '\0') c = '|';
    return s;
}

struct ValueCase {
    const char* pszName;
    const char* pszSection;
    const char* pszKey;
    const char* pszDefault;
    const char* pszValue;
};

const ValueCase kValueCases[] = {
    {"Value", "pages", "1", "x", "title"},
    {"SectionAndKeyInAnyCase", "PAGES", "1", "x", "title"},
    {"IndentedKey", "pages", "2", "x", "disk"},
    {"QuotesGo", "disk", "full", "x", "200MB/s"},
    {"UnmatchedQuoteStays", "disk", "quoted", "x", "'a"},
    {"EmptyValueIsNoDefault", "disk", "empty", "x", ""},
    {"MissingKeyGivesDefault", "disk", "none", "dflt", "dflt"},
    {"DefaultLosesTrailingBlanks", "disk", "none", "dflt  ", "dflt"},
    {"NullDefaultIsEmpty", "disk", "none", nullptr, ""},
    {"MissingSectionGivesDefault", "clock", "full", "d", "d"},
    {"SecondSectionAddsNothing", "pages", "3", "none", "none"},
};

TEST(ProfileTest, Values) {
    CTempFile file(kFile);
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.pszName);
        char szValue[64];
        const DWORD n = GetPrivateProfileStringA(c.pszSection, c.pszKey, c.pszDefault, szValue,
                                                 sizeof szValue, file.Path().c_str());
        EXPECT_STREQ(szValue, c.pszValue);
        EXPECT_EQ(n, std::string(c.pszValue).size());
    }
}

TEST(ProfileTest, ListsOfSectionsAndKeys) {
    CTempFile file(kFile);
    char sz[64];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "x", sz, sizeof sz, file.Path().c_str());
    EXPECT_EQ(Shown(sz, n), "pages|Disk||");
    n = GetPrivateProfileStringA("pages", nullptr, "x", sz, sizeof sz, file.Path().c_str());
    EXPECT_EQ(Shown(sz, n), "1|2||");
    n = GetPrivateProfileStringA("clock", nullptr, "x", sz, sizeof sz, file.Path().c_str());
    EXPECT_EQ(n, 0u);  // no section: an empty list, not the default
    EXPECT_EQ(sz[0], '\0');
}

TEST(ProfileTest, TooSmallBufferCutsTheText) {
    CTempFile file(kFile);
    char sz[8] = "XXXXXXX";
    // A value: cut to nSize - 1 and a NUL.
    EXPECT_EQ(GetPrivateProfileStringA("disk", "full", "", sz, 4, file.Path().c_str()), 3u);
    EXPECT_STREQ(sz, "200");
    // A list: cut to nSize - 2 and two NULs.
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", sz, 5, file.Path().c_str()), 3u);
    EXPECT_EQ(std::string(sz, 5), std::string("pag\0\0", 5));
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", sz, 0, file.Path().c_str()), 0u);
}

TEST(ProfileTest, FileThatCannotBeReadGivesTheDefault) {
    char sz[16];
    EXPECT_EQ(
        GetPrivateProfileStringA("pages", "1", "dflt", sz, sizeof sz, "/nonexistent/tavik.conf"),
        4u);
    EXPECT_STREQ(sz, "dflt");
    EXPECT_EQ(
        GetPrivateProfileStringA(nullptr, nullptr, "x", sz, sizeof sz, "/nonexistent/tavik.conf"),
        0u);
}

}  // namespace
