#include "d2xx/UsbSerialPort.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "proc/ProcFile.h"

namespace tavik {

namespace {

std::vector<std::string> Entries(const CProcRoot& root, const std::string& dir) {
    std::vector<std::string> names;
    DIR* pDir = opendir(root.Path(dir.c_str()).c_str());
    if (pDir == nullptr) return names;
    while (dirent* pEntry = readdir(pDir)) {
        if (pEntry->d_name[0] != '.') names.push_back(pEntry->d_name);
    }
    closedir(pDir);
    return names;
}

std::string LinkTarget(const CProcRoot& root, const std::string& path) {
    char buffer[4096];
    const ssize_t n = readlink(root.Path(path.c_str()).c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool IsNumber(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The interface's folder: "1-1.4:1.0" for interface 0 in configuration 1.
std::string InterfaceFolder(const CProcRoot& root, const std::string& port, int nInterface) {
    const std::string device = "/sys/bus/usb/devices/" + port;
    const std::string suffix = "." + std::to_string(nInterface);
    for (const std::string& name : Entries(root, device)) {
        if (name.rfind(port + ":", 0) == 0 && EndsWith(name, suffix)) return device + "/" + name;
    }
    return std::string();
}

// A serial driver lists its port in the interface's folder ("ttyUSB0"), or in a
// "tty" folder there.
std::string TtyOf(const CProcRoot& root, const std::string& interfaceFolder) {
    for (const std::string& name : Entries(root, interfaceFolder)) {
        if (name == "tty") {
            std::vector<std::string> inner = Entries(root, interfaceFolder + "/tty");
            if (!inner.empty()) return inner.front();
        } else if (name.rfind("tty", 0) == 0) {
            return name;
        }
    }
    return std::string();
}

std::string ProcessName(const CProcRoot& root, const std::string& pid) {
    std::string comm;
    if (!root.ReadFile(("/proc/" + pid + "/comm").c_str(), comm)) return std::string();
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == ' ')) comm.pop_back();
    return comm;
}

std::string ProcessText(const CProcRoot& root, const std::string& pid) {
    const std::string name = ProcessName(root, pid);
    return name.empty() ? "process " + pid : name + " (process " + pid + ")";
}

// A process, other than this one, with the device node open.
std::string OpenInProcess(const CProcRoot& root, const std::string& node) {
    const std::string self = std::to_string(getpid());
    for (const std::string& pid : Entries(root, "/proc")) {
        if (!IsNumber(pid) || pid == self) continue;
        const std::string fds = "/proc/" + pid + "/fd";
        for (const std::string& fd : Entries(root, fds)) {
            if (LinkTarget(root, fds + "/" + fd) == node)
                return node + " is open in " + ProcessText(root, pid);
        }
    }
    return std::string();
}

// A flock or POSIX lock on the node. A line of /proc/locks reads
// "1: FLOCK  ADVISORY  WRITE 1234 00:05:321 0 EOF" (a waiting lock has "->"
// after the number); the device of the node's file system in hex, its inode.
std::string LockedInLocks(const CProcRoot& root, const std::string& node) {
    struct stat st;
    if (stat(root.Path(node.c_str()).c_str(), &st) != 0) return std::string();
    char szId[64];
    std::snprintf(szId, sizeof szId, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::string text;
    if (!root.ReadFile("/proc/locks", text)) return std::string();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        for (size_t i = 1; i < words.size(); ++i) {
            if (words[i] != szId) continue;
            const std::string& pid = words[i - 1];
            return node + " is locked by " +
                   (IsNumber(pid) ? ProcessText(root, pid) : std::string("another program"));
        }
    }
    return std::string();
}

bool ProcessAlive(long nPid) {
    if (nPid <= 0 || nPid == getpid()) return false;
    return kill(static_cast<pid_t>(nPid), 0) == 0 || errno == EPERM;
}

// A UUCP lock file naming a live process: its number in ASCII, as minicom
// writes it, or as a binary int, as old programs did.
std::string LockedByLockFile(const CProcRoot& root, const std::string& tty) {
    for (const char* pszDir : {"/run/lock/", "/var/lock/"}) {
        const std::string path = std::string(pszDir) + "LCK.." + tty;
        std::string text;
        if (!root.ReadFile(path.c_str(), text) || text.empty()) continue;
        long nPid = 0;
        if (text.size() == sizeof(int) && (text[0] < ' ' || text[0] > '~')) {
            int nBinary = 0;
            std::memcpy(&nBinary, text.data(), sizeof nBinary);
            nPid = nBinary;
        } else {
            nPid = std::strtol(text.c_str(), nullptr, 10);
        }
        if (ProcessAlive(nPid)) {
            return "/dev/" + tty + " is locked by " + ProcessText(root, std::to_string(nPid)) +
                   " (" + path + ")";
        }
    }
    return std::string();
}

}  // namespace

UsbSerialPortState ReadUsbSerialPortState(const CProcRoot& root, const std::string& port,
                                          int nInterface) {
    UsbSerialPortState state;
    if (port.empty()) return state;
    const std::string folder = InterfaceFolder(root, port, nInterface);
    if (folder.empty()) return state;
    const std::string driver = LinkTarget(root, folder + "/driver");
    state.driver = driver.substr(driver.rfind('/') + 1);
    if (state.driver.empty()) return state;
    state.tty = TtyOf(root, folder);
    if (state.tty.empty()) return state;
    const std::string node = "/dev/" + state.tty;
    state.holder = OpenInProcess(root, node);
    if (state.holder.empty()) state.holder = LockedInLocks(root, node);
    if (state.holder.empty()) state.holder = LockedByLockFile(root, state.tty);
    return state;
}

}  // namespace tavik
