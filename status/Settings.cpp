#include "status/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "net/Socket.h"
#include "settings/SettingsFile.h"
#include "win32/Win32.h"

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
const char kFullKey[] = "full";
const uint64_t kMostBytesPerSecond = 1ull << 50;  // a petabyte a second: no bar needs more

using tavik::SameSettingName;
using tavik::TrimSetting;

// A value without a comment after it: Windows keeps "200MB/s ; fast disk"
// whole, libinih not, and the file must mean the same to both.
std::string_view Value(std::string_view raw) {
    for (size_t i = 1; i < raw.size(); ++i)
        if (raw[i] == ';' && (raw[i - 1] == ' ' || raw[i - 1] == '\t'))
            return TrimSetting(raw.substr(0, i));
    return TrimSetting(raw);
}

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

// Reads one file: what GetPrivateProfileStringA gives, and the text to find
// the lines the messages name.
class CReader {
public:
    CReader(const std::string& path, std::string text) : m_path(path), m_text(std::move(text)) {}

    // The names of a list call: the sections (pszSection null) or a section's keys.
    std::vector<std::string> Names(const char* pszSection) const {
        std::vector<char> buffer(8192);
        const DWORD n = GetPrivateProfileStringA(pszSection, nullptr, "", buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), m_path.c_str());
        std::vector<std::string> names;
        for (DWORD i = 0; i < n;) {
            const std::string name(buffer.data() + i);
            i += static_cast<DWORD>(name.size()) + 1;
            // Windows lists a line without "=" (or one that starts with "#")
            // as a key, libinih does not: such a line is told of once, as no
            // INI line, and counts as no key on either.
            // A name given twice is listed twice; the value read is the first's.
            if (!name.empty() &&
                (!pszSection || tavik::FindSettingLine(m_text, pszSection, name)) &&
                std::none_of(names.begin(), names.end(), [&](const std::string& other) {
                    return SameSettingName(other, name);
                }))
                names.push_back(name);
        }
        return names;
    }

    std::string Get(const char* pszSection, const std::string& key) const {
        char szValue[512];
        GetPrivateProfileStringA(pszSection, key.c_str(), "", szValue, sizeof szValue,
                                 m_path.c_str());
        return std::string(Value(szValue));
    }

    // "tavik.conf:4: what" for key in section ("" for the section itself).
    void Problem(const char* pszSection, const std::string& key, const std::string& what) {
        const int nLine = tavik::FindSettingLine(m_text, pszSection, key);
        Add(nLine, what);
    }
    void Add(int nLine, const std::string& what) {
        if (!m_message.empty()) m_message += '\n';
        m_message += m_path;
        if (nLine > 0) m_message += ":" + std::to_string(nLine);
        m_message += ": " + what;
    }

    const std::string& Text() const { return m_text; }
    std::string TakeMessage() { return std::move(m_message); }

private:
    std::string m_path;
    std::string m_text;
    std::string m_message;
};

