#include "status/Settings.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "net/Socket.h"
#include "settings/SettingsFile.h"

namespace {

const struct {
    PageKind kind;
    const char* pszName;
} kPages[] = {
    {PageKind::Title, "title"},
    {PageKind::CpuMem, "cpu-mem"},
    {PageKind::Disk, "disk"},
    {PageKind::Network, "network"},
    {PageKind::Temperature, "temperature"},
    {PageKind::Uptime, "uptime"},
    {PageKind::Clock, "clock"},
    {PageKind::Load, "load"},
    {PageKind::CpuHistory, "cpu-history"},
    {PageKind::Cpus, "cpus"},
    {PageKind::Filesystem, "filesystem"},
    {PageKind::Battery, "battery"},
    {PageKind::Processes, "processes"},
    {PageKind::BigClock, "big-clock"},
    {PageKind::Gpu, "gpu"},
};

const char kPagesSection[] = "pages";
const char kPanelSection[] = "panel";
const char kFullKey[] = "full";
// The CPU's own sensor, as tavik --list-sensors names it.
const char kCpuSensor[] = "cpu";
const uint64_t kMostBytesPerSecond = 1ull << 50;  // a petabyte a second: no bar needs more
// A file of thousands of faults is told of by its first ones.
const size_t kMostProblemsTold = 50;

using tavik::SameSettingName;
using tavik::SettingsEntry;
using tavik::SettingsSection;
using tavik::TrimSetting;

// A whole number of at most nDigits digits, and nothing else.
bool ParseWhole(std::string_view text, int nDigits, int& value) {
    if (text.empty() || static_cast<int>(text.size()) > nDigits) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

std::string RateText(uint64_t bytesPerSecond) {
    const char* const kUnits[] = {"B/s", "KB/s", "MB/s", "GB/s"};
    int nUnit = 0;
    while (nUnit < 3 && bytesPerSecond % 1024 == 0 && bytesPerSecond >= 1024) {
        bytesPerSecond /= 1024;
        ++nUnit;
    }
    return std::to_string(bytesPerSecond) + kUnits[nUnit];
}

std::string PageList() {
    std::string list;
    for (const auto& page : kPages) list += std::string(list.empty() ? "" : ", ") + page.pszName;
    return list;
}

// A name or value as a message quotes it: a long one cut short.
std::string Shown(std::string_view text) {
    const size_t kMost = 60;
    if (text.size() <= kMost) return std::string(text);
    return std::string(text.substr(0, kMost - 3)) + "...";
}

// "[pages] 2 = netwrk", as the messages name an entry.
std::string EntryText(const char* pszSection, const SettingsEntry& entry) {
    return std::string("[") + pszSection + "] " + Shown(entry.key) + " = " + Shown(entry.value);
}

// The messages of one reading, each "tavik.conf:4: what".
class CReporter {
public:
    explicit CReporter(const std::string& path) : m_path(path) {}

    void Add(int nLine, const std::string& what) {
        if (++m_nProblems > kMostProblemsTold) return;
        if (!m_message.empty()) m_message += '\n';
        m_message += m_path;
        if (nLine > 0) m_message += ":" + std::to_string(nLine);
        m_message += ": " + what;
    }

    std::string TakeMessage() {
        if (m_nProblems > kMostProblemsTold)
            m_message += "\n" + m_path + ": and " +
                         std::to_string(m_nProblems - kMostProblemsTold) + " more";
        return std::move(m_message);
    }

private:
    std::string m_path;
    std::string m_message;
    size_t m_nProblems = 0;
};

void ReadPages(CReporter& reporter, const SettingsSection& section, CSettings& settings) {
    struct Numbered {
        int nNumber;
        PageKind kind;
    };
    std::vector<Numbered> numbered;
    int lineOfPage[std::size(kPages)] = {};
    for (const SettingsEntry& entry : section.entries) {
        const std::string text = EntryText(kPagesSection, entry);
        int nNumber = 0;
        PageKind kind;
        if (!ParseWhole(entry.key, 3, nNumber)) {
            reporter.Add(entry.nLine,
                         text + ": a page's key is its place, a number (1 = title); left out");
        } else if (!FindPage(entry.value, kind)) {
            reporter.Add(entry.nLine,
                         text + ": no such page (there are " + PageList() + "); left out");
        } else if (int& nFirst = lineOfPage[static_cast<size_t>(kind)]; nFirst != 0) {
            reporter.Add(entry.nLine, text + ": " + PageName(kind) +
                                          " is listed already, on line " + std::to_string(nFirst) +
                                          "; left out");
        } else {
            nFirst = entry.nLine;
            numbered.push_back({nNumber, kind});
        }
    }
    if (numbered.empty()) {
        reporter.Add(section.nLine, "[pages] names no page; the pages stay as they were");
        return;
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const Numbered& a, const Numbered& b) { return a.nNumber < b.nNumber; });
    settings.pages.clear();
    for (const Numbered& page : numbered) settings.pages.push_back(page.kind);
}

void ReadRate(CReporter& reporter, const char* pszSection, const SettingsEntry& entry,
              uint64_t& full) {
    uint64_t bytes = 0;
    if (ParseRate(entry.value, bytes)) {
        full = bytes;
        return;
    }
    reporter.Add(entry.nLine, std::string("[") + pszSection + "] full = " + Shown(entry.value) +
                                  ": not a rate (such as 200MB/s); it stays " + RateText(full));
}

void ReadTemperature(CReporter& reporter, const SettingsEntry& entry, int& full) {
    std::string_view value = entry.value;
    if (!value.empty() && (value.back() == 'c' || value.back() == 'C')) value.remove_suffix(1);
    int nDegrees = 0;
    if (ParseWhole(TrimSetting(value), 3, nDegrees) && nDegrees >= 1 && nDegrees <= 200) {
        full = nDegrees;
        return;
    }
    reporter.Add(entry.nLine, "[temperature] full = " + Shown(entry.value) +
                                  ": not a temperature from 1C to 200C; it stays " +
                                  std::to_string(full) + "C");
}

// Blank-separated names, a name with blanks in double quotes ("Wi-Fi 2");
// false, with why, for an empty list, an empty name or an unclosed quote.
bool ParseNames(std::string_view text, std::vector<std::string>& names, std::string& error) {
    names.clear();
    size_t i = 0;
    while (true) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i == text.size()) break;
        std::string name;
        if (text[i] == '"') {
            const size_t end = text.find('"', i + 1);
            if (end == std::string_view::npos) {
                error = "a quote is not closed";
                return false;
            }
            name = std::string(text.substr(i + 1, end - i - 1));
            i = end + 1;
            if (name.empty()) {
                error = "an empty name";
                return false;
            }
        } else {
            const size_t start = i;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '"') ++i;
            name = std::string(text.substr(start, i - start));
        }
        names.push_back(std::move(name));
    }
    if (names.empty()) error = "no name";
    return !names.empty();
}

