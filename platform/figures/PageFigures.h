// The readers of the figures the pages beyond the first ones show: the load
// of each processor, the network the user means, the fill of filesystems,
// the battery, the processes that use most. Each does nothing until it is
// read (no work for a figure no page shows), keeps what it needs between
// reads, and says when the machine cannot give its figure: one it cannot
// give is not known, never 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win32/Machine.h"
#include "win32/Win32.h"

namespace tavik {

// The load of each processor, in percent, over the time since the read
// before: from the cpuN lines of /proc/stat on Linux, "\Processor(*)\%
// Processor Time" on Windows.
class CCpuLoads {
public:
    explicit CCpuLoads(const CMachine& machine = CMachine());
    ~CCpuLoads();
    CCpuLoads(const CCpuLoads&) = delete;
    CCpuLoads& operator=(const CCpuLoads&) = delete;

    // One a processor, in the order of their numbers; -1 for one with no
    // load to give this time (it came online since the read before, or its
    // count went backwards). False at the first read, which has nothing to
    // compare with, and when the figures cannot be read.
    bool Read(std::vector<int>& percents);

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

// The bytes a second the machine's network moves. Which interfaces count:
// those named, when any are; else the physical ones. On Linux an interface
// is physical when /sys/class/net/NAME/device exists (a network card, Wi-Fi,
// a USB adapter): loopback, bridges, veth, tun/tap, VLANs, bonds, docker's
// and every other virtual one have none, and their bytes are also a physical
// interface's (or never leave the machine). A machine none of whose
// interfaces is physical (a container, whose eth0 is a veth) counts all but
// loopback. On Windows the named ones are adapters as "\Network
// Interface(*)" names them; by default all but loopback and the IPv6
// tunnels (isatap, Teredo, 6to4), whose bytes a physical adapter carries.
class CNetworkTraffic {
public:
    CNetworkTraffic(const CMachine& machine = CMachine(),
                    std::vector<std::string> interfaces = std::vector<std::string>());
    ~CNetworkTraffic();
    CNetworkTraffic(const CNetworkTraffic&) = delete;
    CNetworkTraffic& operator=(const CNetworkTraffic&) = delete;

    // Received and sent since the read before, per second; false at the first
    // read, when no interface counts, or a count went backwards (a reset) or
    // leapt past what any link carries.
    bool Read(uint64_t& received, uint64_t& sent);

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

// On Linux, which interface names count, from what /sys says: the named ones
// that are there, else the physical ones, else all but loopback (above).
// bPhysical[i] tells whether names[i] has a device.
std::vector<size_t> CountedInterfaces(const std::vector<std::string>& names,
                                      const std::vector<bool>& bPhysical,
                                      const std::vector<std::string>& chosen);

// How full a filesystem is.
struct FilesystemFill {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;  // free to a user (without the blocks kept for root)
    int usedPercent = 0;     // as df shows it: used of what users may fill, rounded up
};
// The filesystem mounted at mountPoint ("/" when empty; on Windows a drive,
// "C:\", the system's when empty); false when it cannot be asked.
bool ReadFilesystemFill(const std::string& mountPoint, FilesystemFill& fill,
                        const CMachine& machine = CMachine());
// The arithmetic of statvfs's figures: blocks of nBlockSize, nFree of them
// free, nAvailable of those free to users.
FilesystemFill FillOf(uint64_t nBlockSize, uint64_t nBlocks, uint64_t nFree, uint64_t nAvailable);

// The battery's charge and what it is doing.
struct BatteryState {
    enum Status { Unknown, Charging, Discharging, Full, NotCharging } status = Unknown;
    int percent = 0;  // 0 to 100
};
// The machine's battery: on Linux the power_supply class's batteries (a
// mouse's or a headset's, scope Device, are not the machine's), two of them
// taken as one, weighted by what each holds; on Windows
// GetSystemPowerStatus. False where there is none.
class CBattery {
public:
    explicit CBattery(const CMachine& machine = CMachine());
    ~CBattery();
    CBattery(const CBattery&) = delete;
    CBattery& operator=(const CBattery&) = delete;

    bool Read(BatteryState& state);

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

// One of the processes that use most.
struct ProcessUse {
    unsigned nPid = 0;
    std::string name;
    int cpuTenths = 0;  // of one processor's time since the read before, in tenths of a percent
    uint64_t residentBytes = 0;  // the memory it holds
};
// The processes that use most CPU or memory. On Linux from /proc/PID/stat,
// which holds both the run time and the resident pages: one file a process.
// At most kMostProcessesRead are read a call; more are read on at the next
// call, so that a machine of ten thousand processes costs a refresh no more
// than one of a thousand (their figures are then a few refreshes old).
class CTopProcesses {
public:
    enum By { ByCpu, ByMemory };
    static constexpr size_t kMostProcessesRead = 1024;

    explicit CTopProcesses(const CMachine& machine = CMachine());
    ~CTopProcesses();
    CTopProcesses(const CTopProcesses&) = delete;
    CTopProcesses& operator=(const CTopProcesses&) = delete;

    // The nCount that use most, most first (equals by process id). By CPU,
    // false at the first read, which has no interval yet; false too when the
    // processes cannot be listed.
    bool Read(By by, size_t nCount, std::vector<ProcessUse>& top);

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

}  // namespace tavik
