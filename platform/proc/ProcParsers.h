// The figures the program shows, taken from the text of the kernel's files:
// pure functions, the same for a real /proc and a test's.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tavik {

// Busy and idle clock ticks summed over all processors.
struct CpuTimes {
    uint64_t busy = 0;
    uint64_t idle = 0;
};

// The "cpu" line of /proc/stat; false when there is none, or it has fewer than
// the four fields every kernel gives.
bool ParseCpuLine(std::string_view text, CpuTimes& times);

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

// Without /sys, a partition is known by its name: a disk's name followed by a
// number ("sda1"), or by "p" and a number ("nvme0n1p2", "mmcblk0p1").
bool LooksLikePartitionOf(std::string_view name, std::string_view disk);

}  // namespace tavik
