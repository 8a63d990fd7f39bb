#include "status/SettingsWriter.h"

#include "settings/SettingsFile.h"

namespace tavik {

namespace {

struct Line {
    std::string text;  // without its end
    std::string end;   // "\r\n", "\n" or "" for a last line without one
};

std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        Line line;
        if (nl == std::string_view::npos) {
            line.text = std::string(text.substr(start));
            start = text.size();
        } else {
            size_t end = nl;
            if (end > start && text[end - 1] == '\r') --end;
            line.text = std::string(text.substr(start, end - start));
            line.end = std::string(text.substr(end, nl + 1 - end));
            start = nl + 1;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string JoinLines(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& line : lines) text += line.text + line.end;
    return text;
}

// A byte order mark, which Notepad may write first: kept, and not taken for
// part of the first line.
const char kByteOrderMark[] = "\xEF\xBB\xBF";

std::string_view WithoutMark(std::string_view text, std::string& mark) {
    mark.clear();
    if (text.substr(0, 3) == kByteOrderMark) {
        mark = kByteOrderMark;
        text.remove_prefix(3);
    }
    return text;
}

std::string LineEnd(const std::vector<Line>& lines) {
    return !lines.empty() && lines[0].end == "\r\n" ? "\r\n" : "\n";
}

// The name of a "[section]" line; false for any other line.
bool SectionName(std::string_view line, std::string_view& name) {
    const std::string_view t = TrimSetting(line);
    if (t.size() < 2 || t.front() != '[') return false;
    const size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = TrimSetting(t.substr(1, close - 1));
    return true;
}

// The key of a "key = value" line; false for a comment, a blank or a section.
bool KeyName(std::string_view line, std::string_view& key) {
    const std::string_view t = TrimSetting(line);
    if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return false;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimSetting(t.substr(0, eq));
    return !key.empty();
}

// Where a comment after a value starts (a blank, then ';'), or npos.
size_t CommentAt(std::string_view line, size_t from) {
    for (size_t i = from + 1; i < line.size(); ++i)
        if (line[i] == ';' && (line[i - 1] == ' ' || line[i - 1] == '\t')) return i - 1;
    return std::string_view::npos;
}

// The lines [first, last) of the first section named section; false when none.
bool FindSection(const std::vector<Line>& lines, std::string_view section, size_t& first,
                 size_t& last) {
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (!SectionName(lines[i].text, name) || !SameSettingName(name, section)) continue;
        first = i + 1;
        last = first;
        while (last < lines.size() && !SectionName(lines[last].text, name)) ++last;
        return true;
    }
    return false;
}

// After the section's last setting (or its header), so that comments and
// blank lines before the next section stay with it.
size_t InsertAt(const std::vector<Line>& lines, size_t first, size_t last) {
    size_t at = first;
    for (size_t i = first; i < last; ++i) {
        std::string_view key;
        if (KeyName(lines[i].text, key)) at = i + 1;
    }
    return at;
}

// A new section at the end, after a blank line.
size_t AppendSection(std::vector<Line>& lines, std::string_view section) {
    const std::string end = LineEnd(lines);
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = end;
    if (!lines.empty() && !TrimSetting(lines.back().text).empty()) lines.push_back({"", end});
    lines.push_back({"[" + std::string(section) + "]", end});
    return lines.size();
}

void Insert(std::vector<Line>& lines, size_t at, const std::string& text) {
    const std::string end = LineEnd(lines);
    if (at > 0 && at == lines.size() && lines.back().end.empty()) lines.back().end = end;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{text, end});
}

void Edit(std::vector<Line>& lines, const SettingsEdit& given) {
    // A value is one line: a line end in one typed or pasted must not make a
    // setting of its own.
    SettingsEdit edit = given;
    for (char& c : edit.value)
        if (c == '\r' || c == '\n') c = ' ';
    edit.value = std::string(TrimSetting(edit.value));
    size_t first = 0, last = 0;
    const bool bSection = FindSection(lines, edit.section, first, last);
    bool bDone = false;
    for (size_t i = first; bSection && i < last;) {
        std::string_view key;
        if (!KeyName(lines[i].text, key) || !SameSettingName(key, edit.key)) {
            ++i;
            continue;
        }
        if (bDone || edit.value.empty()) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            --last;
            continue;
        }
        const std::string& old = lines[i].text;
        const size_t eq = old.find('=');
        const size_t comment = CommentAt(old, eq);
        lines[i].text = old.substr(0, eq + 1) + " " + edit.value +
                        (comment == std::string::npos ? "" : old.substr(comment));
        bDone = true;
        ++i;
    }
    if (bDone || edit.value.empty()) return;
    const std::string text = edit.key + " = " + edit.value;
    if (!bSection) {
        Insert(lines, AppendSection(lines, edit.section), text);
        return;
    }
    Insert(lines, InsertAt(lines, first, last), text);
}

}  // namespace

std::string EditSettingsText(std::string_view text, const std::vector<SettingsEdit>& edits) {
    std::string mark;
    std::vector<Line> lines = SplitLines(WithoutMark(text, mark));
    for (const SettingsEdit& edit : edits) Edit(lines, edit);
    return mark + JoinLines(lines);
}

std::string SetPagesInText(std::string_view text, const std::vector<std::string>& pages) {
    std::string mark;
    std::vector<Line> lines = SplitLines(WithoutMark(text, mark));
    size_t first = 0, last = 0;
    size_t at;
    if (FindSection(lines, "pages", first, last)) {
        at = std::string::npos;
        for (size_t i = first; i < last;) {
            std::string_view key;
            if (!KeyName(lines[i].text, key)) {
                ++i;
                continue;
            }
            if (at == std::string::npos) at = i;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            --last;
        }
        if (at == std::string::npos) at = first;
    } else {
        at = AppendSection(lines, "pages");
    }
    for (size_t n = 0; n < pages.size(); ++n)
        Insert(lines, at + n, std::to_string(n + 1) + " = " + pages[n]);
    return mark + JoinLines(lines);
}

std::string SettingsValue(std::string_view text, std::string_view section, std::string_view key) {
    const SettingsModel model = ParseSettingsText(text);
    for (const SettingsSection& s : model.sections) {
        if (!SameSettingName(s.name, section)) continue;
        for (const SettingsEntry& entry : s.entries)
            if (SameSettingName(entry.key, key)) return entry.value;
        return "";
    }
    return "";
}

}  // namespace tavik
