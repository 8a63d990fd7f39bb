#include "server/CommandWords.h"

namespace tavik {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool SplitCommand(std::string_view line, std::vector<std::string>& words) {
    words.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i >= n) break;
        std::string word;
        bool bEnded = false;
        while (i < n && !bEnded && !IsBlank(line[i])) {
            const char c = line[i];
            if (c != '"' && c != '{') {
                word += c;
                ++i;
                continue;
            }
            const char close = c == '"' ? '"' : '}';
            ++i;
            bool bClosed = false;
            while (i < n) {
                char q = line[i++];
                if (q == close) {
                    bClosed = true;
                    break;
                }
                if (q == '\\' && i < n) {
                    q = line[i++];
                    if (q == 'n') q = '\n';
                    if (q == 't') q = '\t';
                }
                word += q;
            }
            if (!bClosed) return false;
            bEnded = true;
        }
        words.push_back(std::move(word));
    }
    return true;
}

}  // namespace tavik
