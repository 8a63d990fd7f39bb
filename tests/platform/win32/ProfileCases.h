// The INI file of the tests and what GetPrivateProfileStringA must read from
// it: the Linux tests ask ours, the Windows check under wine asks wine's.
#pragma once

#include <string>

#include "win32/Win32.h"

namespace tavik_test {

inline const char kFile[] =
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
inline std::string Shown(const char* p, DWORD n) {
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

inline const ValueCase kValueCases[] = {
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

// The lists: of the sections (pszSection null) or of a section's keys.
struct ListCase {
    const char* pszSection;
    const char* pszList;  // as Shown gives it
};

// Every section and key as the file gives them, twice where it does; but
// keys only of the first section of a name.
inline const ListCase kListCases[] = {
    {nullptr, "pages|Disk|pages||"},
    {"pages", "1|2|2||"},
    {"clock", "x|"},  // no section: the default, as a value
};

// A file that is not there: values give the default, the list of sections
// is empty.
inline const char kMissingFile[] = "no-such-folder/tavik.ini";
inline const ListCase kMissingFileCases[] = {
    {"pages", "dflt|"},  // the value of key "1", default "dflt"
    {nullptr, "|"},
};

}  // namespace tavik_test