// A character the panel's font shows as what was typed (its codes from 0x20
// to 0x7E): below, the glyphs; above, the controller's own signs.
bool IsShownCharacter(char c) { return c >= 0x20 && c <= 0x7E; }

// A clock pattern: false, with why, for what the clock cannot show.
bool CheckClockFormat(std::string_view text, std::string& error) {
    if (text.empty()) {
        error = "an empty pattern";
        return false;
    }
    int nRows = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsShownCharacter(text[i])) {
            error = "a character the panel cannot show (only ASCII, %t for a blank)";
            return false;
        }
        if (text[i] != '%') continue;
        if (++i == text.size()) {
            error = "a % with nothing after it (%% is a %)";
            return false;
        }
        const char c = text[i];
        if (c == 'n' && ++nRows > PANEL_MAX_ROWS) {
            error = "more than 4 rows";
            return false;
        }
        if (std::string_view("UVWGgzZs").find(c) != std::string_view::npos) {
            error = std::string("%") + c +
                    " is not shown (no week numbers, zone or seconds since 1970)";
            return false;
        }
    }
    return true;
}

// A mount point: a path from the root, or on Windows a drive ("D:\\", "D:").
bool IsMountPoint(const std::string& name) {
    if (name[0] == '/') return true;
    const bool bLetter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    return bLetter && name.size() >= 2 && name[1] == ':' &&
           (name.size() == 2 || name[2] == '\\' || name[2] == '/');
}

std::string QuotedList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ' ';
        list += name.find(' ') == std::string::npos ? name : '"' + name + '"';
    }
    return list;
}

