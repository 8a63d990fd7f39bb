#include "server/Display.h"

#include <algorithm>

namespace tavik {

// As LCDd's HD44780 driver names four keys on the data lines.
const char* const kKeyNames[PANEL_KEY_LINES] = {"Enter", "Up", "Down", "Escape"};

namespace {

// A pressed key reads as 0.
const int kKeyLines = 0x0F;
// The protocol's frame: an eighth of a second.
const DWORD kFrameMs = 125;

bool IsSteppable(const CScreen& screen) { return screen.priority >= Priority::Info; }
bool IsToTheFore(const CScreen& screen) { return screen.priority >= Priority::Foreground; }

}  // namespace

CDisplay::CDisplay(CLcdPanel& lcd, CStatusPages& pages, LogFn log)
    : m_lcd(lcd), m_pages(pages), m_log(std::move(log)) {
    m_pages.SetKeyFilter([this](int nKeys, int nLastKeys) { return OnKeys(nKeys, nLastKeys); });
}

CDisplay::~CDisplay() {
    m_pages.SetKeyFilter(nullptr);
    // The clients go without the panel hearing of it.
    m_nShown = -1;
    m_entries.clear();
    m_pServer.reset();
}

bool CDisplay::StartServer(const ListenAddress& address, std::string& error,
                           const ServerLimits& limits) {
    m_pServer = std::make_unique<CLcdServer>(*this, limits, m_log);
    if (!m_pServer->Listen(address, error)) {
        m_pServer.reset();
        return false;
    }
    if (m_log) {
        ListenAddress bound = address;
        bound.nPort = m_pServer->Port();
        m_log("LCDproc server listening on " + bound.Text() +
              (address.IsLoopback() ? std::string()
                                    : ", which is not loopback: other machines may reach it"));
    }
    return true;
}

void CDisplay::StopServer() {
    if (!m_pServer) return;
    const unsigned short nPort = m_pServer->Port();
    // The sessions go first, their screens with them, while the display still
    // hears of it.
    m_pServer->Stop();
    m_pServer.reset();
    if (m_log) m_log("LCDproc server on port " + std::to_string(nPort) + " stopped");
}

const CScreen* CDisplay::ShownScreen() const {
    return m_nShown >= 0 ? m_entries[static_cast<size_t>(m_nShown)].pScreen : nullptr;
}

int CDisplay::Columns() const { return m_lcd.Geometry().nColumns; }
int CDisplay::Rows() const { return m_lcd.Geometry().nRows; }

std::string CDisplay::InfoText() const {
    return "Tavik HD44780 " + std::to_string(Columns()) + "x" + std::to_string(Rows()) +
           " on an FTDI chip";
}

unsigned CDisplay::Frame() const { return static_cast<unsigned>(timeGetTime() / kFrameMs); }

int CDisplay::PreviousSteppable(int nEntry) const {
    for (int i = nEntry - 1; i >= 0; --i)
        if (IsSteppable(*m_entries[static_cast<size_t>(i)].pScreen)) return i;
    return -1;
}

int CDisplay::NextInRotation(int nEntry) const {
    const size_t nCount = m_entries.size();
    const Priority at = m_entries[static_cast<size_t>(nEntry)].pScreen->priority;
    for (size_t i = 1; i < nCount; ++i) {
        const size_t n = (static_cast<size_t>(nEntry) + i) % nCount;
        const CScreen& screen = *m_entries[n].pScreen;
        if (IsSteppable(screen) && screen.priority >= at) return static_cast<int>(n);
    }
    return -1;
}

int CDisplay::IndexOf(const CScreen* pScreen) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].pScreen == pScreen) return static_cast<int>(i);
    return -1;
}

int CDisplay::NextSteppable(int nEntry) const {
    for (size_t i = static_cast<size_t>(nEntry + 1); i < m_entries.size(); ++i)
        if (IsSteppable(*m_entries[i].pScreen)) return static_cast<int>(i);
    return -1;
}

void CDisplay::ScreenAdded(CClientSession& session, CScreen& screen) {
    m_entries.push_back({&session, &screen, 0, screen.nTimeoutSets});
    if (IsToTheFore(screen)) ScreenChanged(session, screen, true);
}

