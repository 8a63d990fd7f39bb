// CDisplay: the one owner of what the panel shows. The built-in pages come
// first, in the order the keys step through them, then the screens of the
// protocol server's clients, in the order they were added; a client's
// foreground or alert screen shows as soon as it is set so, and a background
// or hidden one is never stepped to. While a client's screen shows, a key its
// client reserved goes to that client, and the others do what the panel's
// keys say (on to the next page or screen, back to the one before); once it has
// shown for its duration, the next client screen of its priority or above
// takes its place, as LCDd rotates them (the pages wait for the keys). The
// pages draw themselves as ever, and get the panel back afresh (cleared,
// their glyphs loaded again) when a client's screen is left. The backlight,
// where the panel has one, is the shown screen's, else its client's, else
// the settings'.
//
// The dialog and the Linux programs drive it from their timers: PollKeys
// every 100 ms (the keys; a client's screen drawn when it changed or moves;
// its time, its blinking backlight; the clients' replies sent), Refresh every
// second.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/Socket.h"
#include "panel/LcdPanel.h"
#include "server/ClientSession.h"
#include "server/LcdServer.h"
#include "server/ScreenRender.h"
#include "status/StatusPages.h"

namespace tavik {

// The names the protocol gives the panel's keys, by their data line DB4-DB7.
extern const char* const kKeyNames[PANEL_KEY_LINES];

class CDisplay : public IScreenHost {
public:
    typedef std::function<void(const std::string& text)> LogFn;

    CDisplay(CLcdPanel& lcd, CStatusPages& pages, LogFn log = LogFn());
    ~CDisplay() override;
    CDisplay(const CDisplay&) = delete;
    CDisplay& operator=(const CDisplay&) = delete;

    // The server on address; said in the log, and an address other than
    // loopback said as such. False, with why in error, when it cannot listen
    // (the caller tells of it).
    bool StartServer(const ListenAddress& address, std::string& error,
                     const ServerLimits& limits = ServerLimits());
    // The server gone, if one ran: its clients dropped, their sockets closed
    // and their screens with them; said in the log.
    void StopServer();
    CLcdServer* Server() { return m_pServer.get(); }

    void PollKeys();
    void Refresh();
    // The panel is back: the pages' start again, then the client's screen
    // drawn afresh if one was shown.
    void Reestablish();

    // The client screen shown, or null while a page is.
    const CScreen* ShownScreen() const;

    // IScreenHost
    int Columns() const override;
    int Rows() const override;
    std::string InfoText() const override;
    void ScreenAdded(CClientSession& session, CScreen& screen) override;
    void ScreenChanged(CClientSession& session, CScreen& screen, bool bPlace) override;
    void ScreenRemoving(CClientSession& session, CScreen& screen) override;
    void BacklightChanged(CClientSession& session) override;

    // A screen's time shown when it sets no duration, as LCDd's: 4 seconds.
    static const int kDefaultDuration = 32;

private:
    struct Entry {
        CClientSession* pSession;
        CScreen* pScreen;
        // Shown so far, towards its timeout: counted over every showing,
        // since the timeout was last set.
        DWORD dwShownMs;
        unsigned nTimeoutSets;
    };

    // The key filter the pages call on a change of the key lines.
    bool OnKeys(int nKeys, int nLastKeys);
    // Shows entry nEntry (-1: the pages, at nPage, or where they were).
    void Show(int nEntry, int nPage = -1);
    // The next client screen the keys step to after nEntry (-1: the first); -1 for none.
    int NextSteppable(int nEntry) const;
    // The one before nEntry (the entries' count: the last); -1 for none.
    int PreviousSteppable(int nEntry) const;
    // The client screen after nEntry, round the list, of nEntry's priority or
    // above; -1 for none other.
    int NextInRotation(int nEntry) const;
    int IndexOf(const CScreen* pScreen) const;
    // The shown screen's time: its timeout, its duration.
    void CountTime();
    void DrawClient();
    // The backlight as what is shown sets it, in this frame.
    void ApplyBacklight();
    unsigned Frame() const;

    CLcdPanel& m_lcd;
    CStatusPages& m_pages;
    LogFn m_log;
    std::unique_ptr<CLcdServer> m_pServer;
    std::vector<Entry> m_entries;
    int m_nShown = -1;                   // the entry shown; -1: the pages
    const CScreen* m_pReturn = nullptr;  // what was shown before a screen came to the fore
    bool m_bReturnToPages = true;
    bool m_bFresh = true;  // the panel holds nothing of the client's screen: clear first
    bool m_bDirty = false;
    bool m_bMoving = false;
    bool m_bGlyphsLoaded = false;
    ClientGlyphs m_glyphs = ClientGlyphs::HBar;
    std::vector<std::string> m_panelRows;  // what the panel holds of the client's screen
    bool m_bBlinking = false;              // the backlight shown blinks or flashes
    DWORD m_dwShownAt = 0;                 // when the screen shown was shown
    DWORD m_dwCountedAt = 0;               // when its time shown was last counted
};

}  // namespace tavik
