// The settings files of the tests, and what each must give: read by the
// Linux tests, and by the Windows check under wine, which reads them through
// the Windows build of the same reader.
#pragma once

#include <string>
#include <vector>

#include "status/Settings.h"

namespace tavik_test {

inline const std::vector<PageKind> kDefaultPages = {PageKind::Title, PageKind::CpuMem,
                                                    PageKind::Disk};

// A literal with its NUL bytes.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

struct FileCase {
    const char* pszName;
    std::string text;
    std::vector<PageKind> pages;
    uint64_t diskFull, networkFull;
    int nTemperatureFull;
    // The message, "FILE" standing for the file's path.
    const char* pszMessage;
    // The panel as PanelText shows it; null: the default panel, exactly.
    const char* pszPanel = nullptr;
    // The figures' choices as ChoicesText shows them; null: the defaults.
    const char* pszChoices = nullptr;
};

#define DEFAULT_CHOICES "sensor= unit=C interfaces=[] format=[] mounts=[] by=cpu"

// What the [panel] messages say of the default wiring and keys.
#define KEPT_PINS "; the wiring stays tavik's"
#define NO_SIZE \
    ": not a panel size (COLSxROWS: 1 to 4 rows of up to 40 columns, such as 16x2 or 20x4)"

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
     "temperature, uptime, clock, load, cpu-history, cpus, filesystem, battery, processes, "
     "big-clock, "
     "gpu); left out"},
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
     "temperature, uptime, clock, load, cpu-history, cpus, filesystem, battery, processes, "
     "big-clock, "
     "gpu); left out\n"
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
     "FILE:5: [clock] full: no such setting (there is format)\n"
     "FILE:6: [memory]: no such section (there are [pages], [panel], [server] and one a page: "
     "title, cpu-mem, disk, network, temperature, uptime, clock, load, cpu-history, cpus, "
     "filesystem, battery, processes, big-clock, gpu)"},
    // Only the first of a key, and of a section, counts, as Windows reads them.
    {"GivenTwice",
     "[pages]\n1 = disk\n1 = title\n2 = load\n[disk]\nfull = 1MB/s\n[pages]\n3 = clock\n",
     {PageKind::Disk, PageKind::Load},
     1 << 20,
     10 << 20,
     100,
     "FILE:3: [pages] 1 given again: the first, on line 2, counts; left out\n"
     "FILE:7: [pages] given again: the first, on line 1, counts; this one's lines are left out"},
    {"NoIniLine", "[disk]\nfull = 2MB/s\nnonsense\n", kDefaultPages, 2 << 20, 10 << 20, 100,
     "FILE:3: neither key = value nor a [section]; left out"},
    // Each, not only the first; those of the text come first.
    {"EveryLineThatIsNoIni", "[disk]\nfull = 2MB/s\nnonsense\n[pages\n1 = title\n= x\n",
     kDefaultPages, 2 << 20, 10 << 20, 100,
     "FILE:3: neither key = value nor a [section]; left out\n"
     "FILE:4: neither key = value nor a [section]; left out\n"
     "FILE:6: neither key = value nor a [section]; left out\n"
     "FILE:5: [disk] 1: no such setting (there is full)"},
    {"PageListedTwice",
     "[pages]\n1 = disk\n2 = title\n3 = Disk\n",
     {PageKind::Disk, PageKind::Title},
     1000 * 1024,
     10 << 20,
     100,
     "FILE:4: [pages] 3 = Disk: disk is listed already, on line 2; left out"},
    {"EmptyPages", "[pages]\n; none yet\n[disk]\nfull = 1MB/s\n", kDefaultPages, 1 << 20, 10 << 20,
     100, "FILE:1: [pages] names no page; the pages stay as they were"},
    {"NulByte",
     Bytes("[pages]\n1 = cl\0ock\n2 = title\n"),
     {PageKind::Title},
     1000 * 1024,
     10 << 20,
     100,
     "FILE:2: a NUL byte in the line; left out"},
    {"CrOnlyLineEnds",
     "[pages]\r1 = clock\r2 = title\r",
     {PageKind::Clock, PageKind::Title},
     1000 * 1024,
     10 << 20,
     100,
     "FILE:1: a line ends in a carriage return alone (CR, not LF or CR LF); each such end is "
     "read as a line end"},
    {"KeyBeforeAnySection", "full = 1MB/s\n[disk]\nfull = 2MB/s\n", kDefaultPages, 2 << 20,
     10 << 20, 100, "FILE:1: full = 1MB/s: before any [section]; left out"},
    {"CrLfAndByteOrderMark",
     "\xEF\xBB\xBF[pages]\r\n1 = load\r\n",
     {PageKind::Load},
     1000 * 1024,
     10 << 20,
     100,
     ""},

    // [panel]: any such section describes the panel, which then has the
    // explicit set-up; rows 2 and 3 of a 20x4 follow rows 0 and 1 at 0x14.
    {"PanelTwentyByFour",
     "[panel]\nsize = 20x4\npins = lcdproc\nkeys = next previous\nbacklight = off\n", kDefaultPages,
     1000 * 1024, 10 << 20, 100, "",
     "20x4 rows 00 40 14 54; db4=0 db5=1 db6=2 db7=3 rs=5 e=4 rw=6 backlight=7; "
     "keys next previous none none; backlight off; explicit"},
    {"PanelSectionAlone", "[panel]\n", kDefaultPages, 1000 * 1024, 10 << 20, 100, "",
     "16x2 rows 00 40; db4=0 db5=1 db6=2 db7=3 rs=4 e=5; keys next next none none; "
     "backlight on; explicit"},
    // The common 16x1 is an 8x2 behind the glass; the plain one is one line.
    {"PanelSixteenByOne", "[panel]\nsize = 16x1\n", kDefaultPages, 1000 * 1024, 10 << 20, 100, "",
     "16x1 rows 00, cells 8 on at 0x40; db4=0 db5=1 db6=2 db7=3 rs=4 e=5; "
     "keys next next none none; backlight on; explicit"},
    {"PanelSixteenByOnePlain", "[panel]\nsize = 16X1\naddressing = Plain\n", kDefaultPages,
     1000 * 1024, 10 << 20, 100, "",
     "16x1 rows 00, one line; db4=0 db5=1 db6=2 db7=3 rs=4 e=5; keys next next none none; "
     "backlight on; explicit"},
    // Two controllers: rows 2 and 3 on a second E, pin 6 where the wiring leaves it free.
    {"PanelFortyByFour", "[panel]\nsize = 40x4\nkeys = previous none none next\n", kDefaultPages,
     1000 * 1024, 10 << 20, 100, "",
     "40x4 rows 00 40 00/E2 40/E2; db4=0 db5=1 db6=2 db7=3 rs=4 e=5 e2=6; "
     "keys previous none none next; backlight on; explicit"},
    {"PanelPinsWrittenOut",
     "[panel]\npins = db4=3 db5=2 db6=1 db7=0 rs=7 e=6 backlight=!5\nbacklight = on\n",
     kDefaultPages, 1000 * 1024, 10 << 20, 100, "",
     "16x2 rows 00 40; db4=3 db5=2 db6=1 db7=0 rs=7 e=6 backlight=!5; "
     "keys next next none none; backlight on; explicit"},
    {"PanelFaults",
     "[panel]\nsize = 17x5\naddressing = diagonal\npins = db4=0 rs=4\nkeys = next up\n"
     "backlight = off\ncolour = blue\n",
     kDefaultPages, 1000 * 1024, 10 << 20, 100,
     "FILE:2: [panel] size = 17x5" NO_SIZE "; it stays 16x2\n"
     "FILE:3: [panel] addressing = diagonal: neither split nor plain; a 16x1 stays split\n"
     "FILE:4: [panel] pins = db4=0 rs=4: no pin for db5" KEPT_PINS "\n"
     "FILE:5: [panel] keys = next up: \"up\" is no key action (next, previous, none); they "
     "stay next next\n"
     "FILE:6: [panel] backlight = off: no backlight pin is wired (pins = ... "
     "backlight=PIN, or the lcdproc preset); left out\n"
     "FILE:7: [panel] colour: no such setting (there are size, addressing, pins, keys, "
     "backlight, device)",
     "16x2 rows 00 40; db4=0 db5=1 db6=2 db7=3 rs=4 e=5; keys next next none none; "
     "backlight on; explicit"},
    {"PanelTwoControllersWithoutASecondE", "[panel]\nsize = 40x4\npins = lcdproc\n", kDefaultPages,
     1000 * 1024, 10 << 20, 100,
     "FILE:2: [panel] size = 40x4: 40x4 has two controllers: the wiring needs e2; it stays 16x2",
     "16x2 rows 00 40; db4=0 db5=1 db6=2 db7=3 rs=5 e=4 rw=6 backlight=7; "
     "keys next next none none; backlight on; explicit"},
    {"PanelAddressingOnlyForSixteenByOne", "[panel]\nsize = 20x2\naddressing = plain\n",
     kDefaultPages, 1000 * 1024, 10 << 20, 100,
     "FILE:3: [panel] addressing = plain: only a 16x1 is addressed either way; left out",
     "20x2 rows 00 40; db4=0 db5=1 db6=2 db7=3 rs=4 e=5; keys next next none none; "
     "backlight on; explicit"},

    // The figures' choices: each key, and its message on a value it cannot use.
    {"NewPagesAndTheirChoices",
     "[pages]\n1 = cpus\n2 = filesystem\n3 = battery\n4 = processes\n5 = big-clock\n6 = gpu\n"
     "[temperature]\nsensor = coretemp/temp1\nunit = f\n"
     "[network]\ninterfaces = eth0  \"Wi-Fi 2\"\twlan0\n"
     "[clock]\nformat = %I:%M %p%n%d/%m/%Y\n"
     "[filesystem]\nmounts = / /home D:\\\n"
     "[processes]\nby = Memory\n",
     {PageKind::Cpus, PageKind::Filesystem, PageKind::Battery, PageKind::Processes,
      PageKind::BigClock, PageKind::Gpu},
     1000 * 1024,
     10 << 20,
     100,
     "",
     nullptr,
     "sensor=coretemp/temp1 unit=F interfaces=[eth0|Wi-Fi 2|wlan0] format=[%I:%M %p%n%d/%m/%Y] "
     "mounts=[/|/home|D:\\] by=memory"},
    // "cpu" names the CPU's own, as no setting does.
    {"CpuSensorByName", "[temperature]\nsensor = CPU\nunit = C\n", kDefaultPages, 1000 * 1024,
     10 << 20, 100, "", nullptr, DEFAULT_CHOICES},
    {"ChoicesThatCannotBeUsed",
     "[temperature]\nsensor = \nunit = kelvin\n"
     "[network]\ninterfaces = eth0 \"wlan\n"
     "[clock]\nformat = %H:%M %Z\n"
     "[filesystem]\nmounts = / home\n"
     "[processes]\nby = io\nsort = cpu\n",
     kDefaultPages, 1000 * 1024, 10 << 20, 100,
     "FILE:2: [temperature] sensor = : not a sensor's name (tavik --list-sensors lists them); it "
     "stays cpu\n"
     "FILE:3: [temperature] unit = kelvin: neither C nor F; it stays C\n"
     "FILE:5: [network] interfaces = eth0 \"wlan: a quote is not closed (names such as eth0 "
     "wlan0, \"a name\" with blanks); the physical ones count\n"
     "FILE:7: [clock] format = %H:%M %Z: %Z is not shown (no week numbers, zone or seconds since "
     "1970); the clock reads as it always has\n"
     "FILE:9: [filesystem] mounts = / home: home is not a mount point (a path from /, or a drive, "
     "D:\\); the root one is shown\n"
     "FILE:11: [processes] by = io: neither cpu nor memory; it stays cpu\n"
     "FILE:12: [processes] sort: no such setting (there is by)",
     nullptr, DEFAULT_CHOICES},
    // A later bad value keeps what an earlier one of another section set.
    {"ClockPatternsThatCannotBeShown",
     "[clock]\nformat = %H%n%M%n%S%n%d%n%m\n[battery]\nfull = 1\n[network]\ninterfaces =\n",
     kDefaultPages, 1000 * 1024, 10 << 20, 100,
     "FILE:2: [clock] format = %H%n%M%n%S%n%d%n%m: more than 4 rows; the clock reads as it always "
     "has\n"
     "FILE:4: [battery] full: no such setting (this page has none)\n"
     "FILE:6: [network] interfaces = : no name (names such as eth0 wlan0, \"a name\" with "
     "blanks); the physical ones count",
     nullptr, DEFAULT_CHOICES},
    {"ClockPatternEndsInPercent", "[clock]\nformat = 100%\n", kDefaultPages, 1000 * 1024, 10 << 20,
     100,
     "FILE:2: [clock] format = 100%: a % with nothing after it (%% is a %); the clock reads as it "
     "always has",
     nullptr, DEFAULT_CHOICES},
};

