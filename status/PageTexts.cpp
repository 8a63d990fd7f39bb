#include "status/PageTexts.h"

#include "status/FigureTexts.h"

namespace {

// What "%4d" keeps to the row; "%3d" to the CPU's eight columns.
const int kMostKBShown = 9999;
const int kLeastKBShown = -999;
const int kMostPercentShown = 999;
const int kLeastPercentShown = -99;

}  // namespace

CString FormatCpuLoad(int nPercent) {
    if (nPercent == FIGURE_UNKNOWN) return "CPU: --%";
    const int nShown = nPercent > kMostPercentShown    ? kMostPercentShown
                       : nPercent < kLeastPercentShown ? kLeastPercentShown
                                                       : nPercent;
    CString text;
    text.Format("CPU:%3d%%", nShown);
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
    const int nTB = nUsed / (1024 * 1024);
    if (nTB < 1000) {
        text.Format("MEM:%3dT", nTB);
        return text;
    }
    // An int of MB ends at 2047 TB: below 2 PB.
    const int nTenthsPB =
        static_cast<int>(static_cast<long long>(nUsed) * 10 / (1024 * 1024 * 1024));
    text.Format("MEM:%d.%dP", nTenthsPB / 10, nTenthsPB % 10);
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
    text.Format("DISK RW:%4dKB/s", nKBPerSecond < kLeastKBShown ? kLeastKBShown : nKBPerSecond);
    return text;
}

CString FormatDiskShort(int nKBPerSecond) {
    if (nKBPerSecond == FIGURE_UNKNOWN) return "DSK: --K";
    const uint64_t kb = nKBPerSecond < 0 ? 0 : static_cast<uint64_t>(nKBPerSecond);
    CString text;
    text.Format("DSK:%s", static_cast<LPCSTR>(FormatShortRate(true, kb * 1024)));
    return text;
}