void ReadPages(CReader& reader, CSettings& settings) {
    std::vector<std::pair<int, PageKind>> numbered;
    for (const std::string& key : reader.Names(kPagesSection)) {
        const std::string value = reader.Get(kPagesSection, key);
        const std::string entry = "[pages] " + key + " = " + value;
        int nNumber = 0;
        PageKind kind;
        if (!ParseWhole(key, 3, nNumber)) {
            reader.Problem(kPagesSection, key,
                           entry + ": a page's key is its place, a number (1 = title); left out");
        } else if (!FindPage(value, kind)) {
            reader.Problem(kPagesSection, key,
                           entry + ": no such page (there are " + PageList() + "); left out");
        } else {
            numbered.emplace_back(nNumber, kind);
        }
    }
    if (numbered.empty()) {
        reader.Problem(kPagesSection, "", "[pages] names no page; the pages stay as they were");
        return;
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    settings.pages.clear();
    for (const auto& page : numbered) settings.pages.push_back(page.second);
}

void ReadRate(CReader& reader, const char* pszSection, uint64_t& full) {
    const std::string value = reader.Get(pszSection, kFullKey);
    uint64_t bytes = 0;
    if (ParseRate(value, bytes)) {
        full = bytes;
        return;
    }
    reader.Problem(pszSection, kFullKey,
                   std::string("[") + pszSection + "] full = " + value +
                       ": not a rate (such as 200MB/s); it stays " + RateText(full));
}

void ReadTemperature(CReader& reader, int& full) {
    const std::string given = reader.Get(PageName(PageKind::Temperature), kFullKey);
    std::string_view value = given;
    if (!value.empty() && (value.back() == 'c' || value.back() == 'C')) value.remove_suffix(1);
    int nDegrees = 0;
    if (ParseWhole(TrimSetting(value), 3, nDegrees) && nDegrees >= 1 && nDegrees <= 200) {
        full = nDegrees;
        return;
    }
    reader.Problem("temperature", kFullKey,
                   "[temperature] full = " + given +
                       ": not a temperature from 1C to 200C; it stays " + std::to_string(full) +
                       "C");
}

// A page's section: the full scale of its bar, where it has one.
void ReadPageSection(CReader& reader, PageKind kind, CSettings& settings) {
    const char* pszSection = PageName(kind);
    for (const std::string& key : reader.Names(pszSection)) {
        const bool bScaled =
            kind == PageKind::Disk || kind == PageKind::Network || kind == PageKind::Temperature;
        if (!bScaled || !SameSettingName(key, kFullKey)) {
            reader.Problem(pszSection, key,
                           std::string("[") + pszSection + "] " + key + ": no such setting" +
                               (bScaled ? " (there is full)" : " (this page has none)"));
            continue;
        }
        if (kind == PageKind::Disk) ReadRate(reader, pszSection, settings.diskFullBytes);
        if (kind == PageKind::Network) ReadRate(reader, pszSection, settings.networkFullBytes);
        if (kind == PageKind::Temperature) ReadTemperature(reader, settings.temperatureFullC);
    }
}

// [server]: listen = ADDR:PORT.
void ReadServer(CReader& reader, CSettings& settings) {
    for (const std::string& key : reader.Names("server")) {
        if (!SameSettingName(key, "listen")) {
            reader.Problem("server", key,
                           "[server] " + key + ": no such setting (there is listen)");
            continue;
        }
        const std::string value = reader.Get("server", key);
        tavik::ListenAddress address;
        std::string error;
        if (!tavik::ParseListenAddress(value, address, error)) {
            reader.Problem("server", key,
                           "[server] listen = " + value + ": " + error + "; no server runs");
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

CSettings LoadSettings(const std::string& path, bool bNamed, std::string& message) {
    CSettings settings;
    message.clear();
    std::string text;
    errno = 0;
    if (path.empty() || !tavik::ReadSettingsText(path, text)) {
        const int nError = errno;
        if (bNamed || (nError != 0 && nError != ENOENT && nError != ENOTDIR))
            message = (path.empty() ? std::string("the settings file") : path) +
                      ": cannot be read" +
                      (nError ? std::string(" (") + std::strerror(nError) + ")" : "") +
                      "; the program runs as it does without one";
        return settings;
    }
    CReader reader(path, std::move(text));

    if (const int nLine = tavik::FindMalformedLine(reader.Text()))
        reader.Add(nLine, "neither key = value nor a [section]; left out");
    for (const std::string& section : reader.Names(nullptr)) {
        PageKind kind;
        if (SameSettingName(section, kPagesSection)) {
            ReadPages(reader, settings);
        } else if (FindPage(section, kind)) {
            ReadPageSection(reader, kind, settings);
        } else if (SameSettingName(section, "server")) {
            ReadServer(reader, settings);
        } else {
            reader.Problem(section.c_str(), "",
                           "[" + section +
                               "]: no such section (there are [pages], [server] and one a page: " +
                               PageList() + ")");
        }
    }
    message = reader.TakeMessage();
    return settings;
}

CSettings LoadProgramSettings(const char* pszNamed, std::string& message) {
    if (pszNamed) return LoadSettings(pszNamed, true, message);
    return LoadSettings(tavik::DefaultSettingsPath(), false, message);
}
