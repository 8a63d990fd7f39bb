// The MFC subset the program is written against: the application object,
// windows with table-driven message maps, modal dialogs, menus and the paint
// context. On Windows over user32, shell32 and gdi32; on Linux over a headless
// message loop (afx/AfxLoop.h).
#pragma once

#include <memory>

#include "afx/AfxMsgBox.h"
#include "afx/AfxRes.h"
#include "afx/AfxString.h"
#include "win32/Win32.h"

#ifdef _WIN32
#include <dbt.h>
#include <shellapi.h>
#else
#include "afx/AfxWinTypes.h"
#endif

#ifndef NULL
#define NULL 0
#endif

// Marks a message handler, as in MFC; it means nothing to the compiler.
#define afx_msg

// WM_COMMAND's notification code for menus, accelerators and button clicks.
#define CN_COMMAND 0

class CCmdTarget;
class CWnd;
class CMenu;

// ---------------------------------------------------------------- message maps
//
// Each entry holds a small function that unpacks the message's parameters and
// calls the handler on the object; the macros below write it. A class's map
// names its base's, and a message goes to the first entry that matches, the
// class's own before its base's.

typedef LRESULT (*AFX_PMSG)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;          // the window message
    UINT nCode;             // WM_COMMAND: the notification code
    UINT nID;               // WM_COMMAND: the first command id
    UINT nLastID;           // WM_COMMAND: the last command id
    const UINT* pnMessage;  // a registered message: where its number is kept, else nullptr
    AFX_PMSG pfn;           // nullptr ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

// The entries live in a function of the class, so handlers may be protected.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        typedef theClass ThisClass;                                                   \
        typedef baseClass TheBaseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                         \
    { 0, 0, 0, 0, nullptr, nullptr }                                                              \
    }                                                                                             \
    ;                                                                                             \
    static_assert(sizeof(ThisClass) > 0, "the map's class");                                      \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                           \
    }

#define AFX_MSG_THUNK(call)                                            \
    [](CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) -> LRESULT { \
        ThisClass* pThis = static_cast<ThisClass*>(pTarget);           \
        (void)pThis;                                                   \
        (void)wParam;                                                  \
        (void)lParam;                                                  \
        call;                                                          \
    }

#define ON_COMMAND(id, memberFxn)                                                      \
    {                                                                                  \
        WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, \
            AFX_MSG_THUNK(pThis->memberFxn(); return 0)                                \
    }                                                                                  \
    ,

// A message of the program's own: LRESULT memberFxn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
    {static_cast<UINT>(message),       \
     0,                                \
     0,                                \
     0,                                \
     nullptr,                          \
     AFX_MSG_THUNK(return pThis->memberFxn(wParam, lParam))},

// A message whose number RegisterWindowMessage gave at run time, kept in nMessageVariable.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
    {0, 0, 0, 0, &(nMessageVariable), AFX_MSG_THUNK(return pThis->memberFxn(wParam, lParam))},

#define ON_WM_DESTROY()                                                           \
    { WM_DESTROY, 0, 0, 0, nullptr, AFX_MSG_THUNK(pThis->OnDestroy(); return 0) } \
    ,

#define ON_WM_PAINT()                                                         \
    { WM_PAINT, 0, 0, 0, nullptr, AFX_MSG_THUNK(pThis->OnPaint(); return 0) } \
    ,

#define ON_WM_QUERYDRAGICON() \
    {WM_QUERYDRAGICON,        \
     0,                       \
     0,                       \
     0,                       \
     nullptr,                 \
     AFX_MSG_THUNK(return reinterpret_cast<LRESULT>(pThis->OnQueryDragIcon()))},

#define ON_WM_SYSCOMMAND()                                                                  \
    {                                                                                       \
        WM_SYSCOMMAND, 0, 0, 0, nullptr,                                                    \
            AFX_MSG_THUNK(pThis->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0) \
    }                                                                                       \
    ,

#define ON_WM_TIMER()                                                          \
    {                                                                          \
        WM_TIMER, 0, 0, 0, nullptr,                                            \
            AFX_MSG_THUNK(pThis->OnTimer(static_cast<UINT>(wParam)); return 0) \
    }                                                                          \
    ,

#define ON_WM_WINDOWPOSCHANGING()                                                           \
    {                                                                                       \
        WM_WINDOWPOSCHANGING, 0, 0, 0, nullptr,                                             \
            AFX_MSG_THUNK(pThis->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)); \
                          return 0)                                                         \
    }                                                                                       \
    ,