// The choices of the figures as the cases write them.
inline std::string ChoicesText(const CSettings& s) {
    auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : "|") + name;
        return "[" + text + "]";
    };
    return "sensor=" + s.temperatureSensor +
           " unit=" + (s.temperatureUnit == tavik::TemperatureUnit::Celsius ? "C" : "F") +
           " interfaces=" + list(s.networkInterfaces) + " format=[" + s.clockFormat +
           "] mounts=" + list(s.mounts) + " by=" + (s.bProcessesByMemory ? "memory" : "cpu");
}

// The panel as the cases write it: its size and row starts (and the second
// controller's rows), each line's pin, the keys, the backlight, the set-up.
inline std::string PanelText(const PanelConfig& panel) {
    const PanelGeometry& g = panel.geometry;
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = std::to_string(g.nColumns) + "x" + std::to_string(g.nRows) + " rows";
    for (int r = 0; r < g.nRows; ++r) {
        text += std::string(" ") + kHex[g.rowStart[r] >> 4] + kHex[g.rowStart[r] & 0xF];
        if (g.rowController[r] == 1) text += "/E2";
    }
    if (g.nSplitColumn > 0) text += ", cells " + std::to_string(g.nSplitColumn) + " on at 0x40";
    if (!g.bTwoLineMode) text += ", one line";
    auto pin = [](BYTE bit) {
        int n = 0;
        while (n < 8 && bit != (1 << n)) ++n;
        return std::to_string(n);
    };
    text += ";";
    const PanelPins& p = panel.pins;
    const char* const kData[] = {"db4", "db5", "db6", "db7"};
    for (int i = 0; i < 4; ++i) text += std::string(" ") + kData[i] + "=" + pin(p.data[i]);
    text += " rs=" + pin(p.rs) + " e=" + pin(p.e);
    if (p.e2) text += " e2=" + pin(p.e2);
    if (p.rw) text += " rw=" + pin(p.rw);
    if (p.backlight)
        text += std::string(" backlight=") + (p.bBacklightActiveLow ? "!" : "") + pin(p.backlight);
    text += "; keys";
    for (KeyAction a : panel.keys.line)
        text += a == KeyAction::Next ? " next" : a == KeyAction::Previous ? " previous" : " none";
    text += std::string("; backlight ") + (panel.bBacklightOn ? "on" : "off");
    text += panel.bExplicitSetUp ? "; explicit" : "; as ever";
    return text;
}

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
