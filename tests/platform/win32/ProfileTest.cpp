// GetPrivateProfileStringA over libinih, against what Windows documents of it:
// values, the lists of sections and keys, defaults and cut-short buffers.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/win32/ProfileCases.h"
#include "tests/support/TempFile.h"
#include "win32/Win32.h"

namespace {

using tavik_test::CTempFile;
using tavik_test::kFile;
using tavik_test::kValueCases;
using tavik_test::Shown;
using tavik_test::ValueCase;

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
    for (const tavik_test::ListCase& c : tavik_test::kListCases) {
        SCOPED_TRACE(c.pszSection ? c.pszSection : "(sections)");
        char sz[64];
        const DWORD n = GetPrivateProfileStringA(c.pszSection, nullptr, "x", sz, sizeof sz,
                                                 file.Path().c_str());
        EXPECT_EQ(Shown(sz, n), c.pszList);
    }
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
    for (const tavik_test::ListCase& c : tavik_test::kMissingFileCases) {
        SCOPED_TRACE(c.pszSection ? c.pszSection : "(sections)");
        char sz[16];
        const DWORD n = GetPrivateProfileStringA(c.pszSection, c.pszSection ? "1" : nullptr, "dflt",
                                                 sz, sizeof sz, tavik_test::kMissingFile);
        EXPECT_EQ(Shown(sz, n), c.pszList);
    }
}

}  // namespace
