// The settings file: where it is looked for, its text read once (only from a
// regular file of a sensible size), and that text as a model of sections and
// keys, each with its line, together with whatever in the text is no INI.
// Both systems read it through these, so a file means the same to both and
// gets the same messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavik {

// The file read when none is named (--config names one on Linux). On Linux
// the user's $XDG_CONFIG_HOME/tavik/tavik.conf (~/.config when the variable is
// not set) when there is one, else /etc/tavik.conf, which is the service's,
// since its user has none; on Windows tavik.ini in the user's
// application-data folder. "" when there is no place to look.
std::string DefaultSettingsPath();

#ifndef _WIN32
// The user's file for these values of XDG_CONFIG_HOME and HOME (either may be
// null); "" when neither gives a folder. A relative XDG_CONFIG_HOME is
// ignored, as the XDG rules say.
std::string UserSettingsPath(const char* pszConfigHome, const char* pszHome);
#endif

// Names in the file match without regard to case (ASCII), as Windows reads them.
bool SameSettingName(std::string_view a, std::string_view b);
// text without the blanks (and a carriage return) at its ends.
std::string_view TrimSetting(std::string_view text);

// A settings file is a few lines; one larger than this is refused whole.
constexpr size_t kMostSettingsBytes = 64 * 1024;

// One reading of the settings file.
struct SettingsFileText {
    enum Status {
        Read,     // text holds the whole file
        Missing,  // nothing there (or a folder on the way is missing)
        Refused,  // there, but no file to read: not a regular file, too large, unreadable
    } status = Missing;
    std::string text;
    // Why it is Missing or Refused, as a message says it: "No such file or
    // directory", "a FIFO, not a regular file", "larger than 64 KiB".
    std::string why;
};

// Reads the file at path once. Nothing but a regular file is opened for
// reading (a FIFO would hang the reader, a device never end), and nothing
// past kMostSettingsBytes is read.
SettingsFileText ReadSettingsFile(const std::string& path);

// The text as INI: [section] lines, key = value lines, comments (";" or "#"
// first), blank lines; blanks around names and values do not count, nor does
// a byte order mark (a UTF-16 file is read as its UTF-8). Lines end in LF,
// CR LF, or CR alone. Names match without regard to case.
struct SettingsEntry {
    std::string key;
    // Without a comment after it (a ";" after a blank), then without the
    // quotes of a value in matching quotes, as Windows reads it.
    std::string value;
    int nLine;  // from 1
};

struct SettingsSection {
    std::string name;
    int nLine;
    std::vector<SettingsEntry> entries;  // each key once: the first of a name
};

struct SettingsProblem {
    int nLine;
    std::string what;  // "neither key = value nor a [section]; left out"
};

struct SettingsModel {
    std::vector<SettingsSection> sections;  // each name once, the first, in the file's order
    // What is wrong with the text itself, in the order of its lines: a line
    // that is no INI line, a section or key given again (the first counts), a
    // key before any section, a NUL byte, lines ended by CR alone.
    std::vector<SettingsProblem> problems;
};

// The model of text, in time linear in its length.
SettingsModel ParseSettingsText(std::string_view text);

}  // namespace tavik
