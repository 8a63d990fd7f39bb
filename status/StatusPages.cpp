#include "status/StatusPages.h"

#include <algorithm>

namespace {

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
    : CStatusPages(lcd, counters, nullptr, CSettings()) {}

CStatusPages::CStatusPages(CLcdPanel& lcd, ICounterSource& counters, IFigureSource& figures,
                           const CSettings& settings)
    : CStatusPages(lcd, counters, &figures, settings) {}

CStatusPages::CStatusPages(CLcdPanel& lcd, ICounterSource& counters, IFigureSource* pFigures,
                           const CSettings& settings)
    : m_lcd(lcd),
      m_counters(counters),
      m_pFigures(pFigures),
      m_settings(settings.pages.empty() ? CSettings() : settings),
      m_bHistory(std::find(m_settings.pages.begin(), m_settings.pages.end(),
                           PageKind::CpuHistory) != m_settings.pages.end()),
      m_nGlyphs(static_cast<int>(PageGlyphs::Bars)),
      m_nLastKeys(-1),
      m_bKeysUnknown(false),
      m_nPage(PAGE_TITLE),
      m_nShownPage(-1),
      m_nTurn(0),
      m_nTotalMemMB(0) {
    if (m_pFigures) m_pFigures->UseSettings(m_settings);
}

CStatusPages::~CStatusPages() {}

BOOL CStatusPages::DefineGlyphs() {
    m_nGlyphs = static_cast<int>(PageGlyphs::Bars);
    return m_lcd.DefineGlyphs(0, s_glyphRows, static_cast<int>(sizeof(s_glyphRows)));
}

PageKind CStatusPages::ChosenPage() const { return m_settings.pages[static_cast<size_t>(m_nPage)]; }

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
    const int nLastKeys = m_nLastKeys;
    m_nLastKeys = nKeys;
    if (m_keyFilter && m_keyFilter(nKeys, nLastKeys)) return;
    // Holding a key does not repeat: only a change of the lines counts.
    if ((nKeys & kPageKeys) != kPageKeys) {
        m_nPage = (m_nPage + 1) % static_cast<int>(m_settings.pages.size());
        ShowPage(false);
    }
}

void CStatusPages::TakePanelBack(int nPage) {
    m_bLent = false;
    if (nPage >= 0 && nPage < PageCount()) m_nPage = nPage;
    m_nShownPage = -1;
    // No set is known to be there: the page loads its own.
    m_nGlyphs = -1;
    if (m_lcd.IsOpened()) ShowPage(false);
}

void CStatusPages::Refresh() {
    if (!m_lcd.IsOpened()) return;
    if (m_bLent) {
        TickUnseen();
        return;
    }
    ShowPage(true);
}

void CStatusPages::TickUnseen() {
    if (!m_bHistory) return;
    int nCpu = FIGURE_UNKNOWN, nAvailMB = FIGURE_UNKNOWN;
    m_counters.SampleCpuMem(nCpu, nAvailMB);
    KeepHistory(nCpu);
}

void CStatusPages::Reestablish(bool bWasAway) {
    m_nShownPage = -1;
    m_bKeysUnknown = m_bKeysUnknown || bWasAway;
    // First, so that a press made just after the open counts from here.
    PollKeys();
    DefineGlyphs();
    // Unless the poll stepped and drew the page already.
    if (m_nShownPage != m_nPage) ShowPage(false);
    PollKeys();
}

void CStatusPages::UseSettings(const CSettings& settings, bool bDraw) {
    const PageKind chosen = ChosenPage();
    m_settings = settings.pages.empty() ? CSettings() : settings;
    const std::vector<PageKind>& pages = m_settings.pages;
    m_bHistory = std::find(pages.begin(), pages.end(), PageKind::CpuHistory) != pages.end();
    if (!m_bHistory) m_history.clear();
    if (m_pFigures) m_pFigures->UseSettings(m_settings);
    const auto it = std::find(pages.begin(), pages.end(), chosen);
    m_nPage = it == pages.end() ? 0 : static_cast<int>(it - pages.begin());
    m_nShownPage = -1;
    if (bDraw && m_lcd.IsOpened()) ShowPage(false);
}

void CStatusPages::ShowPage(bool bTick) {
    if (m_bLent) return;
    // Only a change of page clears; a redraw overwrites its fields in place,
    // so the panel does not flicker once a second. The page counts as shown
    // only once its clear went through, or the old page's cells would stay.
    if (m_nShownPage != m_nPage) {
        if (!m_lcd.Clear()) return;
        m_nShownPage = m_nPage;
        m_nTurn = 0;
    } else if (bTick) {
        ++m_nTurn;
    }
    const PageKind kind = ChosenPage();
    // The page's glyphs (the levels of the CPU history and the processors,
    // the big digits, else the bars); after the clear, so that no cell shows
    // a glyph of another set.
    const PageGlyphs glyphs = GlyphsOf(kind);
    if (static_cast<int>(glyphs) != m_nGlyphs) {
        BOOL bLoaded = FALSE;
        if (glyphs == PageGlyphs::Levels)
            bLoaded = m_lcd.DefineGlyphs(0, kHistoryGlyphRows,
                                         static_cast<int>(sizeof(kHistoryGlyphRows)));
        else if (glyphs == PageGlyphs::BigDigits)
            bLoaded = m_lcd.DefineGlyphs(0, kBigDigitGlyphRows,
                                         static_cast<int>(sizeof(kBigDigitGlyphRows)));
        else
            bLoaded = DefineGlyphs();
        m_nGlyphs = bLoaded ? static_cast<int>(glyphs) : -1;
    }
    const PanelGeometry& geometry = m_lcd.Geometry();
    WriteFields(ComposePage(kind, Sample(kind, bTick), m_settings, geometry.nColumns,
                            geometry.nRows, m_nTurn));
}

