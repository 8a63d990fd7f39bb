// The main dialog's notification-area icon: the program's only visible
// presence while it runs, and its only way out.
#include <cstring>

#include "afx/TrayMenuOwner.h"
#include "app/TavikDlg.h"

const UINT CTavikDlg::s_uTaskbarCreated = ::RegisterWindowMessageA("TaskbarCreated");

void CTavikDlg::AddTrayIcon() {
    m_nid = NOTIFYICONDATAA();
    // The first-version record, which every shell since Windows 95 reads.
    m_nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    m_nid.hWnd = m_hWnd;
    m_nid.uID = 0;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = WM_TRAYNOTIFY;
    // The shared resource icon: never destroyed.
    m_nid.hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
    static const char szTip[] = "FTDI Quillomarve";
    static_assert(sizeof szTip <= 64, "the first-version record holds 64 characters of tip");
    std::memcpy(m_nid.szTip, szTip, sizeof szTip);
    m_desktop.notifyIcon(NIM_ADD, &m_nid);
}

void CTavikDlg::DeleteTrayIcon() {
    m_desktop.notifyIcon(NIM_DELETE, &m_nid);
    m_nid.hWnd = NULL;
}

// A restarted shell has forgotten every icon; without ours the program could
// not be ended.
LRESULT CTavikDlg::OnTaskbarCreated(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (m_nid.hWnd != NULL) m_desktop.notifyIcon(NIM_ADD, &m_nid);
    return 0;
}

LRESULT CTavikDlg::OnTrayNotify(WPARAM /*wParam*/, LPARAM lParam) {
    POINT pt;
    GetCursorPos(&pt);

    switch (static_cast<UINT>(lParam)) {
        case WM_LBUTTONDBLCLK:
            m_bShowAllowed = TRUE;
            ShowWindow(SW_RESTORE);
            // Showing alone may leave the window behind the one the user works in.
            SetForegroundWindow();
            break;
        case WM_RBUTTONDOWN: {
            // Only a foreground window's menu closes when the user clicks
            // elsewhere; the menu's own owner is made foreground rather than
            // this window, whose focus may still be on its way out (hidden a
            // moment ago, or left for the click on the icon), which would
            // close the menu as it opens.
            CTrayMenuOwner owner(this);
            owner.SetForegroundWindow();
            CMenu menu;
            menu.LoadMenu(IDR_TRAYMENU);
            CMenu* pPopup = menu.GetSubMenu(0);
            if (pPopup != NULL) owner.TrackPopupMenu(pPopup, TPM_RIGHTBUTTON, pt.x, pt.y);
            // Lets the menu's loop see one more message, so it ends cleanly.
            ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
            menu.DestroyMenu();
            break;
        }
        default:
            break;
    }
    return 0;
}
