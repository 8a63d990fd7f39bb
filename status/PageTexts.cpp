#include "status/PageTexts.h"

#include "status/FigureTexts.h"

namespace {

// The most that "%4d" keeps to the row.
const int kMostKBShown = 9999;

}  // namespace

CString FormatCpuLoad(int nPercent) {
    if (nPercent == FIGURE_UNKNOWN) return "CPU: --%";
    CString text;
    text.Format("CPU:%3d%%", nPercent);
    return text;
}

CString FormatMemoryUsed(int nUsedMB) {
    if (nUsedMB == FIGURE_UNKNOWN) return "MEM: --M";
    const int nUsed = nUsedMB < 0 ? 0 : nUsedMB;
    CString text;
    if (nUsed < 1000) {
        text.Format("MEM:%3dM", nUsed);
        return text;
    }
    const int nTenthsGB = static_cast<int>(static_cast<long long>(nUsed) * 10 / 1024);
    if (nTenthsGB < 100) {
        text.Format("MEM:%d.%dG", nTenthsGB / 10, nTenthsGB % 10);
        return text;
    }
    const int nGB = nUsed / 1024;
    if (nGB < 1000) {
        text.Format("MEM:%3dG", nGB);
        return text;
    }
    const int nTenthsTB = static_cast<int>(static_cast<long long>(nUsed) * 10 / (1024 * 1024));
    if (nTenthsTB < 100) {
        text.Format("MEM:%d.%dT", nTenthsTB / 10, nTenthsTB % 10);
        return text;
    }
    // An int of MB ends at 2047 TB, so this stays within nine columns.
    text.Format("MEM:%3dT", nUsed / (1024 * 1024));
    return text;
}

CString FormatDiskRate(int nKBPerSecond) {
    if (nKBPerSecond == FIGURE_UNKNOWN) return "DISK RW:  --KB/s";
    CString text;
    if (nKBPerSecond > kMostKBShown) {
        text.Format("DISK RW:%s", static_cast<LPCSTR>(FormatRate(
                                      true, static_cast<uint64_t>(nKBPerSecond) * 1024)));
        return text;
    }
    text.Format("DISK RW:%4dKB/s", nKBPerSecond);
    return text;
}
