#include "app/Messages.h"

#include <cstdlib>

#include "app/MessageTexts.h"
#include "app/resource.h"

CString MessageText(UINT nID, LPCSTR pszEnglish) {
    CString text;
    if (!text.LoadString(nID)) text = pszEnglish;
    return text;
}

CCounterMessages CounterMessages() {
    CCounterMessages messages;
    messages.openQuery = MessageText(IDS_PDH_OPEN_QUERY, TAVIK_TEXT_PDH_OPEN_QUERY);
    messages.addCounter = MessageText(IDS_PDH_ADD_COUNTER, TAVIK_TEXT_PDH_ADD_COUNTER);
    return messages;
}

namespace {

// One problem without the path before it: "LINE: what" with its line told in
// lineFormat's words, or "what".
std::string ProblemLine(const std::string& rest, LPCSTR pszLineFormat) {
    size_t nDigits = 0;
    while (nDigits < rest.size() && rest[nDigits] >= '0' && rest[nDigits] <= '9') ++nDigits;
    if (nDigits == 0 || nDigits > 9 || rest.compare(nDigits, 2, ": ") != 0)
        return rest.compare(0, 1, " ") == 0 ? rest.substr(1) : rest;
    CString line;
    line.Format(pszLineFormat, std::atoi(rest.substr(0, nDigits).c_str()),
                rest.substr(nDigits + 2).c_str());
    return static_cast<LPCSTR>(line);
}

}  // namespace

std::string SettingsProblemsText(const std::string& path, const std::string& message,
                                 LPCSTR pszHeading, LPCSTR pszLineFormat) {
    if (message.empty()) return std::string();
    // The path, then a blank line before the problems, which a narrow box may
    // wrap: each starts a line of its own.
    std::string text = pszHeading;
    if (!path.empty()) text += "\n" + path;
    text += "\n";
    const std::string prefix = path + ":";
    size_t start = 0;
    while (start < message.size()) {
        size_t end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        const std::string line = message.substr(start, end - start);
        text += "\n";
        if (!path.empty() && line.compare(0, prefix.size(), prefix) == 0)
            text += ProblemLine(line.substr(prefix.size()), pszLineFormat);
        else
            text += line;
        start = end + 1;
    }
    return text;
}

std::string SettingsProblemsText(const std::string& path, const std::string& message) {
    return SettingsProblemsText(path, message,
                                MessageText(IDS_SETTINGS_PROBLEMS, TAVIK_TEXT_SETTINGS_PROBLEMS),
                                MessageText(IDS_SETTINGS_LINE, TAVIK_TEXT_SETTINGS_LINE));
}