void ReadSensor(CReporter& reporter, const SettingsEntry& entry, CSettings& settings) {
    std::string_view value = entry.value;
    bool bShown = !value.empty() && value.size() <= 200;
    for (char c : value) bShown = bShown && IsShownCharacter(c);
    if (!bShown) {
        reporter.Add(entry.nLine,
                     "[temperature] sensor = " + Shown(entry.value) +
                         ": not a sensor's name (tavik --list-sensors lists them); "
                         "it stays " +
                         (settings.temperatureSensor.empty() ? std::string(kCpuSensor)
                                                             : settings.temperatureSensor));
        return;
    }
    settings.temperatureSensor =
        SameSettingName(value, kCpuSensor) ? std::string() : std::string(value);
}

void ReadUnit(CReporter& reporter, const SettingsEntry& entry, CSettings& settings) {
    if (SameSettingName(entry.value, "C")) {
        settings.temperatureUnit = tavik::TemperatureUnit::Celsius;
    } else if (SameSettingName(entry.value, "F")) {
        settings.temperatureUnit = tavik::TemperatureUnit::Fahrenheit;
    } else {
        reporter.Add(entry.nLine,
                     "[temperature] unit = " + Shown(entry.value) + ": neither C nor F; it stays " +
                         (settings.temperatureUnit == tavik::TemperatureUnit::Celsius ? "C" : "F"));
    }
}

void ReadInterfaces(CReporter& reporter, const SettingsEntry& entry, CSettings& settings) {
    std::vector<std::string> names;
    std::string error;
    if (ParseNames(entry.value, names, error)) {
        settings.networkInterfaces = std::move(names);
        return;
    }
    reporter.Add(entry.nLine,
                 "[network] interfaces = " + Shown(entry.value) + ": " + error +
                     " (names such as eth0 wlan0, \"a name\" with blanks); " +
                     (settings.networkInterfaces.empty()
                          ? std::string("the physical ones count")
                          : "they stay " + Shown(QuotedList(settings.networkInterfaces))));
}

void ReadClockFormat(CReporter& reporter, const SettingsEntry& entry, CSettings& settings) {
    std::string error;
    if (CheckClockFormat(entry.value, error)) {
        settings.clockFormat = std::string(entry.value);
        return;
    }
    reporter.Add(entry.nLine, "[clock] format = " + Shown(entry.value) + ": " + error +
                                  "; the clock reads as " +
                                  (settings.clockFormat.empty() ? std::string("it always has")
                                                                : Shown(settings.clockFormat)));
}

void ReadMounts(CReporter& reporter, const SettingsEntry& entry, CSettings& settings) {
    std::vector<std::string> names;
    std::string error;
    if (ParseNames(entry.value, names, error)) {
        for (const std::string& name : names) {
            if (!IsMountPoint(name)) {
                error = Shown(name) + " is not a mount point (a path from /, or a drive, D:\\)";
                break;
            }
        }
        if (error.empty()) {
            settings.mounts = std::move(names);
            return;
        }
    }
    reporter.Add(entry.nLine,
                 "[filesystem] mounts = " + Shown(entry.value) + ": " + error + "; " +
                     (settings.mounts.empty() ? std::string("the root one is shown")
                                              : "they stay " + Shown(QuotedList(settings.mounts))));
}

void ReadProcessesBy(CReporter& reporter, const SettingsEntry& entry, CSettings& settings) {
    if (SameSettingName(entry.value, "cpu")) {
        settings.bProcessesByMemory = false;
    } else if (SameSettingName(entry.value, "memory")) {
        settings.bProcessesByMemory = true;
    } else {
        reporter.Add(entry.nLine, "[processes] by = " + Shown(entry.value) +
                                      ": neither cpu nor memory; it stays " +
                                      (settings.bProcessesByMemory ? "memory" : "cpu"));
    }
}

// What a page's section may set, its keys in the order a message lists them.
struct PageKey {
    PageKind kind;
    const char* pszKey;
    void (*read)(CReporter&, const SettingsEntry&, CSettings&);
};

void ReadDiskFull(CReporter& reporter, const SettingsEntry& entry, CSettings& settings) {
    ReadRate(reporter, "disk", entry, settings.diskFullBytes);
}
void ReadNetworkFull(CReporter& reporter, const SettingsEntry& entry, CSettings& settings) {
    ReadRate(reporter, "network", entry, settings.networkFullBytes);
}
void ReadTemperatureFull(CReporter& reporter, const SettingsEntry& entry, CSettings& settings) {
    ReadTemperature(reporter, entry, settings.temperatureFullC);
}

