#include "proc/ProcFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Room for the three files the pages read on most machines; more is added as
// a file needs it.
const size_t kFirstBuffer = 16384;
const size_t kLeastRoom = 4096;

// Reads fd from offset 0 to its end into buffer; its first nSize bytes are the
// file. Kernel files report no size and may come in more than one read (a seq
// file gives at most its page of records at a time), so this reads until a read
// gives nothing rather than trusting stat() or a short read; but a file the
// kernel writes as one record comes whole in a read with room for it, and is
// done when a read leaves room over.
bool ReadFromStart(int fd, std::string& buffer, size_t& nSize, bool bOneRecord) {
    nSize = 0;
    for (;;) {
        if (buffer.size() - nSize < kLeastRoom)
            buffer.resize(buffer.empty() ? kFirstBuffer : buffer.size() * 2);
        const size_t nRoom = buffer.size() - nSize;
        const ssize_t n = pread(fd, &buffer[nSize], nRoom, static_cast<off_t>(nSize));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        nSize += static_cast<size_t>(n);
        if (bOneRecord && static_cast<size_t>(n) < nRoom) return true;
    }
}

int OpenUnderRoot(const tavik::CProcRoot& root, const char* pszPath) {
    return ::open(root.Path(pszPath).c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

namespace tavik {

const CProcRoot& MachineProcRoot() {
    static const CProcRoot root;
    return root;
}

bool CProcRoot::ReadFile(const char* pszPath, std::string& text) const {
    text.clear();
    const int fd = OpenUnderRoot(*this, pszPath);
    if (fd < 0) return false;
    size_t nSize = 0;
    const bool bOk = ReadFromStart(fd, text, nSize, false);
    ::close(fd);
    text.resize(bOk ? nSize : 0);
    return bOk;
}

bool CProcRoot::Exists(const std::string& path) const {
    struct stat st;
    return ::stat((m_folder + path).c_str(), &st) == 0;
}

CProcFile::CProcFile(const CProcRoot& root, const char* pszPath, Records records)
    : m_root(root), m_pszPath(pszPath), m_bOneRecord(records == Records::One) {}

CProcFile::~CProcFile() { Close(); }

bool CProcFile::Read(CProcText& text) {
    if (m_fd >= 0 && m_nGeneration != m_root.Generation()) Close();
    if (m_fd >= 0 && ReadOpenFile(text)) return true;
    // Not open yet, or the read failed: open it afresh, once.
    Close();
    m_fd = OpenUnderRoot(m_root, m_pszPath);
    m_nGeneration = m_root.Generation();
    if (m_fd >= 0 && ReadOpenFile(text)) return true;
    Close();
    text.m_nSize = 0;
    return false;
}

bool CProcFile::ReadOpenFile(CProcText& text) {
    if (ReadFromStart(m_fd, text.m_buffer, text.m_nSize, m_bOneRecord)) return true;
    text.m_nSize = 0;
    return false;
}

void CProcFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_text.m_nSize = 0;
}

}  // namespace tavik
