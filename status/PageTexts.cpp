#include "status/PageTexts.h"

#include <string>

#include "status/FigureTexts.h"
#include "status/TextBuilder.h"

namespace {

// What "%4d" keeps to the row; "%3d" to the CPU's eight columns.
const int kMostKBShown = 9999;
const int kLeastKBShown = -999;
const int kMostPercentShown = 999;
const int kLeastPercentShown = -99;

// The label, then n in nWidth columns, then the unit.
template <size_t L, size_t U>
CString LabelNumber(const char (&label)[L], int n, int nWidth, const char (&unit)[U]) {
    return CTextBuilder().Add(label).AddNumber(n, nWidth).Add(unit).Text();
}

// The label, then nTenths as "%d.%d", then cUnit.
template <size_t L>
CString LabelTenths(const char (&label)[L], int nTenths, char cUnit) {
    return CTextBuilder()
        .Add(label)
        .AddNumber(nTenths / 10, 0)
        .Add('.')
        .Add(static_cast<char>('0' + nTenths % 10))
        .Add(cUnit)
        .Text();
}

}  // namespace

CString FormatCpuLoad(int nPercent) {
    if (nPercent == FIGURE_UNKNOWN) return "CPU: --%";
    const int nShown = nPercent > kMostPercentShown    ? kMostPercentShown
                       : nPercent < kLeastPercentShown ? kLeastPercentShown
                                                       : nPercent;
    return LabelNumber("CPU:", nShown, 3, "%");
}

CString FormatMemoryUsed(int nUsedMB) {
    if (nUsedMB == FIGURE_UNKNOWN) return "MEM: --M";
    const int nUsed = nUsedMB < 0 ? 0 : nUsedMB;
    if (nUsed < 1000) return LabelNumber("MEM:", nUsed, 3, "M");
    const int nTenthsGB = static_cast<int>(static_cast<long long>(nUsed) * 10 / 1024);
    if (nTenthsGB < 100) return LabelTenths("MEM:", nTenthsGB, 'G');
    const int nGB = nUsed / 1024;
    if (nGB < 1000) return LabelNumber("MEM:", nGB, 3, "G");
    const int nTenthsTB = static_cast<int>(static_cast<long long>(nUsed) * 10 / (1024 * 1024));
    if (nTenthsTB < 100) return LabelTenths("MEM:", nTenthsTB, 'T');
    const int nTB = nUsed / (1024 * 1024);
    if (nTB < 1000) return LabelNumber("MEM:", nTB, 3, "T");
    // An int of MB ends at 2047 TB: below 2 PB.
    const int nTenthsPB =
        static_cast<int>(static_cast<long long>(nUsed) * 10 / (1024 * 1024 * 1024));
    return LabelTenths("MEM:", nTenthsPB, 'P');
}

CString FormatDiskRate(int nKBPerSecond) {
    if (nKBPerSecond == FIGURE_UNKNOWN) return "DISK RW:  --KB/s";
    if (nKBPerSecond > kMostKBShown) {
        CTextBuilder text;
        AddRate(text.Add("DISK RW:"), true, static_cast<uint64_t>(nKBPerSecond) * 1024);
        return text.Text();
    }
    return LabelNumber("DISK RW:", nKBPerSecond < kLeastKBShown ? kLeastKBShown : nKBPerSecond, 4,
                       "KB/s");
}

CString FormatDiskShort(int nKBPerSecond) {
    if (nKBPerSecond == FIGURE_UNKNOWN) return "DSK: --K";
    const uint64_t kb = nKBPerSecond < 0 ? 0 : static_cast<uint64_t>(nKBPerSecond);
    CTextBuilder text;
    AddShortRate(text.Add("DSK:"), true, kb * 1024);
    return text.Text();
}
