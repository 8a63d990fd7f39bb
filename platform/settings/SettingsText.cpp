#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/SettingsFile.h"

namespace {

using tavik::SameSettingName;
using tavik::TrimSetting;

// Calls onLine(number, trimmed line) for each line until it returns true;
// returns that line's number, or 0.
template <class OnLine>
int FindLine(std::string_view text, OnLine onLine) {
    // A byte order mark before the first line is no part of it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int nLine = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        ++nLine;
        if (onLine(TrimSetting(text.substr(pos, end - pos)))) return nLine;
        pos = end + 1;
    }
    return 0;
}

bool IsSection(std::string_view line) {
    return !line.empty() && line.front() == '[' && line.find(']') != std::string_view::npos;
}
std::string_view SectionName(std::string_view line) {
    return TrimSetting(line.substr(1, line.find(']') - 1));
}

}  // namespace

namespace tavik {

bool SameSettingName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view TrimSetting(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool ReadSettingsText(const std::string& path, std::string& text) {
    // A folder opens as a stream but reads as nothing.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        errno = EISDIR;
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) return false;
    text = contents.str();
    return true;
}

int FindSettingLine(std::string_view text, std::string_view section, std::string_view key) {
    enum { Before, Inside, After } where = Before;
    return FindLine(text, [&](std::string_view line) {
        if (IsSection(line)) {
            const bool bOurs = SameSettingName(SectionName(line), section);
            if (where == Before && bOurs) {
                where = Inside;
                return key.empty();
            }
            if (where == Inside) where = After;  // Windows reads only the first
            return false;
        }
        if (where != Inside) return false;
        const size_t equals = line.find('=');
        return equals != std::string_view::npos && line.front() != ';' && line.front() != '#' &&
               SameSettingName(TrimSetting(line.substr(0, equals)), key);
    });
}

int FindMalformedLine(std::string_view text) {
    return FindLine(text, [](std::string_view line) {
        if (line.empty() || line.front() == ';' || line.front() == '#' || IsSection(line))
            return false;
        const size_t equals = line.find('=');
        return equals == std::string_view::npos || TrimSetting(line.substr(0, equals)).empty();
    });
}

}  // namespace tavik
