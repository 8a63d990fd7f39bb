// Where the Linux stand-ins read the kernel's figures: /proc and /sys under one
// root folder, "/" unless a test points it at a folder of fixture files; and a
// kernel file kept open, read afresh from its start at each sample.
#pragma once

#include <string>
#include <string_view>

namespace tavik {

// A seam for tests: every later read looks under pszRoot instead of "/";
// nullptr or "" puts the real root back. Files kept open are opened afresh at
// their next read, even when the root is the same one: a test that replaced a
// file or a /sys entry under its root says so this way. The program never
// calls it.
void SetProcRoot(const char* pszRoot);
// The root in place: "" for the real one.
const std::string& GetProcRoot();
// A number that changes with every SetProcRoot: what was kept from the files
// under the root (an open file, what /sys said) must be looked at again.
unsigned ProcRootGeneration();

// pszPath ("/proc/stat") under the current root.
std::string ProcPath(const char* pszPath);

// Reads the whole of pszPath (under the current root) into text, opening and
// closing it: for files read now and then. False when it cannot be opened or
// read.
bool ReadProcFile(const char* pszPath, std::string& text);

// True when path ("/sys/block/sda/device") exists under the current root.
bool ProcPathExists(const std::string& path);

// One kernel file read at every sample: opened at its first read and kept open,
// then read with pread from its start, which makes the kernel write it afresh.
// It is opened again only when a read fails (or the root was set since).
class CProcFile {
public:
    // How the kernel writes the file: /proc/stat and /proc/meminfo as one
    // record, which a read with room for it gives whole (a read at its end
    // would make the kernel write it all again, only to find nothing more);
    // /proc/diskstats as a record a disk, a page of them at a time.
    enum class Records { One, Many };

    // pszPath ("/proc/stat") is a literal; it is looked for under the root.
    explicit CProcFile(const char* pszPath, Records records = Records::Many);
    ~CProcFile();
    CProcFile(const CProcFile&) = delete;
    CProcFile& operator=(const CProcFile&) = delete;

    // Reads the whole file; false when it cannot be opened or read.
    bool Read();
    // What the last good Read gave; valid until the next Read.
    std::string_view Text() const { return std::string_view(m_buffer.data(), m_nSize); }

private:
    bool ReadOpenFile();
    void Close();

    const char* m_pszPath;
    bool m_bOneRecord;
    int m_fd = -1;
    unsigned m_nGeneration = 0;
    std::string m_buffer;  // kept between reads, so a sample allocates nothing
    size_t m_nSize = 0;
};

}  // namespace tavik