PageFigures CStatusPages::Sample(PageKind kind, bool bTick) {
    PageFigures figures;
    const PanelGeometry& geometry = m_lcd.Geometry();
    const unsigned shown = PageFiguresShown(kind, geometry.nColumns, geometry.nRows);
    // The history's second comes with the tick, from the page's own
    // collection where it makes one: a second collection would cut the
    // disk's interval short.
    const bool bKeep = bTick && m_bHistory;
    const bool bCpuMem = (shown & (SHOWS_CPU | SHOWS_MEMORY)) != 0;
    const bool bDisk = (shown & SHOWS_DISK) != 0;
    int nAvailMB = FIGURE_UNKNOWN;
    if (bDisk && (bCpuMem || bKeep))
        m_counters.SampleAll(figures.nCpu, nAvailMB, figures.nDiskBytes);
    else if (bDisk)
        m_counters.SampleDisk(figures.nDiskBytes);
    else if (bCpuMem)
        m_counters.SampleCpuMem(figures.nCpu, nAvailMB);
    if (m_pFigures) {
        if (shown & SHOWS_NETWORK)
            figures.bNetwork = m_pFigures->SampleNetwork(figures.received, figures.sent);
        if (shown & SHOWS_TEMPERATURE)
            figures.bTemperature = m_pFigures->CpuTemperature(figures.tenthsC);
        if (shown & SHOWS_UPTIME) figures.bUptime = m_pFigures->Uptime(figures.uptime);
        if (shown & SHOWS_TIME) m_pFigures->LocalTime(figures.time);
        if (shown & SHOWS_LOAD) figures.bLoad = m_pFigures->LoadAverage(figures.load);
        if (shown & SHOWS_CPU_LOADS) figures.bCpuLoads = m_pFigures->CpuLoads(figures.cpuLoads);
        if (shown & SHOWS_FILESYSTEMS) {
            // The mounts named, else the root one.
            const std::vector<std::string> mounts =
                m_settings.mounts.empty() ? std::vector<std::string>{""} : m_settings.mounts;
            for (const std::string& mount : mounts) {
                PageFigures::Mount shownMount;
                shownMount.name = mount;
                shownMount.bKnown = m_pFigures->FilesystemFill(mount, shownMount.fill);
                figures.mounts.push_back(shownMount);
            }
        }
        if (shown & SHOWS_BATTERY) figures.bBattery = m_pFigures->Battery(figures.battery);
        if (shown & SHOWS_PROCESSES)
            figures.bProcesses = m_pFigures->TopProcesses(
                m_settings.bProcessesByMemory,
                static_cast<size_t>(ProcessesShown(geometry.nColumns, geometry.nRows)),
                figures.processes);
        if (shown & SHOWS_GPU) m_pFigures->Gpu(figures.gpu);
    }
    if (shown & SHOWS_MEMORY) {
        const int nTotalMB = TotalMemoryMB();
        figures.nTotalMB = nTotalMB;
        figures.nUsedMB = nAvailMB == FIGURE_UNKNOWN ? FIGURE_UNKNOWN : nTotalMB - nAvailMB;
    }
    if (bKeep) {
        if (!bCpuMem && !bDisk) m_counters.SampleCpuMem(figures.nCpu, nAvailMB);
        KeepHistory(figures.nCpu);
    }
    if (kind == PageKind::CpuHistory) figures.cpuHistory.assign(m_history.begin(), m_history.end());
    return figures;
}

void CStatusPages::KeepHistory(int nCpu) {
    m_history.push_back(nCpu);
    // As many seconds as the panel has columns.
    const size_t nColumns = static_cast<size_t>(std::max(m_lcd.Geometry().nColumns, 1));
    while (m_history.size() > nColumns) m_history.pop_front();
}

void CStatusPages::WriteFields(const std::vector<PageField>& fields) {
    for (const PageField& field : fields) {
        m_lcd.Locate(field.nCol, field.nRow);
        for (char c : field.codes) {
            // A text ends at its first failed write, as WriteString does.
            if (!m_lcd.WriteData(static_cast<BYTE>(c))) break;
        }
    }
}

void CStatusPages::DrawBar(int nValue, int nMax, int nCells) {
    for (char c : BarCodes(nValue, nMax, nCells)) m_lcd.WriteData(static_cast<BYTE>(c));
}

int CStatusPages::TotalMemoryMB() {
    if (m_nTotalMemMB == 0) {
        m_nTotalMemMB = std::max(m_counters.TotalMemoryMB(), 0);
    }
    return m_nTotalMemMB > 0 ? m_nTotalMemMB : MEM_TOTAL_MB;
}
