// The framework on Windows, over user32, shell32 and gdi32.
//
// A dialog runs in DialogBoxParamW from its template. When WM_INITDIALOG
// arrives, the dialog's window procedure is replaced by ours, so every later
// message goes through the message map first; what the map does not handle,
// and what a handler passes on with Default(), goes to the dialog manager's
// own procedure, exactly as the window would have done without us.
//
// Windows, menus and their texts go through the wide calls: a template's text
// reaches its controls as the resource holds it, whatever the system's ANSI
// code page, where the narrow calls would turn what that code page cannot
// spell into question marks.
#include <vector>

#include "afx/AfxWin.h"

// Declared as friends of CWnd.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = reinterpret_cast<CWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (pWnd == nullptr) return DefWindowProcW(hWnd, message, wParam, lParam);
    LRESULT lResult = pWnd->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The last message of the window: give the procedure back and forget it.
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pWnd->m_pfnSuper));
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
        pWnd->m_pfnSuper = nullptr;
        pWnd->m_hWnd = NULL;
    }
    return lResult;
}

// The dialog manager calls this for every message; ours only needs
// WM_INITDIALOG, since after it the window's messages come to AfxWndProc and
// what reaches this procedure is the default processing, which says FALSE.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    CDialog* pDlg = reinterpret_cast<CDialog*>(lParam);
    CWnd* pWnd = pDlg;
    pWnd->m_hWnd = hWnd;
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pWnd));
    pWnd->m_pfnSuper = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));

    CWnd::CurrentMessage msg = {message, 0, lParam};
    const CWnd::CurrentMessage* pPrevious = pWnd->m_pCurrentMsg;
    pWnd->m_pCurrentMsg = &msg;
    BOOL bFocus = pDlg->OnInitDialog();
    pWnd->m_pCurrentMsg = pPrevious;
    return bFocus;
}

// ---------------------------------------------------------------- CWnd

CWnd::CWnd() : m_hWnd(NULL), m_pCurrentMsg(nullptr), m_pfnSuper(nullptr) {}

CWnd::~CWnd() {
    // A window that outlives its object would call into freed memory.
    if (m_hWnd != NULL && IsWindow(m_hWnd)) {
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
        if (m_pfnSuper)
            SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != nullptr) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD dwStyle = static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_EXSTYLE));
    DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
    if (dwStyle == dwNewStyle) return FALSE;
    SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(dwNewStyle));
    if (nFlags != 0) {
        ::SetWindowPos(m_hWnd, NULL, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    }
    return TRUE;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
    HMENU hMenu = ::GetSystemMenu(m_hWnd, bRevert);
    if (hMenu == NULL) return NULL;
    m_menuSystem.AttachTemporary(hMenu);
    return &m_menuSystem;
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

// ---------------------------------------------------------------- CDialog

INT_PTR CDialog::DoModal() {
    // Without a parent of its own a dialog is owned by the main window, as in
    // MFC, so the About box stays in front of the dialog it came from.
    HWND hParent = m_pParentWnd ? m_pParentWnd->m_hWnd : NULL;
    CWnd* pMain = AfxGetMainWnd();
    if (hParent == NULL && pMain != nullptr && pMain != this && pMain->m_hWnd != NULL)
        hParent = pMain->m_hWnd;
    return DialogBoxParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), hParent,
                           &AfxDlgProc, reinterpret_cast<LPARAM>(this));
}

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

// ---------------------------------------------------------------- CMenu

CMenu::CMenu() : m_hMenu(NULL), m_bOwned(FALSE) {}

CMenu::~CMenu() {
    if (m_bOwned && m_hMenu != NULL) ::DestroyMenu(m_hMenu);
}

BOOL CMenu::LoadMenu(UINT nIDResource) {
    if (m_bOwned && m_hMenu != NULL) ::DestroyMenu(m_hMenu);
    m_pSubMenu.reset();
    m_hMenu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
    m_bOwned = m_hMenu != NULL;
    return m_hMenu != NULL;
}

