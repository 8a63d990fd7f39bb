#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "afx/Journal.h"

namespace tavik {

namespace {

// A whole decimal number from psz up to the character end; false when there is
// none or something else is there.
bool ParseWhole(const char* psz, char end, unsigned long long& value, const char** ppszAfter) {
    if (*psz < '0' || *psz > '9') return false;
    char* pszAfter = nullptr;
    errno = 0;
    value = std::strtoull(psz, &pszAfter, 10);
    if (errno != 0 || *pszAfter != end) return false;
    *ppszAfter = pszAfter;
    return true;
}

}  // namespace

bool IsJournalStream(const char* pszJournalStream, dev_t device, ino_t inode) {
    if (!pszJournalStream) return false;
    unsigned long long qwDevice = 0, qwInode = 0;
    const char* pszAfter = nullptr;
    if (!ParseWhole(pszJournalStream, ':', qwDevice, &pszAfter)) return false;
    if (!ParseWhole(pszAfter + 1, '\0', qwInode, &pszAfter)) return false;
    return qwDevice == static_cast<unsigned long long>(device) &&
           qwInode == static_cast<unsigned long long>(inode);
}

bool StderrIsJournal() {
    const char* pszJournalStream = std::getenv("JOURNAL_STREAM");
    if (!pszJournalStream) return false;
    struct stat st {};
    if (fstat(STDERR_FILENO, &st) != 0) return false;
    return IsJournalStream(pszJournalStream, st.st_dev, st.st_ino);
}

void WriteStderrLine(Severity severity, const char* pszProgram, const std::string& text) {
    if (StderrIsJournal())
        std::fprintf(stderr, "<%d>%s: %s\n", static_cast<int>(severity), pszProgram, text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", pszProgram, text.c_str());
}

}  // namespace tavik