const PageKey kPageKeys[] = {
    {PageKind::Disk, kFullKey, ReadDiskFull},
    {PageKind::Network, kFullKey, ReadNetworkFull},
    {PageKind::Network, "interfaces", ReadInterfaces},
    {PageKind::Temperature, kFullKey, ReadTemperatureFull},
    {PageKind::Temperature, "sensor", ReadSensor},
    {PageKind::Temperature, "unit", ReadUnit},
    {PageKind::Clock, "format", ReadClockFormat},
    {PageKind::Filesystem, "mounts", ReadMounts},
    {PageKind::Processes, "by", ReadProcessesBy},
};

// A page's section: the full scale of its bar, and what else it chooses.
void ReadPageSection(CReporter& reporter, const SettingsSection& section, PageKind kind,
                     CSettings& settings) {
    const char* pszSection = PageName(kind);
    std::string keys;
    size_t nKeys = 0;
    for (const PageKey& key : kPageKeys) {
        if (key.kind != kind) continue;
        keys += std::string(nKeys == 0 ? "" : ", ") + key.pszKey;
        ++nKeys;
    }
    for (const SettingsEntry& entry : section.entries) {
        const PageKey* pKey = nullptr;
        for (const PageKey& key : kPageKeys)
            if (key.kind == kind && SameSettingName(entry.key, key.pszKey)) pKey = &key;
        if (pKey) {
            pKey->read(reporter, entry, settings);
            continue;
        }
        reporter.Add(entry.nLine, std::string("[") + pszSection + "] " + Shown(entry.key) +
                                      ": no such setting" +
                                      (nKeys == 0   ? std::string(" (this page has none)")
                                       : nKeys == 1 ? " (there is " + keys + ")"
                                                    : " (there are " + keys + ")"));
    }
}

// [panel]: any such section describes the panel, which then gets the
// explicit set-up, unless it names only the chip; each setting that cannot be used keeps the
// default's.
void ReadPanel(CReporter& reporter, const SettingsSection& section, PanelConfig& panel,
               std::string& device) {
    const char* const kKeys[] = {"size", "addressing", "pins", "keys", "backlight", "device"};
    const SettingsEntry* given[std::size(kKeys)] = {};
    std::vector<std::pair<int, std::string>> problems;
    auto problem = [&](const SettingsEntry& entry, const std::string& what) {
        problems.emplace_back(entry.nLine, EntryText(kPanelSection, entry) + ": " + what);
    };
    for (const SettingsEntry& entry : section.entries) {
        size_t n = 0;
        while (n < std::size(kKeys) && !SameSettingName(entry.key, kKeys[n])) ++n;
        if (n < std::size(kKeys)) {
            given[n] = &entry;
            continue;
        }
        problems.emplace_back(entry.nLine,
                              "[panel] " + Shown(entry.key) +
                                  ": no such setting (there are size, addressing, pins, keys, "
                                  "backlight, device)");
    }
    const SettingsEntry* pSize = given[0];
    const SettingsEntry* pAddressing = given[1];
    const SettingsEntry* pPins = given[2];
    const SettingsEntry* pKeys = given[3];
    const SettingsEntry* pBacklight = given[4];
    // What names a chip is the D2XX library's or libftdi's to tell.
    if (given[5]) device = std::string(given[5]->value);
    const PanelConfig kDefault;

    // A section that names only the chip leaves the panel as it is.
    const bool bOnlyChip =
        !section.entries.empty() &&
        std::all_of(section.entries.begin(), section.entries.end(), [](const SettingsEntry& entry) {
            return SameSettingName(entry.key, "device");
        });
    if (bOnlyChip) return;
    panel.bExplicitSetUp = true;
    bool bPlain = false;
    if (pAddressing) {
        if (SameSettingName(pAddressing->value, "plain")) {
            bPlain = true;
        } else if (!SameSettingName(pAddressing->value, "split")) {
            problem(*pAddressing, "neither split nor plain; a 16x1 stays split");
            pAddressing = nullptr;
        }
    }
    if (pSize) {
        PanelGeometry geometry;
        if (ParsePanelSize(pSize->value, bPlain, geometry)) {
            panel.geometry = geometry;
        } else {
            problem(*pSize,
                    "not a panel size (COLSxROWS: 1 to 4 rows of up to 40 columns, such as 16x2 "
                    "or 20x4); it stays " +
                        PanelSizeText(kDefault.geometry));
        }
    }
    if (pAddressing && !(panel.geometry.nColumns == 16 && panel.geometry.nRows == 1))
        problem(*pAddressing, "only a 16x1 is addressed either way; left out");
    if (pPins) {
        PanelPins pins;
        std::string error;
        if (ParsePanelPins(pPins->value, pins, error))
            panel.pins = pins;
        else
            problem(*pPins, error + "; the wiring stays tavik's");
    }
    std::string error;
    if (!CompletePanelPins(panel.geometry, panel.pins, error)) {
        // Only a size given can need more than the pins have.
        if (pSize) problem(*pSize, error + "; it stays " + PanelSizeText(kDefault.geometry));
        panel.geometry = kDefault.geometry;
    }
    if (pKeys) {
        PanelKeys keys;
        if (ParsePanelKeys(pKeys->value, keys, error))
            panel.keys = keys;
        else
            problem(*pKeys, error + "; they stay next next");
    }
    if (pBacklight) {
        const bool bOn = SameSettingName(pBacklight->value, "on");
        if (!bOn && !SameSettingName(pBacklight->value, "off")) {
            problem(*pBacklight, "neither on nor off; it stays on");
        } else if (panel.pins.backlight == 0) {
            problem(*pBacklight,
                    "no backlight pin is wired (pins = ... backlight=PIN, or the lcdproc "
                    "preset); left out");
        } else {
            panel.bBacklightOn = bOn;
        }
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& p : problems) reporter.Add(p.first, p.second);
}

