#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/ProcRoot.h"

namespace {
// Empty means the real root.
std::string& Root() {
    static std::string root;
    return root;
}
}  // namespace

namespace tavik {

void SetProcRoot(const char* pszRoot) { Root() = pszRoot ? pszRoot : ""; }
const std::string& GetProcRoot() { return Root(); }

std::string ProcPath(const char* pszPath) { return Root() + pszPath; }

bool ReadProcFile(const char* pszPath, std::string& text) {
    text.clear();
    FILE* pFile = std::fopen(ProcPath(pszPath).c_str(), "re");
    if (!pFile) return false;
    char buffer[4096];
    size_t nRead;
    while ((nRead = std::fread(buffer, 1, sizeof buffer, pFile)) > 0) text.append(buffer, nRead);
    const bool bOk = std::ferror(pFile) == 0;
    std::fclose(pFile);
    return bOk;
}

bool ProcPathExists(const std::string& path) {
    struct stat st;
    return ::stat((Root() + path).c_str(), &st) == 0;
}

bool FindMeminfoKb(const std::string& text, const char* pszKey, uint64_t& kb) {
    const size_t nKey = std::strlen(pszKey);
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        // The key must be the whole name before the colon: "MemFree" is not "MemFreeX".
        if (end - pos > nKey && text.compare(pos, nKey, pszKey) == 0 && text[pos + nKey] == ':') {
            const char* p = text.c_str() + pos + nKey + 1;
            while (*p == ' ' || *p == '\t') ++p;
            if (*p < '0' || *p > '9') return false;
            char* pEnd = nullptr;
            kb = std::strtoull(p, &pEnd, 10);
            return true;
        }
        pos = end + 1;
    }
    return false;
}

}  // namespace tavik
