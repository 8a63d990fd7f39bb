// Changes to a settings file's text, as the settings dialog makes them: each
// value set where the file gives it, so that the user's comments, blank lines,
// order and settings this program does not know stay as they were.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavik {

// key in [section] set to value; an empty value takes the setting out.
struct SettingsEdit {
    std::string section;
    std::string key;
    std::string value;
};

// text with each edit made: the first line that gives the key in the first
// such section gets the new value (a comment after it kept), and any later
// lines giving it again go; a key not given is added after the section's
// last setting, and a section not there is added at the end. Names match
// without regard to case; new lines end as the file's first line does.
std::string EditSettingsText(std::string_view text, const std::vector<SettingsEdit>& edits);

// text with its [pages] listing pages, numbered from 1, where the old
// numbered lines were; the comments among them stay.
std::string SetPagesInText(std::string_view text, const std::vector<std::string>& pages);

// The value the first such section gives key in text, as the program reads
// it (without a comment after it, nor matching quotes); "" when none does.
std::string SettingsValue(std::string_view text, std::string_view section, std::string_view key);

}  // namespace tavik
