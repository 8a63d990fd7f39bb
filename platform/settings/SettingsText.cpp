#include <string>
#include <unordered_map>

#include "settings/SettingsFile.h"

namespace {

using tavik::SettingsModel;
using tavik::SettingsSection;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered) c = LowerAscii(c);
    return lowered;
}

void AppendUtf8(std::string& out, unsigned long nCode) {
    if (nCode < 0x80) {
        out += static_cast<char>(nCode);
    } else if (nCode < 0x800) {
        out += static_cast<char>(0xC0 | (nCode >> 6));
        out += static_cast<char>(0x80 | (nCode & 0x3F));
    } else if (nCode < 0x10000) {
        out += static_cast<char>(0xE0 | (nCode >> 12));
        out += static_cast<char>(0x80 | ((nCode >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (nCode & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (nCode >> 18));
        out += static_cast<char>(0x80 | ((nCode >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((nCode >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (nCode & 0x3F));
    }
}

// A file saved as "Unicode" by a Windows editor, which Windows' own INI calls
// read: UTF-16 after its byte order mark, as UTF-8. A lone surrogate becomes
// U+FFFD; an odd last byte is dropped.
std::string FromUtf16(std::string_view bytes, bool bBigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) {
        const unsigned a = static_cast<unsigned char>(bytes[i]);
        const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
        return bBigEndian ? (a << 8) | b : (b << 8) | a;
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned long nCode = unit(i);
        if (nCode >= 0xD800 && nCode <= 0xDBFF && i + 3 < bytes.size()) {
            const unsigned nLow = unit(i + 2);
            if (nLow >= 0xDC00 && nLow <= 0xDFFF) {
                nCode = 0x10000 + ((nCode - 0xD800) << 10) + (nLow - 0xDC00);
                i += 2;
            }
        }
        if (nCode >= 0xD800 && nCode <= 0xDFFF) nCode = 0xFFFD;
        AppendUtf8(out, nCode);
    }
    return out;
}

// "1 = title" as a message quotes it: a long one cut short.
std::string Shown(std::string_view text) {
    const size_t kMost = 60;
    if (text.size() <= kMost) return std::string(text);
    return std::string(text.substr(0, kMost - 3)) + "...";
}

// The value of a key = value line, as the model keeps it.
std::string ValueOf(std::string_view raw) {
    for (size_t i = 1; i < raw.size(); ++i) {
        if (raw[i] == ';' && (raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
            raw = raw.substr(0, i);
            break;
        }
    }
    raw = tavik::TrimSetting(raw);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.substr(1, raw.size() - 2);
    return std::string(raw);
}

class CParser {
public:
    explicit CParser(SettingsModel& model) : m_model(model) {}

    void Line(int nLine, std::string_view line) {
        line = tavik::TrimSetting(line);
        if (line.find('\0') != std::string_view::npos) {
            // A section's line so spoilt takes its keys with it, rather than
            // giving them to the section before.
            const bool bSection = line.front() == '[';
            Problem(nLine, bSection
                               ? "a NUL byte in the line; left out, with the lines of its section"
                               : "a NUL byte in the line; left out");
            if (bSection) {
                m_pSection = nullptr;
                m_bInRepeat = true;
            }
            return;
        }
        if (line.empty() || line.front() == ';' || line.front() == '#') return;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            const std::string_view name = close == std::string_view::npos
                                              ? std::string_view()
                                              : tavik::TrimSetting(line.substr(1, close - 1));
            if (name.empty()) {
                Malformed(nLine);
                return;
            }
            Section(nLine, name);
            return;
        }
        const size_t equals = line.find('=');
        const std::string_view key = equals == std::string_view::npos
                                         ? std::string_view()
                                         : tavik::TrimSetting(line.substr(0, equals));
        if (key.empty()) {
            Malformed(nLine);
            return;
        }
        Entry(nLine, key, line.substr(equals + 1), line);
    }

    void Problem(int nLine, std::string what) {
        m_model.problems.push_back({nLine, std::move(what)});
    }

private:
    void Malformed(int nLine) { Problem(nLine, "neither key = value nor a [section]; left out"); }

    void Section(int nLine, std::string_view name) {
        const auto found = m_sectionAt.find(Lowered(name));
        if (found != m_sectionAt.end()) {
            m_pSection = nullptr;
            m_bInRepeat = true;
            const SettingsSection& first = m_model.sections[found->second];
            Problem(nLine, "[" + Shown(name) + "] given again: the first, on line " +
                               std::to_string(first.nLine) +
                               ", counts; this one's lines are left out");
            return;
        }
        m_sectionAt.emplace(Lowered(name), m_model.sections.size());
        m_model.sections.push_back({std::string(name), nLine, {}});
        m_pSection = &m_model.sections.back();
        m_bInRepeat = false;
        m_keyAt.clear();
    }

    void Entry(int nLine, std::string_view key, std::string_view raw, std::string_view line) {
        if (m_bInRepeat) return;
        if (!m_pSection) {
            Problem(nLine, Shown(line) + ": before any [section]; left out");
            return;
        }
        const auto found = m_keyAt.find(Lowered(key));
        if (found != m_keyAt.end()) {
            Problem(nLine, "[" + Shown(m_pSection->name) + "] " + Shown(key) +
                               " given again: the first, on line " + std::to_string(found->second) +
                               ", counts; left out");
            return;
        }
        m_keyAt.emplace(Lowered(key), nLine);
        m_pSection->entries.push_back({std::string(key), ValueOf(raw), nLine});
    }

    SettingsModel& m_model;
    std::unordered_map<std::string, size_t> m_sectionAt;  // lowered name: its place
    std::unordered_map<std::string, int> m_keyAt;         // this section's: lowered key: line
    SettingsSection* m_pSection = nullptr;                // the section lines go to now
    bool m_bInRepeat = false;  // inside a section left out (given again, or spoilt)
};

}  // namespace

namespace tavik {

bool SameSettingName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string_view TrimSetting(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

SettingsModel ParseSettingsText(std::string_view text) {
    std::string decoded;
    if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
        decoded = FromUtf16(text.substr(2), text[0] == '\xFE');
        text = decoded;
    }
    // A byte order mark before the first line is no part of it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    SettingsModel model;
    CParser parser(model);
    int nLine = 0;
    int nFirstLoneCr = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        ++nLine;
        parser.Line(nLine, text.substr(pos, end - pos));
        if (end == text.size()) break;
        if (text[end] == '\r' && (end + 1 == text.size() || text[end + 1] != '\n')) {
            if (nFirstLoneCr == 0) nFirstLoneCr = nLine;
            pos = end + 1;
        } else {
            pos = end + (text[end] == '\r' ? 2 : 1);
        }
    }
    if (nFirstLoneCr != 0) {
        // Said once, where it first happens; put among the others by its line.
        SettingsProblem cr{nFirstLoneCr,
                           "a line ends in a carriage return alone (CR, not LF or CR LF); each "
                           "such end is read as a line end"};
        auto it = model.problems.begin();
        while (it != model.problems.end() && it->nLine <= nFirstLoneCr) ++it;
        model.problems.insert(it, std::move(cr));
    }
    return model;
}

}  // namespace tavik
