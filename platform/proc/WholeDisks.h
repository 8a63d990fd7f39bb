// Which block devices of /proc/diskstats are whole physical disks: only theirs
// are counted, since a partition's or a device mapper's bytes are also a
// disk's and would be counted twice.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"

namespace tavik {

// Sectors read plus written, per whole disk, sorted by name.
typedef std::vector<std::pair<std::string, uint64_t>> DiskSectors;

// /sys/block lists whole disks only, and of those only real devices have a
// "device" link; without /sys, partitions are told by their names. What /sys
// said is kept, and asked again only when the block devices change: when the
// names in /proc/diskstats are not those of the last time (or the root said
// to look again).
class CWholeDisks {
public:
    // /sys is read under root, which outlives this.
    explicit CWholeDisks(const CProcRoot& root) : m_root(root) {}

    // The whole physical disks among lines, with their sectors, into disks.
    void Select(const std::vector<DiskstatsLine>& lines, DiskSectors& disks);

private:
    bool SameDevices(const std::vector<DiskstatsLine>& lines) const;
    void Refresh(const std::vector<DiskstatsLine>& lines);

    const CProcRoot& m_root;
    bool m_bKnown = false;
    unsigned m_nGeneration = 0;
    std::vector<std::string> m_names;  // the lines' names when /sys was last asked
    std::vector<size_t> m_wholeDisks;  // which of those lines are whole disks, in name order
};

}  // namespace tavik
