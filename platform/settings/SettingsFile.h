// The settings file: where it is looked for, and what a message about it
// needs of its text. Its values are read with GetPrivateProfileStringA.
#pragma once

#include <string>
#include <string_view>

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

// The whole file into text; false when it cannot be read.
bool ReadSettingsText(const std::string& path, std::string& text);

// The line, from 1, that gives key in the first [section] of INI text, or
// with key "" the line of that [section] itself; 0 when none does. Names
// match without regard to case, as the values are read.
int FindSettingLine(std::string_view text, std::string_view section, std::string_view key);

// The first line of INI text that is no INI line: not blank, not a comment
// (";" or "#" first), not a [section], not key = value. 0 when all are.
int FindMalformedLine(std::string_view text);

}  // namespace tavik
