// CSettings: what the settings file chooses: the pages, in the order the keys
// step through them, and the full scale of each page's bars. With no file,
// and for whatever a file could not set, the program's own defaults.
//
// The file is INI:
//
//     [pages]            ; the pages, in the order of their numbers
//     1 = title
//     2 = cpu-mem
//     3 = disk
//     4 = network
//
//     [disk]             ; each page's own section: its bar's full scale
//     full = 200MB/s
//     [network]
//     full = 10MB/s
//     [temperature]
//     full = 90C
//
//     [server]           ; the LCDproc protocol server, off without this
//     listen = 127.0.0.1:13666
//
// A rate is a number (a decimal point allowed) and B/s, KB/s, MB/s or GB/s,
// binary multiples, as the memory row counts. A comment takes a line of its
// own or follows a value after a blank and ";".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "panel/PanelConfig.h"

enum class PageKind {
    Title,
    CpuMem,
    Disk,
    Network,      // received and sent per second
    Temperature,  // the CPU's
    Uptime,
    Clock,  // the local time and date
    Load,   // the load average
    CpuHistory,
};

// The name a page has in the file ("cpu-mem"); the section of its settings.
const char* PageName(PageKind kind);
// The page named name, without regard to case; false when there is none.
bool FindPage(std::string_view name, PageKind& kind);

// "200MB/s" in bytes per second; false when text is no rate, or none above 0.
bool ParseRate(std::string_view text, uint64_t& bytesPerSecond);

struct CSettings {
    // Without a file, the three pages the program has always shown.
    std::vector<PageKind> pages = {PageKind::Title, PageKind::CpuMem, PageKind::Disk};
    uint64_t diskFullBytes = 1000 * 1024;  // 1000 KB/s
    uint64_t networkFullBytes = 10 * 1024 * 1024;
    int temperatureFullC = 100;
    // [panel]: the panel's size, wiring and keys; the default panel without it.
    PanelConfig panel;
    // [server] listen = ADDR:PORT: where the LCDproc protocol server listens;
    // empty: no server.
    std::string serverListen;
};

// The settings in the file at path. A file that is not there gives the
// defaults, without a word unless bNamed (the user named it). Whatever the
// file could not set keeps its default, and message tells, in one text, the
// file, the line and what was wrong with each ("tavik.conf:4: ..."); message
// is empty when all was good.
CSettings LoadSettings(const std::string& path, bool bNamed, std::string& message);

// The program's settings: from the file pszNamed names (Linux's --config
// FILE), which must be there; else from the file in its usual place
// (DefaultSettingsPath), if there is one.
CSettings LoadProgramSettings(const char* pszNamed, std::string& message);
