// Where the Linux stand-ins read the kernel's figures: /proc and /sys under one
// root folder, the machine's own or a folder of kernel files that each reader
// is built with; and a kernel file kept open, read afresh from its start at
// each sample.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "win32/Machine.h"

namespace tavik {

// The folder /proc and /sys are read under: "" for the machine's own.
class CProcRoot {
public:
    explicit CProcRoot(std::string folder = std::string()) : m_folder(std::move(folder)) {}

    // pszPath ("/proc/stat") under the root.
    std::string Path(const char* pszPath) const { return m_folder + pszPath; }
    // Reads the whole of pszPath into text, opening and closing it: for files
    // read now and then. False when it cannot be opened or read.
    bool ReadFile(const char* pszPath, std::string& text) const;
    // True when path ("/sys/block/sda/device") exists under the root.
    bool Exists(const std::string& path) const;

    // What the readers kept of the files under the root (an open file, what
    // /sys said) is looked at afresh at their next read: for a folder whose
    // files were replaced behind them. The machine's own root never changes so.
    void LookAgain() { ++m_nGeneration; }
    unsigned Generation() const { return m_nGeneration; }

private:
    std::string m_folder;
    unsigned m_nGeneration = 0;
};

// The machine's own /proc and /sys: what the stand-ins of Windows' own calls
// read, since those calls have no way to be handed another.
const CProcRoot& MachineProcRoot();
// Where machine's /proc and /sys are read.
inline const CProcRoot& ProcRootOf(const CMachine& machine) {
    return machine.pProcRoot ? *machine.pProcRoot : MachineProcRoot();
}

// What one read of a kernel file gave. Its buffer is kept from one read to the
// next, so that a read allocates nothing once the buffer has room for the file.
class CProcText {
public:
    std::string_view Text() const { return std::string_view(m_buffer.data(), m_nSize); }

private:
    friend class CProcFile;
    std::string m_buffer;
    size_t m_nSize = 0;
};

// One kernel file read at every sample: opened at its first read and kept open,
// then read with pread from its start, which makes the kernel write it afresh.
// It is opened again only when a read fails (or the root said to look again).
class CProcFile {
public:
    // How the kernel writes the file: /proc/stat and /proc/meminfo as one
    // record, which a read with room for it gives whole (a read at its end
    // would make the kernel write it all again, only to find nothing more);
    // /proc/diskstats as a record a disk, a page of them at a time.
    enum class Records { One, Many };

    // pszPath ("/proc/stat") is a literal; it is looked for under root, which
    // outlives the file.
    CProcFile(const CProcRoot& root, const char* pszPath, Records records = Records::Many);
    ~CProcFile();
    CProcFile(const CProcFile&) = delete;
    CProcFile& operator=(const CProcFile&) = delete;

    // Reads the whole file; false when it cannot be opened or read.
    bool Read() { return Read(m_text); }
    // What the last good Read gave; valid until the next Read.
    std::string_view Text() const { return m_text.Text(); }
    // Reads the whole file into text instead, which is left empty when the
    // read fails: for a reader that keeps more than one read of the file.
    bool Read(CProcText& text);

private:
    bool ReadOpenFile(CProcText& text);
    void Close();

    const CProcRoot& m_root;
    const char* m_pszPath;
    bool m_bOneRecord;
    int m_fd = -1;
    unsigned m_nGeneration = 0;
    CProcText m_text;
};

}  // namespace tavik