void CDisplay::ScreenChanged(CClientSession& /*session*/, CScreen& screen, bool bPlace) {
    const int nEntry = IndexOf(&screen);
    if (nEntry < 0) return;
    Entry& entry = m_entries[static_cast<size_t>(nEntry)];
    if (entry.nTimeoutSets != screen.nTimeoutSets) {
        // A timeout set again counts from now, as LCDd's.
        if (nEntry == m_nShown) CountTime();
        entry.nTimeoutSets = screen.nTimeoutSets;
        entry.dwShownMs = 0;
    }
    if (nEntry == m_nShown) m_bDirty = true;
    if (!bPlace) return;
    if (IsToTheFore(screen) && nEntry != m_nShown) {
        // To come back to once it has gone, or gone back.
        m_bReturnToPages = m_nShown < 0;
        m_pReturn = ShownScreen();
        Show(nEntry);
    } else if (!IsSteppable(screen) && nEntry == m_nShown) {
        const int nBack = m_bReturnToPages ? -1 : IndexOf(m_pReturn);
        Show(nBack >= 0 && IsSteppable(*m_entries[static_cast<size_t>(nBack)].pScreen) ? nBack
                                                                                       : -1);
    }
}

void CDisplay::ScreenRemoving(CClientSession& session, CScreen& screen) {
    const int nEntry = IndexOf(&screen);
    if (nEntry < 0) return;
    if (m_pReturn == &screen) {
        m_pReturn = nullptr;
        m_bReturnToPages = true;
    }
    const bool bShown = nEntry == m_nShown;
    if (bShown) {
        session.SendEvent("ignore " + screen.id);
        m_nShown = -1;
    }
    m_entries.erase(m_entries.begin() + nEntry);
    if (m_nShown > nEntry) --m_nShown;
    if (!bShown) return;
    const int nBack = m_bReturnToPages ? -1 : IndexOf(m_pReturn);
    if (nBack >= 0 && IsSteppable(*m_entries[static_cast<size_t>(nBack)].pScreen)) {
        Show(nBack);
    } else {
        ApplyBacklight();
        m_pages.TakePanelBack(-1);
    }
}

void CDisplay::BacklightChanged(CClientSession& session) {
    if (m_nShown >= 0 && m_entries[static_cast<size_t>(m_nShown)].pSession == &session)
        ApplyBacklight();
}

void CDisplay::CountTime() {
    if (m_nShown < 0) return;
    const DWORD dwNow = timeGetTime();
    m_entries[static_cast<size_t>(m_nShown)].dwShownMs += dwNow - m_dwCountedAt;
    m_dwCountedAt = dwNow;
}

void CDisplay::ApplyBacklight() {
    bool bLit = m_lcd.Config().bBacklightOn;
    m_bBlinking = false;
    if (m_nShown >= 0) {
        const Entry& entry = m_entries[static_cast<size_t>(m_nShown)];
        const Backlight& backlight = entry.pScreen->backlight.IsOpen() ? entry.pSession->Backlight()
                                                                       : entry.pScreen->backlight;
        bLit = backlight.IsLit(bLit, Frame());
        m_bBlinking = backlight.IsAnimated() && m_lcd.HasBacklight();
    }
    // Kept for the next open while the panel is away; nothing without a pin.
    if (m_lcd.HasBacklight()) m_lcd.SetBacklight(bLit);
}

void CDisplay::Show(int nEntry, int nPage) {
    const int nOld = m_nShown;
    if (nOld >= 0 && nOld != nEntry) {
        CountTime();
        const Entry& old = m_entries[static_cast<size_t>(nOld)];
        old.pSession->SendEvent("ignore " + old.pScreen->id);
    }
    m_nShown = nEntry;
    if (nEntry < 0) {
        if (nOld >= 0) ApplyBacklight();
        if (nOld >= 0 || nPage >= 0) m_pages.TakePanelBack(nPage);
        return;
    }
    if (nOld != nEntry) {
        const Entry& entry = m_entries[static_cast<size_t>(nEntry)];
        entry.pSession->SendEvent("listen " + entry.pScreen->id);
        m_bFresh = true;
        m_dwShownAt = m_dwCountedAt = timeGetTime();
        m_pages.LendPanel();
    }
    DrawClient();
}

bool CDisplay::OnKeys(int nKeys, int nLastKeys) {
    // The lines whose keys the shown screen's client reserved: a press goes
    // to it, and for the stepping those keys count as up throughout.
    int nReserved = 0;
    if (m_nShown >= 0) {
        const Entry& entry = m_entries[static_cast<size_t>(m_nShown)];
        const int nPressed = ~nKeys & (nLastKeys < 0 ? kKeyLines : nLastKeys) & kKeyLines;
        for (int nLine = 0; nLine < PANEL_KEY_LINES; ++nLine) {
            if (!entry.pSession->HasKey(kKeyNames[nLine])) continue;
            nReserved |= 1 << nLine;
            if (nPressed & (1 << nLine))
                entry.pSession->SendEvent(std::string("key ") + kKeyNames[nLine]);
        }
    }
    // The others step as the panel's keys say, through the pages and then
    // the clients' screens, round again either way.
    const int nStep = CStatusPages::KeyStep(
        m_lcd.Config().keys, nLastKeys < 0 ? -1 : (nLastKeys | nReserved), nKeys | nReserved);
    if (m_nShown >= 0) {
        if (nStep > 0) {
            const int nNext = NextSteppable(m_nShown);
            if (nNext >= 0)
                Show(nNext);
            else
                Show(-1, 0);
        } else if (nStep < 0) {
            const int nPrevious = PreviousSteppable(m_nShown);
            if (nPrevious >= 0)
                Show(nPrevious);
            else
                Show(-1, m_pages.PageCount() - 1);
        }
        return true;
    }
    // From the last page on to the clients' screens, or back from the first
    // to the last of them, if there are any.
    int nEntry = -1;
    if (nStep > 0 && m_pages.Page() == m_pages.PageCount() - 1) nEntry = NextSteppable(-1);
    if (nStep < 0 && m_pages.Page() == 0)
        nEntry = PreviousSteppable(static_cast<int>(m_entries.size()));
    if (nEntry < 0) return false;
    Show(nEntry);
    return true;
}