// ---------------------------------------------------------------- CCmdTarget

// Anything with a message map: windows and the application.
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget();
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs the map's handler of command nID with notification nCode; FALSE when
    // the map has none.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // The first entry for the message (for WM_COMMAND: nCode and nID) in the map
    // or its bases', or nullptr.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};

// ---------------------------------------------------------------- CMenu

class CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Loads a menu resource; this object then owns it until DestroyMenu or the
    // destructor. Linux has no resources: FALSE.
    BOOL LoadMenu(UINT nIDResource);
    BOOL DestroyMenu();
    // The popup at nPos, valid while this menu lives; NULL when there is none.
    CMenu* GetSubMenu(int nPos);
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = NULL);
    // Wide text: the item reads right whatever the system's ANSI code page.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCWSTR lpszNewItem);
    // Runs the menu at (x, y); the chosen command goes to pWnd as WM_COMMAND.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = NULL);

    // Wraps hMenu without owning it.
    void AttachTemporary(HMENU hMenu);
    HMENU GetSafeHmenu() const { return m_hMenu; }

    HMENU m_hMenu;

private:
    BOOL m_bOwned;
    std::unique_ptr<CMenu> m_pSubMenu;
};

// ---------------------------------------------------------------- CWnd

// Data exchange between a dialog's controls and its members; the program's
// dialogs exchange nothing.
class CDataExchange {
public:
    explicit CDataExchange(BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate) {}
    BOOL m_bSaveAndValidate;
};

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    HWND GetSafeHwnd() const { return m_hWnd; }

    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    void GetClientRect(LPRECT lpRect) const;
    BOOL SetForegroundWindow();
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    // The window's system menu (a temporary, valid while the window lives), or
    // NULL when it has none. Headless windows have none.
    CMenu* GetSystemMenu(BOOL bRevert);

    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Every message to this window arrives here: the map first, then the
    // default processing.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd;

protected:
    // The default processing of the message being handled now.
    LRESULT Default();
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void DoDataExchange(CDataExchange* pDX);

    // Defaults for the handlers the program's maps name: the default processing.
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT nIDEvent);
    afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);

    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const CurrentMessage* m_pCurrentMsg;

#ifdef _WIN32
    friend LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    friend INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    WNDPROC m_pfnSuper;  // the window procedure before ours took over
#else
    BOOL m_bVisible;  // the headless loop keeps track of showing and hiding
#endif
    CMenu m_menuSystem;

    DECLARE_MESSAGE_MAP()
};

// ---------------------------------------------------------------- CDialog

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);
    ~CDialog() override;

    // Runs the dialog until EndDialog; the value given to EndDialog, or -1 when
    // the dialog could not be created.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    BOOL OnCmdMsg(UINT nID, int nCode) override;

    virtual BOOL OnInitDialog();

protected:
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

#ifndef _WIN32
    BOOL m_bEndModal;
    int m_nModalResult;
#endif

    DECLARE_MESSAGE_MAP()
};

// ---------------------------------------------------------------- CWinApp

class CWinApp : public CCmdTarget {
public:
    // The one application object; lpszAppName NULL as the program has no name of its own.
    explicit CWinApp(LPCSTR lpszAppName = NULL);
    ~CWinApp() override;

    // A dialog program lives its whole life in InitInstance and returns FALSE;
    // the program then ends with ExitInstance's result.
    virtual BOOL InitInstance();
    virtual int ExitInstance();

    // The icon resource nIDResource, shared, never to be destroyed; NULL on Linux.
    HICON LoadIcon(UINT nIDResource) const;

    // The 3-D look is the system's own since Windows 95: nothing to do.
    BOOL Enable3dControls();

    CWnd* m_pMainWnd;
    HINSTANCE m_hInstance;
    LPCSTR m_pszAppName;

protected:
    // The program ships no help file.
    afx_msg void OnHelp();

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
#ifdef _WIN32
// Where the resources are: the program's own module.
HINSTANCE AfxGetResourceHandle();
#endif
// The program hosts no ActiveX controls: nothing to set up.
void AfxEnableControlContainer();

// ---------------------------------------------------------------- CDC, CPaintDC

class CDC {
public:
    CDC() : m_hDC(NULL) {}
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON hIcon);

    HDC m_hDC;
};

// The paint context of one WM_PAINT: BeginPaint in the constructor, EndPaint in
// the destructor.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

private:
    HWND m_hWnd;
#ifdef _WIN32
    PAINTSTRUCT m_ps;
#endif
};
