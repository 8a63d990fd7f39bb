#include "status/Pages.h"

#include <climits>

#include "status/BarGraph.h"
#include "status/FigureTexts.h"
#include "status/PageTexts.h"

namespace {

const int kCpuFullScale = 100;  // percent
const int kMemBarCells = 7;
const int kCpuBarCells = 7;
const int kRowBarCells = 16;
const int kBarColumn = 9;        // the texts take columns 0-7, column 8 stays blank
const int kShortBarColumn = 11;  // after an eleven-column figure
const int kShortBarCells = 5;
const int kHistoryLevels = 2 * HISTORY_GLYPHS;

std::string Text(const CString& text) { return std::string(static_cast<LPCSTR>(text)); }

// value against full as ints for the bar, both halved until full fits.
std::string WideBar(bool bKnown, uint64_t value, uint64_t full, int nCells) {
    if (!bKnown) return BarCodes(FIGURE_UNKNOWN, 1, nCells);
    while (full > static_cast<uint64_t>(INT_MAX)) {
        full >>= 1;
        value >>= 1;
    }
    if (value > full) value = full;
    return BarCodes(static_cast<int>(value), static_cast<int>(full), nCells);
}

int DiskFullKB(const CSettings& settings) {
    const uint64_t kb = settings.diskFullBytes / 1024;
    return kb > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(kb);
}

}  // namespace

const BYTE kHistoryGlyphRows[HISTORY_GLYPHS * 8] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F,  // 0: the bottom row
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F,  // 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F,  // 2
    0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F,  // 3
    0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,  // 4
    0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,  // 5
    0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,  // 6
    0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,  // 7: the whole cell
};

std::string BarCodes(int nValue, int nMax, int nCells) {
    if (nCells <= 0) return std::string();
    if (nValue == FIGURE_UNKNOWN) return std::string(static_cast<size_t>(nCells), ' ');
    const BAR_SHAPE shape = MeasureBar(nValue, nMax, nCells);
    std::string codes(static_cast<size_t>(shape.nFull), static_cast<char>(GLYPH_FULL));
    if (shape.nPart != 0) codes += static_cast<char>(shape.nPart);
    codes.append(static_cast<size_t>(shape.nEmpty), static_cast<char>(GLYPH_EMPTY));
    return codes;
}

void HistoryCodes(const std::vector<int>& loads, std::string& top, std::string& bottom) {
    top.clear();
    bottom.clear();
    for (int nLoad : loads) {
        int nLevel = 0;
        if (nLoad != FIGURE_UNKNOWN && nLoad > 0) {
            // Any load lights a level; a full one all sixteen.
            nLevel = nLoad >= kCpuFullScale
                         ? kHistoryLevels
                         : (nLoad * kHistoryLevels + kCpuFullScale - 1) / kCpuFullScale;
        }
        bottom += nLevel == 0
                      ? ' '
                      : static_cast<char>((nLevel < HISTORY_GLYPHS ? nLevel : HISTORY_GLYPHS) - 1);
        top += nLevel <= HISTORY_GLYPHS ? ' ' : static_cast<char>(nLevel - HISTORY_GLYPHS - 1);
    }
}

std::vector<PageField> ComposePage(PageKind kind, const PageFigures& f, const CSettings& settings,
                                   int nColumns) {
    switch (kind) {
        case PageKind::Title:
            return {{0, 0, "= Quillomarve ="}, {0, 1, "Press any key !"}};
        case PageKind::CpuMem:
            return {{0, 0, Text(FormatCpuLoad(f.nCpu))},
                    {kBarColumn, 0, BarCodes(f.nCpu, kCpuFullScale, kCpuBarCells)},
                    {0, 1, Text(FormatMemoryUsed(f.nUsedMB))},
                    {kBarColumn, 1, BarCodes(f.nUsedMB, f.nTotalMB, kMemBarCells)}};
        case PageKind::Disk: {
            const int nKB = f.nDiskBytes == FIGURE_UNKNOWN ? FIGURE_UNKNOWN : f.nDiskBytes / 1024;
            return {{0, 0, Text(FormatDiskRate(nKB))},
                    {0, 1, BarCodes(nKB, DiskFullKB(settings), kRowBarCells)}};
        }
        case PageKind::Network:
            return {{0, 0, Text(FormatReceived(f.bNetwork, f.received))},
                    {kShortBarColumn, 0,
                     WideBar(f.bNetwork, f.received, settings.networkFullBytes, kShortBarCells)},
                    {0, 1, Text(FormatSent(f.bNetwork, f.sent))},
                    {kShortBarColumn, 1,
                     WideBar(f.bNetwork, f.sent, settings.networkFullBytes, kShortBarCells)}};
        case PageKind::Temperature:
            return {{0, 0, Text(FormatTemperature(f.bTemperature, f.tenthsC))},
                    {0, 1,
                     BarCodes(f.bTemperature ? f.tenthsC : FIGURE_UNKNOWN,
                              settings.temperatureFullC * 10, kRowBarCells)}};
        case PageKind::Uptime:
            return {{0, 0, Text(FormatUptime(f.bUptime, f.uptime))},
                    {0, 1, Text(FormatTime(f.time))}};
        case PageKind::Clock:
            return {{0, 0, Text(FormatTime(f.time))}, {0, 1, Text(FormatDate(f.time))}};
        case PageKind::Load:
            // The heads stand over the three figures' columns.
            return {{0, 0, "    1m   5m  15m"}, {0, 1, Text(FormatLoad(f.bLoad, f.load))}};
        case PageKind::CpuHistory: {
            // The newest at the right; columns not yet read are blank.
            std::vector<int> loads(static_cast<size_t>(nColumns > 0 ? nColumns : 0),
                                   FIGURE_UNKNOWN);
            const size_t nKept =
                f.cpuHistory.size() < loads.size() ? f.cpuHistory.size() : loads.size();
            for (size_t i = 0; i < nKept; ++i)
                loads[loads.size() - nKept + i] = f.cpuHistory[f.cpuHistory.size() - nKept + i];
            std::string top, bottom;
            HistoryCodes(loads, top, bottom);
            return {{0, 0, top}, {0, 1, bottom}};
        }
    }
    return {};
}
