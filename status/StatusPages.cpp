#include "status/StatusPages.h"

#include <algorithm>

#include "afx/AfxString.h"
#include "status/BarGraph.h"
#include "status/PageTexts.h"

namespace {

const int kCpuFullScale = 100;    // percent
const int kDiskFullScale = 1000;  // KB/s
const int kMemBarCells = 7;
const int kCpuBarCells = 7;
const int kDiskBarCells = 16;
const int kBarColumn = 9;  // the texts take columns 0-7, column 8 stays blank

// Bits 0 and 1 are the two page keys; a pressed key reads as 0.
const int kPageKeys = 0x03;

}  // namespace

// Rows 0 and 6 frame the bar, row 7 is the cursor row and stays dark; glyph n
// lights its n leftmost columns on rows 1 to 5.
const BYTE CStatusPages::s_glyphRows[48] = {
    0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00,  // 0: empty
    0xFF, 0x10, 0x10, 0x10, 0x10, 0x10, 0xFF, 0x00,  // 1
    0xFF, 0x18, 0x18, 0x18, 0x18, 0x18, 0xFF, 0x00,  // 2
    0xFF, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0xFF, 0x00,  // 3
    0xFF, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0xFF, 0x00,  // 4
    0xFF, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0xFF, 0x00,  // 5: full
};

CStatusPages::CStatusPages(CLcdPanel& lcd, ICounterSource& counters)
    : m_lcd(lcd),
      m_counters(counters),
      m_nLastKeys(-1),
      m_bKeysUnknown(false),
      m_nPage(PAGE_TITLE),
      m_nShownPage(-1),
      m_nTotalMemMB(0) {}

CStatusPages::~CStatusPages() {}

BOOL CStatusPages::DefineGlyphs() {
    return m_lcd.DefineGlyphs(0, s_glyphRows, static_cast<int>(sizeof(s_glyphRows)));
}

void CStatusPages::PollKeys() {
    if (!m_lcd.IsOpened()) return;
    const int nKeys = m_lcd.ReadKeys();
    // A failed read says nothing of the keys: a key held through it must not
    // count as pressed again.
    if (nKeys < 0) return;
    // A key already down when the panel came back was pressed while it was
    // away, or before: it was not seen going down, and does not step.
    if (m_bKeysUnknown) {
        m_bKeysUnknown = false;
        m_nLastKeys = nKeys;
        return;
    }
    if (nKeys == m_nLastKeys) return;
    m_nLastKeys = nKeys;
    // Holding a key does not repeat: only a change of the lines counts.
    if ((nKeys & kPageKeys) != kPageKeys) {
        m_nPage = (m_nPage + 1) % PAGE_COUNT;
        ShowPage();
    }
}

void CStatusPages::Refresh() {
    if (!m_lcd.IsOpened()) return;
    ShowPage();
}

void CStatusPages::Reestablish(bool bWasAway) {
    m_nShownPage = -1;
    m_bKeysUnknown = m_bKeysUnknown || bWasAway;
    // First, so that a press made just after the open counts from here.
    PollKeys();
    DefineGlyphs();
    // Unless the poll stepped and drew the page already.
    if (m_nShownPage != m_nPage) ShowPage();
    PollKeys();
}

void CStatusPages::ShowPage() {
    // Only a change of page clears; a redraw overwrites its fields in place,
    // so the panel does not flicker once a second. The page counts as shown
    // only once its clear went through, or the old page's cells would stay.
    if (m_nShownPage != m_nPage) {
        if (!m_lcd.Clear()) return;
        m_nShownPage = m_nPage;
    }
    switch (m_nPage) {
        case PAGE_TITLE:
            ShowTitlePage();
            break;
        case PAGE_CPU_MEM:
            ShowCpuMemPage();
            break;
        case PAGE_DISK:
            ShowDiskPage();
            break;
        default:
            break;
    }
}

void CStatusPages::ShowTitlePage() {
    m_lcd.Locate(0, 0);
    m_lcd.WriteString("= Quillomarve =");
    m_lcd.Locate(0, 1);
    m_lcd.WriteString("Press any key !");
}

void CStatusPages::ShowCpuMemPage() {
    int nCpu = 0;
    int nAvailMB = 0;
    m_counters.SampleCpuMem(nCpu, nAvailMB);

    m_lcd.Locate(0, 0);
    m_lcd.WriteString(FormatCpuLoad(nCpu));
    m_lcd.Locate(kBarColumn, 0);
    DrawBar(nCpu, kCpuFullScale, kCpuBarCells);

    const int nTotalMB = TotalMemoryMB();
    const int nUsedMB = nAvailMB == FIGURE_UNKNOWN ? FIGURE_UNKNOWN : nTotalMB - nAvailMB;
    m_lcd.Locate(0, 1);
    m_lcd.WriteString(FormatMemoryUsed(nUsedMB));
    m_lcd.Locate(kBarColumn, 1);
    DrawBar(nUsedMB, nTotalMB, kMemBarCells);
}

void CStatusPages::ShowDiskPage() {
    int nBytes = 0;
    m_counters.SampleDisk(nBytes);
    const int nKB = nBytes == FIGURE_UNKNOWN ? FIGURE_UNKNOWN : nBytes / 1024;

    m_lcd.Locate(0, 0);
    m_lcd.WriteString(FormatDiskRate(nKB));
    m_lcd.Locate(0, 1);
    DrawBar(nKB, kDiskFullScale, kDiskBarCells);
}

void CStatusPages::DrawBar(int nValue, int nMax, int nCells) {
    // A figure not known has no bar: blank cells, so that no level is shown.
    if (nValue == FIGURE_UNKNOWN) {
        for (int i = 0; i < nCells; ++i) m_lcd.WriteData(' ');
        return;
    }
    const BAR_SHAPE shape = MeasureBar(nValue, nMax, nCells);
    for (int i = 0; i < shape.nFull; ++i) {
        m_lcd.WriteData(GLYPH_FULL);
    }
    if (shape.nPart != 0) {
        m_lcd.WriteData(static_cast<BYTE>(shape.nPart));
    }
    for (int i = 0; i < shape.nEmpty; ++i) {
        m_lcd.WriteData(GLYPH_EMPTY);
    }
}

int CStatusPages::TotalMemoryMB() {
    if (m_nTotalMemMB == 0) {
        m_nTotalMemMB = std::max(m_counters.TotalMemoryMB(), 0);
    }
    return m_nTotalMemMB > 0 ? m_nTotalMemMB : MEM_TOTAL_MB;
}