std::string FileName(const std::string& path) {
    return path.empty() ? std::string("the settings file") : path;
}

// bGoesOn: the program starts without the file (one it looked for itself);
// a file named that cannot be read ends it, and one read again changes nothing.
CSettingsLoad Read(const std::string& path, bool bNamed, bool bGoesOn) {
    const tavik::SettingsFileText file = tavik::ReadSettingsFile(path);
    if (file.status == tavik::SettingsFileText::Read) return ParseSettings(path, file.text);
    CSettingsLoad load;
    if (bNamed || file.status == tavik::SettingsFileText::Refused) {
        load.message = FileName(path) + ": cannot be read" +
                       (file.why.empty() ? "" : " (" + file.why + ")") +
                       (bGoesOn ? "; the program runs as it does without one" : "");
        load.bUnreadable = true;
    }
    return load;
}

// [server]: listen = ADDR:PORT.
void ReadServer(CReporter& reporter, const SettingsSection& section, CSettings& settings) {
    for (const SettingsEntry& entry : section.entries) {
        if (!SameSettingName(entry.key, "listen")) {
            reporter.Add(entry.nLine,
                         "[server] " + Shown(entry.key) + ": no such setting (there is listen)");
            continue;
        }
        tavik::ListenAddress address;
        std::string error;
        if (!tavik::ParseListenAddress(entry.value, address, error)) {
            reporter.Add(entry.nLine, "[server] listen = " + Shown(entry.value) + ": " + error +
                                          "; no server runs");
            continue;
        }
        settings.serverListen = address.Text();
    }
}

}  // namespace

const char* PageName(PageKind kind) {
    for (const auto& page : kPages)
        if (page.kind == kind) return page.pszName;
    return "";
}

bool FindPage(std::string_view name, PageKind& kind) {
    for (const auto& page : kPages) {
        if (SameSettingName(name, page.pszName)) {
            kind = page.kind;
            return true;
        }
    }
    return false;
}