BOOL CMenu::DestroyMenu() {
    m_pSubMenu.reset();
    if (m_hMenu == NULL) return FALSE;
    BOOL bDone = ::DestroyMenu(m_hMenu);
    m_hMenu = NULL;
    m_bOwned = FALSE;
    return bDone;
}

// The popup's wrapper lives in this menu, and a later call reuses it.
CMenu* CMenu::GetSubMenu(int nPos) {
    HMENU hSub = m_hMenu ? ::GetSubMenu(m_hMenu, nPos) : NULL;
    if (hSub == NULL) return NULL;
    if (!m_pSubMenu) m_pSubMenu.reset(new CMenu);
    m_pSubMenu->AttachTemporary(hSub);
    return m_pSubMenu.get();
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCWSTR lpszNewItem) {
    return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : NULL, lpRect);
}

// ---------------------------------------------------------------- CDC

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd), m_ps() {
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }

// ---------------------------------------------------------------- CString

// Loaded wide and turned into the ANSI code page here, rather than by
// LoadStringA: a text in the user's language that the code page cannot spell
// (a Japanese one where the system's code page is not Japanese's) is then no
// text, which the caller replaces, rather than a row of question marks.
BOOL CString::LoadString(UINT nID) {
    Empty();
    CStringW wide;
    if (!wide.LoadString(nID)) return FALSE;
    const LPCWSTR pszWide = wide;
    BOOL bLossy = FALSE;
    const int nBytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, pszWide, -1, nullptr, 0,
                                           nullptr, &bLossy);
    if (nBytes <= 1 || bLossy) return FALSE;
    std::vector<char> buffer(static_cast<size_t>(nBytes));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, pszWide, -1, buffer.data(), nBytes, nullptr,
                        nullptr);
    m_str.assign(buffer.data(), static_cast<size_t>(nBytes - 1));
    return TRUE;
}

BOOL CStringW::LoadString(UINT nID) {
    for (int nSize = 256; nSize <= 8192; nSize *= 2) {
        std::vector<WCHAR> buffer(static_cast<size_t>(nSize));
        int n = ::LoadStringW(AfxGetResourceHandle(), nID, buffer.data(), nSize);
        if (n < nSize - 1) {
            m_str.assign(buffer.data(), static_cast<size_t>(n));
            return n > 0;
        }
    }
    m_str.clear();
    return FALSE;
}

// ---------------------------------------------------------------- CWinApp

HICON CWinApp::LoadIcon(UINT nIDResource) const {
    return ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
}

HINSTANCE AfxGetInstanceHandle() {
    return AfxGetApp() != nullptr ? AfxGetApp()->m_hInstance : GetModuleHandleA(NULL);
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

namespace {

// Libraries loaded from here on come from the system folder only: never from
// the program's folder (a download folder, often, where anyone may have left
// a library of a system name) nor from the current folder or PATH. The
// program's own run-time libraries (pdh.dll, winmm.dll) are loaded on first
// use for this reason, after this has run.
void LoadLibrariesFromSystemFolderOnly() {
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    const DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
    SetDefaultDllDirectoriesFn pfnSet = nullptr;
    if (HMODULE hKernel = GetModuleHandleW(L"kernel32.dll")) {
        pfnSet = reinterpret_cast<SetDefaultDllDirectoriesFn>(
            reinterpret_cast<void*>(GetProcAddress(hKernel, "SetDefaultDllDirectories")));
    }
    if (pfnSet != nullptr && pfnSet(kSearchSystem32)) return;
    // Windows 7 without its 2011 loader update: the current folder at least
    // leaves the search.
    SetDllDirectoryW(L"");
}

}  // namespace

// The program's entry point. It lives beside AfxGetInstanceHandle, which
// CWinApp's constructor calls, so a program with an application object always
// links it in.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/,
                   int /*nCmdShow*/) {
    LoadLibrariesFromSystemFolderOnly();
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) return 1;
    pApp->m_hInstance = hInstance;
    pApp->InitInstance();
    return pApp->ExitInstance();
}
