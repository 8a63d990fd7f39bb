#include "server/Display.h"

#include <algorithm>

namespace tavik {

// As LCDd's HD44780 driver names four keys on the data lines.
const char* const kKeyNames[PANEL_KEY_LINES] = {"Enter", "Up", "Down", "Escape"};

namespace {

// Bits 0 and 1 are the page keys; a pressed key reads as 0.
const int kPageKeys = 0x03;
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
        if (m_log) m_log("the LCDproc server cannot listen on " + error);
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
    m_entries.push_back({&session, &screen});
    if (IsToTheFore(screen)) ScreenChanged(session, screen, true);
}

void CDisplay::ScreenChanged(CClientSession& /*session*/, CScreen& screen, bool bPlace) {
    const int nEntry = IndexOf(&screen);
    if (nEntry < 0) return;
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
        m_pages.TakePanelBack(-1);
    }
}

void CDisplay::Show(int nEntry, int nPage) {
    const int nOld = m_nShown;
    if (nOld >= 0 && nOld != nEntry) {
        const Entry& old = m_entries[static_cast<size_t>(nOld)];
        old.pSession->SendEvent("ignore " + old.pScreen->id);
    }
    m_nShown = nEntry;
    if (nEntry < 0) {
        if (nOld >= 0 || nPage >= 0) m_pages.TakePanelBack(nPage);
        return;
    }
    if (nOld != nEntry) {
        const Entry& entry = m_entries[static_cast<size_t>(nEntry)];
        entry.pSession->SendEvent("listen " + entry.pScreen->id);
        m_bFresh = true;
        m_dwShownAt = timeGetTime();
    }
    DrawClient();
}

bool CDisplay::OnKeys(int nKeys, int nLastKeys) {
    const int nPressed = ~nKeys & (nLastKeys < 0 ? kKeyLines : nLastKeys) & kKeyLines;
    // The pages' own rule: a change of the lines with a page key down steps.
    const bool bStep = (nKeys & kPageKeys) != kPageKeys;
    if (m_nShown >= 0) {
        const Entry& entry = m_entries[static_cast<size_t>(m_nShown)];
        bool bTaken = false;
        for (int nLine = 0; nLine < PANEL_KEY_LINES; ++nLine) {
            if ((nPressed & (1 << nLine)) == 0 || !entry.pSession->HasKey(kKeyNames[nLine]))
                continue;
            entry.pSession->SendEvent(std::string("key ") + kKeyNames[nLine]);
            bTaken = true;
        }
        if (!bTaken && bStep) {
            const int nNext = NextSteppable(m_nShown);
            if (nNext >= 0)
                Show(nNext);
            else
                Show(-1, 0);
        }
        return true;
    }
    // From the last page on to the clients' screens, if there are any.
    if (bStep && m_pages.Page() == m_pages.PageCount() - 1) {
        const int nNext = NextSteppable(-1);
        if (nNext >= 0) {
            Show(nNext);
            return true;
        }
    }
    return false;
}

void CDisplay::PollKeys() {
    m_pages.PollKeys();
    if (m_nShown >= 0) {
        const Entry& entry = m_entries[static_cast<size_t>(m_nShown)];
        const CScreen& screen = *entry.pScreen;
        if (screen.nTimeout > 0 &&
            timeGetTime() - m_dwShownAt >= static_cast<DWORD>(screen.nTimeout) * kFrameMs) {
            // Its time is up: it goes, as LCDd lets it go.
            entry.pSession->DropScreen(&screen);
        } else if (m_bDirty || m_bMoving) {
            DrawClient();
        }
    }
    if (m_pServer) m_pServer->Flush();
}

void CDisplay::Refresh() {
    if (m_nShown < 0) {
        m_pages.Refresh();
        return;
    }
    DrawClient();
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
}

}  // namespace tavik
