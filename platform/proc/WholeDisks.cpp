#include "proc/WholeDisks.h"

#include <algorithm>

namespace tavik {

void CWholeDisks::Select(const std::vector<DiskstatsLine>& lines, DiskSectors& disks) {
    if (!SameDevices(lines)) Refresh(lines);
    disks.resize(m_wholeDisks.size());
    for (size_t i = 0; i < m_wholeDisks.size(); ++i) {
        const DiskstatsLine& line = lines[m_wholeDisks[i]];
        disks[i].first.assign(line.name);
        disks[i].second = line.sectors;
    }
}

bool CWholeDisks::SameDevices(const std::vector<DiskstatsLine>& lines) const {
    if (!m_bKnown || m_nGeneration != m_root.Generation() || m_names.size() != lines.size())
        return false;
    for (size_t i = 0; i < lines.size(); ++i)
        if (m_names[i] != lines[i].name) return false;
    return true;
}

void CWholeDisks::Refresh(const std::vector<DiskstatsLine>& lines) {
    m_bKnown = true;
    m_nGeneration = m_root.Generation();
    m_names.assign(lines.size(), std::string());
    m_wholeDisks.clear();
    const bool bHaveSys = m_root.Exists("/sys/block");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view name = lines[i].name;
        m_names[i].assign(name);
        if (IsVirtualDevice(name)) continue;
        bool bWholeDisk;
        if (bHaveSys) {
            // sysfs spells a "/" in a device name as "!".
            std::string sysName(name);
            std::replace(sysName.begin(), sysName.end(), '/', '!');
            bWholeDisk = m_root.Exists("/sys/block/" + sysName + "/device");
        } else {
            // A partition comes after its disk.
            bWholeDisk = std::none_of(m_wholeDisks.begin(), m_wholeDisks.end(), [&](size_t j) {
                return LooksLikePartitionOf(name, lines[j].name);
            });
        }
        if (bWholeDisk) m_wholeDisks.push_back(i);
    }
    std::sort(m_wholeDisks.begin(), m_wholeDisks.end(),
              [&](size_t a, size_t b) { return lines[a].name < lines[b].name; });
}

}  // namespace tavik
