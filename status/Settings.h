// CSettings: what the settings file chooses: the pages, in the order the keys
// step through them, the full scale of each page's bars, and the panel. With
// no file, and for whatever a file could not set, the program's own defaults.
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
//     sensor = cpu       ; a name as tavik --list-sensors prints it
//     unit = C           ; C or F
//     [network]
//     interfaces = eth0 wlan0   ; blank-separated, "a name" with blanks;
//                                ; without it, the physical ones
//     [clock]
//     format = %I:%M %p%n%d/%m/%Y   ; strftime, %n starts the next row
//     [filesystem]
//     mounts = / /home   ; blank-separated; without it, the root
//     [processes]
//     by = cpu           ; cpu or memory
//
//     [panel]            ; the panel, when it is not Tavik's own 16x2
//     size = 20x4        ; COLSxROWS
//     addressing = split ; a 16x1's kind: split (cells 8-15 at 0x40) or plain
//     pins = lcdproc     ; a preset, or LINE=PIN... (db4=0 db5=1 ... rs=4 e=5)
//     keys = next next previous none   ; what the key on DB4..DB7 does
//     backlight = on     ; where the pins wire one
//     device = A50285BI  ; the chip: its serial number, its description or
//                        ; its number (tavik --device's forms on Linux)
//
//     [server]           ; the LCDproc protocol server, off without this
//     listen = 127.0.0.1:13666
//
// A section or key is read once: one given again is told of, and the first
// counts. A rate is a number (a decimal point allowed) and B/s, KB/s, MB/s or
// GB/s, binary multiples, as the memory row counts. A comment takes a line of
// its own or follows a value after a blank and ";".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "figures/SystemFigures.h"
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
    Cpus,        // the load of each processor
    Filesystem,  // how full the mounts are
    Battery,
    Processes,  // those that use most
    BigClock,   // the time in digits over two or four rows
    Gpu,        // the graphics card's temperature and load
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
    // [temperature] sensor: a sensor's name; "" is the CPU's.
    std::string temperatureSensor;
    tavik::TemperatureUnit temperatureUnit = tavik::TemperatureUnit::Celsius;
    // [network] interfaces: those counted; none: the physical ones.
    std::vector<std::string> networkInterfaces;
    // [clock] format: a strftime pattern (figures/ClockText.h); "": the
    // clock's own rows, as it has always read.
    std::string clockFormat;
    // [filesystem] mounts: none, the root (the system drive on Windows).
    std::vector<std::string> mounts;
    bool bProcessesByMemory = false;  // [processes] by = memory
    // [panel]: the panel's size, wiring and keys; the default panel without it.
    PanelConfig panel;
    // [panel] device: which chip drives it, as given; "" for the first one.
    std::string device;
    // [server] listen = ADDR:PORT: where the LCDproc protocol server listens;
    // empty: no server.
    std::string serverListen;
};

bool operator==(const CSettings& a, const CSettings& b);
inline bool operator!=(const CSettings& a, const CSettings& b) { return !(a == b); }

// What one reading of the settings gave.
struct CSettingsLoad {
    CSettings settings;
    // Each problem a line with the file and the line it is on
    // ("tavik.conf:4: ..."); "" when all was good.
    std::string message;
    // There was a file to read (or one was named) that could not be read:
    // the settings are the defaults, and message says why.
    bool bUnreadable = false;
};

// The settings in text, the file path's (which the messages name). Whatever
// the text could not set keeps its default. Linear in the text's length.
CSettingsLoad ParseSettings(const std::string& path, std::string_view text);

// The settings in the file at path, read once. A file that is not there
// gives the defaults, without a word unless bNamed (the user named it: one
// that cannot be read then ends the program, and the message says only why).
CSettingsLoad ReadSettings(const std::string& path, bool bNamed);
// The same, the message apart.
CSettings LoadSettings(const std::string& path, bool bNamed, std::string& message);

// Where the program's settings come from: the file Linux's --config FILE
// names, which must be there, or else the file in its usual place
// (DefaultSettingsPath), if there is one; and --panel SIZE[,PRESET], which
// stands over the file's [panel] size and pins, and --server's address
// (checked already), over the file's [server] listen.
struct CSettingsSource {
    bool bNamed = false;
    std::string named;
    std::string panel;  // "" without --panel
    bool bServer = false;
    std::string server;
};
// bAgain: read while the program runs, when settings with a fault are not
// used at all; the message ends by saying so.
CSettingsLoad LoadProgramSettings(const CSettingsSource& source, bool bAgain = false);

// --panel's SIZE[,PRESET] ("20x4", "20x4,lcdproc") over panel: its size, and
// the preset's pins when one is given; a panel so described gets the explicit
// set-up. False, with why in error, when it is no such thing.
bool ApplyPanelOption(std::string_view option, PanelConfig& panel, std::string& error);
