// The settings files of the tests, and what each must give: read by the
// Linux tests over our GetPrivateProfileStringA, and by the Windows check
// under wine over wine's own.
#pragma once

#include <string>
#include <vector>

#include "status/Settings.h"

namespace tavik_test {

inline const std::vector<PageKind> kDefaultPages = {PageKind::Title, PageKind::CpuMem,
                                                    PageKind::Disk};

struct FileCase {
    const char* pszName;
    const char* pszText;
    std::vector<PageKind> pages;
    uint64_t diskFull, networkFull;
    int nTemperatureFull;
    // The message, "FILE" standing for the file's path.
    const char* pszMessage;
};

inline const FileCase kFileCases[] = {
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
     "FILE:6: [memory]: no such section (there are [pages], [server] and one a page: title, "
     "cpu-mem, "
     "disk, network, temperature, uptime, clock, load, cpu-history)"},
    // Only the first of a key, and of a section, counts, as Windows reads them.
    {"GivenTwice",
     "[pages]\n1 = disk\n1 = title\n2 = load\n[disk]\nfull = 1MB/s\n[pages]\n3 = clock\n",
     {PageKind::Disk, PageKind::Load},
     1 << 20,
     10 << 20,
     100,
     ""},
    {"NoIniLine", "[disk]\nfull = 2MB/s\nnonsense\n", kDefaultPages, 2 << 20, 10 << 20, 100,
     "FILE:3: neither key = value nor a [section]; left out"},
};

inline std::string PageNames(const std::vector<PageKind>& pages) {
    std::string names;
    for (PageKind kind : pages) names += std::string(PageName(kind)) + " ";
    return names;
}

inline std::string WithPath(std::string message, const std::string& path) {
    for (size_t pos; (pos = message.find("FILE")) != std::string::npos;)
        message.replace(pos, 4, path);
    return message;
}

}  // namespace tavik_test
