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
};

const char kPagesSection[] = "pages";
const char kPanelSection[] = "panel";
const char kFullKey[] = "full";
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

// A page's section: the full scale of its bar, where it has one.
void ReadPageSection(CReporter& reporter, const SettingsSection& section, PageKind kind,
                     CSettings& settings) {
    const char* pszSection = PageName(kind);
    const bool bScaled =
        kind == PageKind::Disk || kind == PageKind::Network || kind == PageKind::Temperature;
    for (const SettingsEntry& entry : section.entries) {
        if (!bScaled || !SameSettingName(entry.key, kFullKey)) {
            reporter.Add(entry.nLine, std::string("[") + pszSection + "] " + Shown(entry.key) +
                                          ": no such setting" +
                                          (bScaled ? " (there is full)" : " (this page has none)"));
            continue;
        }
        if (kind == PageKind::Disk) ReadRate(reporter, pszSection, entry, settings.diskFullBytes);
        if (kind == PageKind::Network)
            ReadRate(reporter, pszSection, entry, settings.networkFullBytes);
        if (kind == PageKind::Temperature)
            ReadTemperature(reporter, entry, settings.temperatureFullC);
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
