// What the framework does the same on both platforms: finding a message's
// handler in the maps, dispatching, command routing and the dialogs' defaults.
#include "afx/AfxWin.h"

// ---------------------------------------------------------------- CCmdTarget

CCmdTarget::~CCmdTarget() = default;

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

namespace {
// The last entry found, and for what: a window's timer brings the same message
// again and again. Kept only for an entry whose finding cannot change, that is
// when neither it nor any entry looked at before it is a registered message
// (whose number comes at run time, and may be 0 until then).
struct LastFound {
    const AFX_MSGMAP* pMap;
    UINT nMessage, nCode, nID;
    const AFX_MSGMAP_ENTRY* pEntry;
};
thread_local LastFound t_lastFound = {nullptr, 0, 0, 0, nullptr};
}  // namespace

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
    const AFX_MSGMAP* pMostDerived = GetMessageMap();
    LastFound& last = t_lastFound;
    if (last.pMap == pMostDerived && last.nMessage == nMessage && last.nCode == nCode &&
        last.nID == nID)
        return last.pEntry;
    bool bFixed = true;  // no registered message so far
    for (const AFX_MSGMAP* pMap = pMostDerived; pMap != nullptr;
         pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* p = pMap->lpEntries; p->pfn != nullptr; ++p) {
            bFixed = bFixed && p->pnMessage == nullptr;
            UINT nEntryMessage = p->pnMessage ? *p->pnMessage : p->nMessage;
            // A registered message not yet registered has number 0 and matches nothing.
            if (nEntryMessage == 0 || nEntryMessage != nMessage) continue;
            if (nMessage == WM_COMMAND && (p->nCode != nCode || nID < p->nID || nID > p->nLastID))
                continue;
            if (bFixed) last = {pMostDerived, nMessage, nCode, nID, p};
            return p;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
    const AFX_MSGMAP_ENTRY* p = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (p == nullptr) return FALSE;
    p->pfn(this, MAKEWPARAM(nID, nCode), 0);
    return TRUE;
}

// ---------------------------------------------------------------- CWnd

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Kept for Default(); handlers may send messages of their own meanwhile.
    const CurrentMessage msg = {message, wParam, lParam};
    const CurrentMessage* pPrevious = m_pCurrentMsg;
    m_pCurrentMsg = &msg;
    LRESULT lResult = 0;
    // Read back from msg, so that the parameters need not be kept across the call.
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(msg.message, msg.wParam, msg.lParam);
    m_pCurrentMsg = pPrevious;
    return lResult;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *pResult = 0;
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* p = FindMessageEntry(message, 0, 0);
    if (p == nullptr) return FALSE;
    *pResult = p->pfn(this, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    // Menus and accelerators (no control window) both count as the plain command.
    if (lParam == 0) nCode = CN_COMMAND;
    return OnCmdMsg(nID, nCode);
}

LRESULT CWnd::Default() {
    if (m_pCurrentMsg == nullptr) return 0;
    return DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange* /*pDX*/) {}

void CWnd::OnSysCommand(UINT /*nID*/, LPARAM /*lParam*/) { Default(); }
void CWnd::OnPaint() { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnTimer(UINT /*nIDEvent*/) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS* /*lpwndpos*/) { Default(); }

// ---------------------------------------------------------------- CDialog

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate),
      m_pParentWnd(pParentWnd)
#ifndef _WIN32
      ,
      m_bEndModal(FALSE),
      m_nModalResult(-1)
#endif
{
}

CDialog::~CDialog() = default;

BOOL CDialog::OnCmdMsg(UINT nID, int nCode) {
    if (CWnd::OnCmdMsg(nID, nCode)) return TRUE;
    // A plain command the dialog does not handle goes on to the application, as
    // in MFC; system commands (0xF000 and up) stay with the window.
    if (nCode != CN_COMMAND || nID >= 0xF000) return FALSE;
    CWinApp* pApp = AfxGetApp();
    return pApp != nullptr && pApp->OnCmdMsg(nID, nCode);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// ---------------------------------------------------------------- CWnd, CMenu

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

void CMenu::AttachTemporary(HMENU hMenu) {
    m_hMenu = hMenu;
    m_bOwned = FALSE;
}

// ---------------------------------------------------------------- CWinApp

namespace {
// The one application object, as MFC keeps it.
CWinApp* g_pApp = nullptr;
}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

// Before the object is registered, the instance is the program's own module.
CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_pMainWnd(nullptr), m_hInstance(AfxGetInstanceHandle()), m_pszAppName(lpszAppName) {
    g_pApp = this;
}

CWinApp::~CWinApp() {
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }
BOOL CWinApp::Enable3dControls() { return TRUE; }
void CWinApp::OnHelp() {}

void AfxEnableControlContainer() {}

CWnd* AfxGetMainWnd() {
    CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->m_pMainWnd : nullptr;
}
