// The one emulated panel of a process that loaded our FTD2XX.dll, shared by the
// program's thread (the D2XX calls) and the panel window's thread (drawing, the
// keys and the cable): every use goes through its lock. After each use, what changed is
// written to the state file, if one is named, and the window is told to redraw.
// The panel is the module and wiring the user's tavik.ini [panel] section
// describes (see sim/PanelSettings.h), a 16x2 on today's wiring without one.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/EmulatedPanel.h"

namespace sim {

// What the window needs to draw the panel, copied out under the lock.
struct PanelSnapshot {
    int nColumns = 16;
    int nRows = 2;
    std::vector<std::vector<BYTE>> rows;                         // the codes of each row's cells
    std::vector<int> rowControllers;                             // whose glyphs each row shows
    std::array<std::array<std::array<BYTE, 8>, 8>, 2> glyphs{};  // of each controller
    std::array<bool, 4> keysHeld{};
    bool bOpen = false;
    bool bPlugged = true;
    bool bBacklightOn = true;
    BYTE nBitMode = 0;
    // What the settings' [panel] section said that could not be plugged in.
    std::string settingsNote;
};

class CPanelHost {
public:
    // Made on first use and never destroyed: the window's thread may still be
    // running while the process ends.
    static CPanelHost& Instance();

    // Runs one D2XX call on the panel.
    FT_STATUS Call(const std::function<FT_STATUS(CEmulatedPanel&)>& call);
    // FT_Open, counted.
    FT_STATUS Open(int nDevice, FT_HANDLE* pHandle);

    void SetKey(int nLine, bool bDown);
    // Puts the cable in or pulls it out; false when it already was so.
    bool SetPlugged(bool bPlugged);
    // What the window draws; it has then seen every change so far.
    PanelSnapshot Snapshot();

    // The window to tell about changes (posted, never sent: the caller may hold
    // up the program's thread, and the window's thread may be waiting for the lock).
    void SetWindow(HWND hWnd);

    CPanelHost(const CPanelHost&) = delete;
    CPanelHost& operator=(const CPanelHost&) = delete;

private:
    CPanelHost();
    void PublishLocked();
    void SetPluggedLocked(bool bPlugged);
    std::string StateTextLocked() const;
    bool WriteStateFile(const std::string& text) const;

    CRITICAL_SECTION m_lock;
    // The program's clock, run ahead by each call's time on the emulated
    // link: the program is not held spinning through it.
    CAccountedTime m_time;
    CEmulatedPanel m_panel;
    HWND m_hWnd = nullptr;
    std::string m_statePath;
    std::string m_seenState;     // the state last seen, without its time
    uint64_t m_qwSeenAtUs = 0;   // when it came about
    std::string m_writtenState;  // what the state file holds
    bool m_bChanged = false;
    bool m_bWindowTold = false;  // a change posted that the window has not yet looked at
    std::string m_settingsNote;
    unsigned long m_nOpens = 0;
    unsigned long m_nOpenTries = 0;
    uint64_t m_qwCableAtUs = 0;  // when the cable last went in or out
};

// Message posted to the window after a change; it redraws and retitles itself.
constexpr UINT WM_PANEL_CHANGED = WM_APP + 0x51;

}  // namespace sim
