#include "afx/TrayMenuOwner.h"

namespace {

const wchar_t kClassName[] = L"TavikTrayMenuOwner";

HWND CreateOwnerWindow() {
    static const ATOM s_atom = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = AfxGetInstanceHandle();
        wc.lpszClassName = kClassName;
        return RegisterClassW(&wc);
    }();
    if (s_atom == 0) return NULL;
    // A top-level window, as only one can be the foreground window; a tool
    // window, so that it would never get a taskbar button.
    return CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, NULL, NULL,
                           AfxGetInstanceHandle(), NULL);
}

}  // namespace

// Without a window of its own (none could be made), the target owns the menu
// itself, as it would without this object.
CTrayMenuOwner::CTrayMenuOwner(CWnd* pTarget) : m_pTarget(pTarget), m_hWnd(CreateOwnerWindow()) {}

CTrayMenuOwner::~CTrayMenuOwner() {
    if (m_hWnd != NULL) DestroyWindow(m_hWnd);
}

BOOL CTrayMenuOwner::SetForegroundWindow() {
    if (m_hWnd == NULL) return m_pTarget->SetForegroundWindow();
    return ::SetForegroundWindow(m_hWnd);
}

BOOL CTrayMenuOwner::TrackPopupMenu(CMenu* pPopup, UINT nFlags, int x, int y) {
    if (m_hWnd == NULL) return pPopup->TrackPopupMenu(nFlags, x, y, m_pTarget);
    // The command comes back here rather than to this window, which is gone
    // before a posted one would arrive; it is posted on, as the menu would.
    const UINT nCommand = static_cast<UINT>(
        ::TrackPopupMenu(pPopup->GetSafeHmenu(), nFlags | TPM_RETURNCMD, x, y, 0, m_hWnd, NULL));
    if (nCommand != 0) ::PostMessageW(m_pTarget->GetSafeHwnd(), WM_COMMAND, nCommand, 0);
    return nCommand != 0;
}
