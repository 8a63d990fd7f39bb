// The texts of the program's message boxes, in the user's language: from the
// string table (Tavik.rc), or the English ones (MessageTexts.h) where there is
// none to load.
#pragma once

#include <string>

#include "afx/AfxString.h"
#include "status/SystemCounters.h"

// The string nID; pszEnglish where the program has no string table (the Linux
// programs) or its text cannot be spelled in the system's ANSI code page.
CString MessageText(UINT nID, LPCSTR pszEnglish);

// What the counters say when they cannot be opened.
CCounterMessages CounterMessages();

// The box that tells of the settings file's problems, from message as the
// settings give it ("PATH:LINE: what" or "PATH: what", one a line): the
// heading, the file's path once, then each problem on a line of its own,
// its line in the file told by lineFormat ("Line %d: %s"). A line that names
// another file is kept as it is. "" when message is.
std::string SettingsProblemsText(const std::string& path, const std::string& message,
                                 LPCSTR pszHeading, LPCSTR pszLineFormat);
// The same in the string table's words.
std::string SettingsProblemsText(const std::string& path, const std::string& message);
