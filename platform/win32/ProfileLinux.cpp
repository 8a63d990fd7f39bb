// GetPrivateProfileStringA over Debian's libinih: the file is read afresh at
// each call, as the program reads its settings once, at start.
#include <ini.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "win32/Win32.h"

namespace {

struct Entry {
    std::string key;
    std::string value;
};

struct Section {
    std::string name;
    std::vector<Entry> entries;
};

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

template <class Item>
Item* Find(std::vector<Item>& items, const char* pszName, std::string Item::*name) {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const Item& item) { return SameName(item.*name, pszName); });
    return it == items.end() ? nullptr : &*it;
}

// The file as Windows holds it: every section in the file's order, each
// with every key in its order. Values and keys are looked up in the first
// section of a name, and there at the first key of a name; the lists give
// every one, as Windows does, a name given twice included.
struct File {
    std::vector<Section> sections;
    std::string lastSection;  // the section of the entry before
};

int OnEntry(void* pUser, const char* pszSection, const char* pszKey, const char* pszValue) {
    File& file = *static_cast<File*>(pUser);
    // libinih names the section at each entry: a new name is a new section.
    if (file.sections.empty() || file.lastSection != pszSection) {
        file.sections.push_back({pszSection, {}});
        file.lastSection = pszSection;
    }
    std::string value = pszValue;
    // A value in matching quotes loses them.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    file.sections.back().entries.push_back({pszKey, std::move(value)});
    return 1;  // a line libinih could not read is skipped, as Windows skips it
}

// One line for libinih, without its leading blanks: Windows reads an indented
// line as any other, where libinih would take it for more of the value above.
char* ReadLine(char* pszLine, int nMax, void* pStream) {
    FILE* pFile = static_cast<FILE*>(pStream);
    if (!std::fgets(pszLine, nMax, pFile)) return nullptr;
    size_t nBlanks = std::strspn(pszLine, " \t");
    if (nBlanks) std::memmove(pszLine, pszLine + nBlanks, std::strlen(pszLine + nBlanks) + 1);
    return pszLine;
}

DWORD CopyString(const std::string& text, LPSTR lpReturned, DWORD nSize) {
    if (nSize == 0) return 0;
    const size_t n = std::min<size_t>(text.size(), nSize - 1);
    std::memcpy(lpReturned, text.data(), n);
    lpReturned[n] = '\0';
    return static_cast<DWORD>(n);
}

// The names as a list: each ended by a NUL, one more NUL after the last; the
// list cut short where it does not fit still ends in two.
DWORD CopyList(const std::vector<std::string>& names, LPSTR lpReturned, DWORD nSize) {
    if (nSize == 0) return 0;
    if (nSize == 1) {
        lpReturned[0] = '\0';
        return 0;
    }
    DWORD n = 0;
    for (const std::string& name : names) {
        if (n + name.size() + 2 > nSize) {
            const DWORD nPart = nSize - 2 - n;
            std::memcpy(lpReturned + n, name.data(), nPart);
            lpReturned[nSize - 2] = '\0';
            lpReturned[nSize - 1] = '\0';
            return nSize - 2;
        }
        std::memcpy(lpReturned + n, name.data(), name.size());
        n += static_cast<DWORD>(name.size());
        lpReturned[n++] = '\0';
    }
    lpReturned[n] = '\0';
    // The count leaves out the last NUL; an empty list counts none.
    return n;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    if (!lpReturnedString) return 0;
    File file;
    if (lpFileName) {
        if (FILE* pFile = std::fopen(lpFileName, "r")) {
            ini_parse_stream(ReadLine, pFile, OnEntry, &file);
            std::fclose(pFile);
        }
    }
    std::vector<Section>& sections = file.sections;

    if (!lpAppName) {
        std::vector<std::string> names;
        for (const Section& section : sections) names.push_back(section.name);
        return CopyList(names, lpReturnedString, nSize);
    }
    Section* pSection = Find(sections, lpAppName, &Section::name);
    std::string fallback = lpDefault ? lpDefault : "";
    if (!lpKeyName) {
        std::vector<std::string> names;
        if (pSection)
            for (const Entry& entry : pSection->entries) names.push_back(entry.key);
        // A section without keys, or none, gives the default as a value would.
        if (!names.empty()) return CopyList(names, lpReturnedString, nSize);
        return CopyString(fallback, lpReturnedString, nSize);
    }
    if (pSection)
        if (const Entry* pEntry = Find(pSection->entries, lpKeyName, &Entry::key))
            return CopyString(pEntry->value, lpReturnedString, nSize);
    while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
    return CopyString(fallback, lpReturnedString, nSize);
}
