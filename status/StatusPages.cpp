#include "status/StatusPages.h"

#include <algorithm>

namespace {

const size_t kNext = static_cast<size_t>(KeyAction::Next);
const size_t kPrevious = static_cast<size_t>(KeyAction::Previous);

// The figures one page or another shows on the panel.
unsigned ShownOnSomePage(const CLcdPanel& lcd, const CSettings& settings) {
    const PanelGeometry& geometry = lcd.Geometry();
    unsigned shown = 0;
    for (PageKind kind : settings.pages)
        shown |= PageFiguresShown(kind, geometry.nColumns, geometry.nRows);
    return shown;
}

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
    // The lines could not be read as the panel came back: this reading is
    // where presses count from, and a key down now was not seen going down.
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
    const int nStep = KeyStep(m_lcd.Config().keys, nLastKeys, nKeys);
    if (nStep == 0) return;
    const int nPages = static_cast<int>(m_settings.pages.size());
    m_nPage = (m_nPage + nStep + nPages) % nPages;
    ShowPage(false);
}

int CStatusPages::KeyStep(const PanelKeys& keys, int nBefore, int nNow) {
    // The keys down now, and of them those that went down since the last
    // reading (every one at the first, when nothing was read before).
    bool bHeld[3] = {false, false, false};
    bool bPressed[3] = {false, false, false};
    for (int nLine = 0; nLine < PANEL_KEY_LINES; ++nLine) {
        const int nBit = 1 << nLine;
        if (nNow & nBit) continue;  // a pressed key reads as 0
        const size_t nAction = static_cast<size_t>(keys.line[nLine]);
        bHeld[nAction] = true;
        if (nBefore < 0 || (nBefore & nBit)) bPressed[nAction] = true;
    }
    // A key that went down decides; a change without one (a key let go, a
    // line without a key) steps the way the keys still held point, as the
    // page keys always have. Keys of both ways at once cancel.
    const bool* pKeys = bPressed[kNext] || bPressed[kPrevious] ? bPressed : bHeld;
    if (pKeys[kNext] == pKeys[kPrevious]) return 0;
    return pKeys[kNext] ? 1 : -1;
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
    // As a page's tick: the history's second, and every rate among the pages
    // collected, so that the page shown next shows them over a real interval.
    const unsigned listed = ShownOnSomePage(m_lcd, m_settings);
    if (m_bHistory) {
        int nCpu = FIGURE_UNKNOWN, nAvailMB = FIGURE_UNKNOWN;
        m_counters.SampleCpuMem(nCpu, nAvailMB);
        KeepHistory(nCpu);
    } else if (listed & (SHOWS_CPU | SHOWS_DISK)) {
        m_counters.Collect();
    }
    if ((listed & SHOWS_NETWORK) && m_pFigures) {
        uint64_t received = 0, sent = 0;
        m_pFigures->SampleNetwork(received, sent);
    }
}

void CStatusPages::Reestablish() {
    m_nShownPage = -1;
    // Presses count from the moment the link came up, before the controller's
    // set-up: a key down then was held through whatever came before (the
    // cable out, the PC asleep, a glitch) and does not step; one pressed
    // since steps at the first poll. Without that reading, from the first
    // poll's.
    const int nAtOpen = m_lcd.KeysAtOpen();
    m_bKeysUnknown = nAtOpen < 0;
    if (nAtOpen >= 0) m_nLastKeys = nAtOpen;
    // First, so that a press made during the open counts from here.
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
    // On the second's tick every rate among the pages is collected, shown or
    // not: the first drawing of its page, a key press away, then shows it
    // over a real interval rather than over none.
    if (bTick) {
        const unsigned listed = ShownOnSomePage(m_lcd, m_settings);
        if ((m_bHistory || (listed & (SHOWS_CPU | SHOWS_DISK))) && !bCpuMem && !bDisk && !bKeep)
            m_counters.Collect();
        if ((listed & SHOWS_NETWORK) && !(shown & SHOWS_NETWORK) && m_pFigures) {
            uint64_t received = 0, sent = 0;
            m_pFigures->SampleNetwork(received, sent);
        }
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
        // A text ends at its first failed write, as WriteString does.
        m_lcd.WriteText(reinterpret_cast<const BYTE*>(field.codes.data()), field.codes.size());
    }
}

void CStatusPages::DrawBar(int nValue, int nMax, int nCells) {
    const std::string codes = BarCodes(nValue, nMax, nCells);
    m_lcd.WriteText(reinterpret_cast<const BYTE*>(codes.data()), codes.size());
}

int CStatusPages::TotalMemoryMB() {
    if (m_nTotalMemMB == 0) {
        m_nTotalMemMB = std::max(m_counters.TotalMemoryMB(), 0);
    }
    return m_nTotalMemMB > 0 ? m_nTotalMemMB : MEM_TOTAL_MB;
}