bool ParseRate(std::string_view text, uint64_t& bytesPerSecond) {
    text = TrimSetting(text);
    // The number: digits, and a decimal point with more after it.
    uint64_t whole = 0, fraction = 0, scale = 1;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (whole > kMostBytesPerSecond) return false;
        whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (i == 0) return false;
    if (i < text.size() && text[i] == '.') {
        const size_t start = ++i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (scale < 1000000) {
                fraction = fraction * 10 + static_cast<uint64_t>(text[i] - '0');
                scale *= 10;
            }
        }
        if (i == start) return false;
    }
    std::string_view unit = TrimSetting(text.substr(i));
    uint64_t multiple = 0;
    const struct {
        const char* pszUnit;
        uint64_t multiple;
    } kUnits[] = {{"B/s", 1}, {"KB/s", 1024}, {"MB/s", 1024 * 1024}, {"GB/s", 1024 * 1024 * 1024}};
    for (const auto& u : kUnits)
        if (SameSettingName(unit, u.pszUnit)) multiple = u.multiple;
    if (multiple == 0 || whole > kMostBytesPerSecond / multiple) return false;
    const uint64_t bytes = whole * multiple + fraction * multiple / scale;
    if (bytes == 0) return false;
    bytesPerSecond = bytes;
    return true;
}

bool operator==(const CSettings& a, const CSettings& b) {
    return a.pages == b.pages && a.diskFullBytes == b.diskFullBytes &&
           a.networkFullBytes == b.networkFullBytes && a.temperatureFullC == b.temperatureFullC &&
           a.temperatureSensor == b.temperatureSensor && a.temperatureUnit == b.temperatureUnit &&
           a.networkInterfaces == b.networkInterfaces && a.clockFormat == b.clockFormat &&
           a.mounts == b.mounts && a.bProcessesByMemory == b.bProcessesByMemory &&
           a.panel == b.panel && a.device == b.device && a.serverListen == b.serverListen;
}

CSettingsLoad ParseSettings(const std::string& path, std::string_view text) {
    CSettingsLoad load;
    CReporter reporter(path);
    const tavik::SettingsModel model = tavik::ParseSettingsText(text);
    for (const tavik::SettingsProblem& problem : model.problems)
        reporter.Add(problem.nLine, problem.what);
    for (const SettingsSection& section : model.sections) {
        PageKind kind;
        if (SameSettingName(section.name, kPagesSection)) {
            ReadPages(reporter, section, load.settings);
        } else if (SameSettingName(section.name, kPanelSection)) {
            ReadPanel(reporter, section, load.settings.panel, load.settings.device);
        } else if (FindPage(section.name, kind)) {
            ReadPageSection(reporter, section, kind, load.settings);
        } else if (SameSettingName(section.name, "server")) {
            ReadServer(reporter, section, load.settings);
        } else {
            reporter.Add(section.nLine, "[" + Shown(section.name) +
                                            "]: no such section (there are [pages], [panel], "
                                            "[server] and one a page: " +
                                            PageList() + ")");
        }
    }
    load.message = reporter.TakeMessage();
    return load;
}

CSettingsLoad ReadSettings(const std::string& path, bool bNamed) {
    return Read(path, bNamed, !bNamed);
}

CSettings LoadSettings(const std::string& path, bool bNamed, std::string& message) {
    CSettingsLoad load = ReadSettings(path, bNamed);
    message = std::move(load.message);
    return load.settings;
}

CSettingsLoad LoadProgramSettings(const CSettingsSource& source, bool bAgain) {
    const std::string path = source.bNamed ? source.named : tavik::DefaultSettingsPath();
    CSettingsLoad load = Read(path, source.bNamed, !source.bNamed && !bAgain);
    if (!source.panel.empty()) {
        std::string error;
        if (!ApplyPanelOption(source.panel, load.settings.panel, error)) {
            if (!load.message.empty()) load.message += '\n';
            load.message += "--panel " + source.panel + ": " + error;
        }
    }
    if (source.bServer) load.settings.serverListen = source.server;
    if (bAgain && !load.message.empty())
        load.message += "\n" + FileName(path) +
                        ": read again, and not used for what is said above; the settings in "
                        "force stay";
    return load;
}

bool ApplyPanelOption(std::string_view option, PanelConfig& panel, std::string& error) {
    const size_t comma = option.find(',');
    const std::string_view size = option.substr(0, comma);
    PanelConfig given = panel;
    if (!ParsePanelSize(size, false, given.geometry)) {
        error = "'" + std::string(size) +
                "' is no panel size (COLSxROWS: 1 to 4 rows of up to 40 columns, such as 16x2 or "
                "20x4)";
        return false;
    }
    if (comma != std::string_view::npos &&
        !ParsePanelPins(option.substr(comma + 1), given.pins, error))
        return false;
    if (!CompletePanelPins(given.geometry, given.pins, error)) return false;
    given.bExplicitSetUp = true;
    panel = given;
    return true;
}
