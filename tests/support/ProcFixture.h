// A folder of kernel files made by the test, for the /proc readers built with
// its root, with builders for the files the counters read.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "proc/ProcFile.h"
#include "win32/Machine.h"

namespace tavik_test {

class CProcFixture {
public:
    // bWithProc false leaves out the proc folder itself, as on a machine without /proc.
    explicit CProcFixture(bool bWithProc = true)
        : m_root(MakeFolder()), m_procRoot(m_root.string()) {
        if (bWithProc) std::filesystem::create_directories(m_root / "proc");
    }
    ~CProcFixture() {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
    CProcFixture(const CProcFixture&) = delete;
    CProcFixture& operator=(const CProcFixture&) = delete;

    // Writes relPath ("proc/stat") under the root, replacing what was there. The
    // file is rewritten in place, as the kernel's are, so a reader that keeps it
    // open reads the new text.
    void Write(const std::string& relPath, const std::string& text) const {
        const std::filesystem::path path = m_root / relPath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::trunc) << text;
    }
    // A file the kernel never takes away: readers that kept it open are told
    // to look again.
    void Remove(const std::string& relPath) const {
        std::filesystem::remove_all(m_root / relPath);
        LookAgain();
    }

    // /sys/block entries: a real disk has a device link, a virtual one none.
    // What /sys said is kept by the readers; they are told to look again.
    void AddWholeDisk(const std::string& name) const {
        std::filesystem::create_directories(m_root / "sys/block" / name / "device");
        LookAgain();
    }
    void AddVirtualDisk(const std::string& name) const {
        std::filesystem::create_directories(m_root / "sys/block" / name);
        LookAgain();
    }

    // Where the readers built with it look: the folder.
    const tavik::CProcRoot& Root() const { return m_procRoot; }
    tavik::CMachine Machine() const { return tavik::CMachine{&m_procRoot}; }
    // The readers open their files afresh and ask /sys again.
    void LookAgain() const { m_procRoot.LookAgain(); }

    std::filesystem::path m_root;

private:
    static std::filesystem::path MakeFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavik-proc-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        return pattern;
    }

    mutable tavik::CProcRoot m_procRoot;
};

// One /proc/stat with the given "cpu" line and a per-processor line that the
// counters must ignore.
struct CpuTicks {
    uint64_t user, nice, system, idle, iowait, irq, softirq, steal, guest, guestNice;
};
inline std::string StatText(const CpuTicks& t) {
    const std::string line = std::to_string(t.user) + " " + std::to_string(t.nice) + " " +
                             std::to_string(t.system) + " " + std::to_string(t.idle) + " " +
                             std::to_string(t.iowait) + " " + std::to_string(t.irq) + " " +
                             std::to_string(t.softirq) + " " + std::to_string(t.steal) + " " +
                             std::to_string(t.guest) + " " + std::to_string(t.guestNice);
    return "cpu  " + line + "\ncpu0 99999 0 99999 1 0 0 0 0 0 0\nintr 12345 0 0\nctxt 999\n";
}

inline std::string MeminfoText(uint64_t totalKb, uint64_t availKb) {
    return "MemTotal:       " + std::to_string(totalKb) +
           " kB\nMemFree:          123456 kB\nMemAvailable:   " + std::to_string(availKb) +
           " kB\nBuffers:           4096 kB\n";
}

// One /proc/diskstats line as kernels since 5.5 print it (20 fields).
inline std::string DiskLine(int nMajor, int nMinor, const std::string& name, uint64_t sectorsRead,
                            uint64_t sectorsWritten) {
    return "   " + std::to_string(nMajor) + "       " + std::to_string(nMinor) + " " + name +
           " 100 7 " + std::to_string(sectorsRead) + " 30 200 9 " + std::to_string(sectorsWritten) +
           " 40 0 50 60 0 0 0 0 3 4\n";
}

// /proc/net/dev with its two heading lines, then each interface's line with
// the bytes received and sent (and packets and errors the readers must skip).
struct NetDevInterface {
    std::string name;
    uint64_t received, sent;
};
inline std::string NetDevText(std::initializer_list<NetDevInterface> interfaces) {
    std::string text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets "
        "errs drop fifo colls carrier compressed\n";
    for (const NetDevInterface& i : interfaces)
        text += std::string(6 - std::min<size_t>(6, i.name.size()), ' ') + i.name + ": " +
                std::to_string(i.received) + " 11 1 2 0 0 0 0 " + std::to_string(i.sent) +
                " 12 3 4 0 0 0 0\n";
    return text;
}

}  // namespace tavik_test
