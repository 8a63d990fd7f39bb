// The figures the program shows, taken from the text of the kernel's files:
// pure functions, the same for a real /proc and a test's.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "figures/SystemFigures.h"

namespace tavik {

// Busy and idle clock ticks summed over all processors.
struct CpuTimes {
    uint64_t busy = 0;
    uint64_t idle = 0;
};

// The "cpu" line of /proc/stat; false when there is none, or it has fewer than
// the four fields every kernel gives.
bool ParseCpuLine(std::string_view text, CpuTimes& times);

// One processor's line of /proc/stat ("cpu3 ..."): its number and ticks.
struct NumberedCpuTimes {
    unsigned nCpu = 0;
    CpuTimes times;
};
// Every "cpuN" line of /proc/stat text, in the file's order, into cpus
// (emptied first); the total's line, and a line of fewer than four fields,
// are left out. A processor taken offline has no line.
void ParseCpuLines(std::string_view text, std::vector<NumberedCpuTimes>& cpus);

// Physical memory, in kB.
struct MemoryFigures {
    uint64_t totalKb = 0;
    uint64_t availableKb = 0;  // never more than totalKb
};

// MemTotal and the memory available to programs, from /proc/meminfo text;
// false when either cannot be had. Available memory is MemAvailable, or on a
// kernel without it (before 3.14) an estimate: see the definition.
bool ParseMeminfo(std::string_view text, MemoryFigures& memory);

// The value of one "Key:   1234 kB" line of /proc/meminfo text, in kB; false
// when the key is missing or its value is not a number.
bool FindMeminfoKb(std::string_view text, std::string_view key, uint64_t& kb);

// One block device of /proc/diskstats: its name (pointing into the text) and
// the 512-byte sectors it has read and written.
struct DiskstatsLine {
    std::string_view name;
    uint64_t sectors = 0;
};

// Every line of /proc/diskstats text with a name and at least the first seven
// counters, in the file's order, into lines (emptied first). Lines too short to
// hold them (a partition's four counters on kernels before 2.6.25) are left out.
void ParseDiskstats(std::string_view text, std::vector<DiskstatsLine>& lines);

// Block devices that only pass on another device's I/O, or hold no disk at all:
// loop, ram, zram, device-mapper and md devices, by name.
bool IsVirtualDevice(std::string_view name);

// One interface of /proc/net/dev: its name (pointing into the text) and the
// bytes it has received and sent.
struct NetDevLine {
    std::string_view name;
    uint64_t received = 0;
    uint64_t sent = 0;
};

// Every interface line of /proc/net/dev text ("  eth0: 1234 ..."), in the
// file's order, into lines (emptied first); the two heading lines, and a line
// too short to hold the sent bytes, are left out.
void ParseNetDev(std::string_view text, std::vector<NetDevLine>& lines);

// The time since the machine started, in whole seconds, from /proc/uptime
// text ("1064.39 13496.44"); false when it does not start with a number.
bool ParseUptime(std::string_view text, uint64_t& seconds);

// The first three figures of /proc/loadavg text ("2.83 2.82 1.85 4/342 4369");
// false when there are not three.
bool ParseLoadavg(std::string_view text, LoadAverages& load);

// A sysfs temperature, millidegrees Celsius ("45000\n", below zero too), in
// tenths of a degree, truncated; false when the text is no such number.
bool ParseMillidegrees(std::string_view text, int& tenthsC);

// What /proc/PID/stat says of one process: its command name (pointing into
// the text, at most 15 characters as the kernel keeps it), the clock ticks
// it has run in user and kernel mode, when it started (ticks since boot: a
// process id used again is a new process) and its resident pages, which
// /proc/PID/statm gives too.
struct ProcessStat {
    std::string_view name;
    uint64_t ticks = 0;
    uint64_t startTicks = 0;
    uint64_t residentPages = 0;
};
// False when text is not such a line: the name is in parentheses and may hold
// anything, parentheses and blanks too, so the fields are counted from the
// last ')'.
bool ParseProcessStat(std::string_view text, ProcessStat& stat);

// Without /sys, a partition is known by its name: a disk's name followed by a
// number ("sda1"), or by "p" and a number ("nvme0n1p2", "mmcblk0p1").
bool LooksLikePartitionOf(std::string_view name, std::string_view disk);

}  // namespace tavik
