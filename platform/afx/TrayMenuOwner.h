// The owner of a notification-area icon's popup menu while the menu runs: a
// hidden window of its own, for as long as this object lives.
//
// A tray icon's menu must be run by the foreground window, or it stays open
// when the user clicks elsewhere. Were the main window made foreground, any
// change of its focus would end the menu, and such a change may come late: a
// window hidden a moment before (or one the click on the icon took the focus
// from) loses it when the window system gets round to it, and under wine the
// menu then closes as it opens. This window is never shown and never has the
// focus, so only a click elsewhere or a key ends the menu. The chosen command
// goes to the window the owner stands in for, as WM_COMMAND, as from the menu.
#pragma once

#include "afx/AfxWin.h"

class CTrayMenuOwner {
public:
    explicit CTrayMenuOwner(CWnd* pTarget);
    ~CTrayMenuOwner();
    CTrayMenuOwner(const CTrayMenuOwner&) = delete;
    CTrayMenuOwner& operator=(const CTrayMenuOwner&) = delete;

    BOOL SetForegroundWindow();
    // Runs pPopup at (x, y), as CMenu::TrackPopupMenu does.
    BOOL TrackPopupMenu(CMenu* pPopup, UINT nFlags, int x, int y);

private:
    CWnd* m_pTarget;
    HWND m_hWnd;  // NULL when there is no window of its own: the target stands in
};