void CDisplay::PollKeys() {
    m_pages.PollKeys();
    if (m_nShown >= 0) {
        CountTime();
        const Entry& entry = m_entries[static_cast<size_t>(m_nShown)];
        const CScreen& screen = *entry.pScreen;
        const DWORD dwDuration =
            static_cast<DWORD>(screen.nDuration > 0 ? screen.nDuration : kDefaultDuration) *
            kFrameMs;
        const int nNext = NextInRotation(m_nShown);
        if (screen.nTimeout > 0 &&
            entry.dwShownMs >= static_cast<DWORD>(screen.nTimeout) * kFrameMs) {
            // Its time is up: it goes, as LCDd lets it go.
            entry.pSession->DropScreen(&screen);
        } else if (nNext >= 0 && timeGetTime() - m_dwShownAt >= dwDuration) {
            Show(nNext);
        } else if (m_bDirty || m_bMoving) {
            DrawClient();
        } else if (m_bBlinking) {
            ApplyBacklight();
        }
    }
    if (m_pServer) m_pServer->Flush();
}

void CDisplay::Refresh() {
    // The pages' second is counted whatever is shown; they draw only when shown.
    m_pages.Refresh();
    if (m_nShown >= 0) DrawClient();
}

void CDisplay::Reestablish() {
    m_pages.Reestablish();
    if (m_nShown < 0) return;
    m_bFresh = true;
    DrawClient();
}

void CDisplay::DrawClient() {
    if (m_nShown < 0 || !m_lcd.IsOpened()) return;
    const CScreen& screen = *m_entries[static_cast<size_t>(m_nShown)].pScreen;
    const int nColumns = Columns();
    const int nRows = Rows();
    const ScreenPicture picture = RenderScreen(screen, nColumns, nRows, Frame());
    // Another glyph set under cells that show glyphs would change them: the
    // screen is drawn afresh with it.
    if (m_bGlyphsLoaded && picture.glyphs != m_glyphs) m_bFresh = true;
    if (m_bFresh) {
        if (!m_lcd.Clear()) return;
        m_panelRows.assign(static_cast<size_t>(nRows),
                           std::string(static_cast<size_t>(nColumns), ' '));
        m_bFresh = false;
        m_bGlyphsLoaded = false;
    }
    // After the clear, so that no cell shows a glyph of the set before.
    if (!m_bGlyphsLoaded) {
        if (!m_lcd.DefineGlyphs(0, ClientGlyphRows(picture.glyphs), 64)) {
            m_bFresh = true;
            return;
        }
        m_glyphs = picture.glyphs;
        m_bGlyphsLoaded = true;
    }
    // Only the cells that changed, a run at a time: a gap of up to two
    // unchanged cells costs less written than a new address.
    for (int nRow = 0; nRow < nRows; ++nRow) {
        const std::string& want = picture.rows[static_cast<size_t>(nRow)];
        std::string& have = m_panelRows[static_cast<size_t>(nRow)];
        int nCol = 0;
        while (nCol < nColumns) {
            if (want[static_cast<size_t>(nCol)] == have[static_cast<size_t>(nCol)]) {
                ++nCol;
                continue;
            }
            int nEnd = nCol;
            for (int i = nCol + 1; i < nColumns && i <= nEnd + 3; ++i)
                if (want[static_cast<size_t>(i)] != have[static_cast<size_t>(i)]) nEnd = i;
            m_lcd.Locate(nCol, nRow);
            for (int i = nCol; i <= nEnd; ++i) {
                if (!m_lcd.WriteData(static_cast<BYTE>(want[static_cast<size_t>(i)]))) {
                    m_bFresh = true;
                    return;
                }
                have[static_cast<size_t>(i)] = want[static_cast<size_t>(i)];
            }
            nCol = nEnd + 1;
        }
    }
    m_bMoving = picture.bMoving;
    m_bDirty = false;
    ApplyBacklight();
}

}  // namespace tavik
