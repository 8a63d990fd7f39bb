// Drives the real Tavik.exe as a user would, through Win32 only, and checks what
// the user would see: the main dialog and its visibility, message boxes, the
// tray icon, and the emulated panel (through the state file its FTD2XX.dll
// writes). A scenario is a text file, one step per line:
//
//   env NAME VALUE          set NAME for the program (before start)
//   env-avail-mb NAME USED  set NAME to this machine's memory in MB less USED, so
//                           that the program, which measures used memory against
//                           the machine's total, finds USED MB in use
//   program-folder NAME     copy Tavik.exe into the subfolder NAME (UTF-8) and
//                           start it from there; the panel's state file stays
//                           where it was
//   panel-library NAME      copy the emulated FTD2XX.dll into the subfolder NAME
//                           (UTF-8) and name that copy on the command line
//   panel-named TEXT        name TEXT, as it stands, after --ftd2xx on the command line
//   plant NAME              leave the planted library beside Tavik.exe as NAME
//   start                   start Tavik.exe from the current folder, with
//                           "--ftd2xx PATH" naming the emulated FTD2XX.dll when
//                           there is one (the current folder's, or panel-library's)
//   start-again             start a second Tavik.exe the same way; it ends within a
//                           few seconds, with exit code 0, having shown no window
//   start-shortcut LNK      start the program as a click on the shortcut LNK does
//   start-run-value NAME    start the command line that the user's Run key holds
//                           under NAME, as Windows does at sign-in
//   installer-start MSI [PROPERTY=VALUE ...]  start msiexec /i on MSI (its
//                           %VARIABLES% expanded, relative to the current folder) with
//                           its whole user interface, its log in installer.log
//   installer-page TITLE TEXT   a window of the installer's, captioned TITLE, appears
//                           that holds a control reading TEXT; the steps below act on it
//   installer-box TEXT on|off   the page's check box TEXT is ticked / not, or soon is
//   installer-click TEXT    the page's button or check box TEXT is clicked
//   installer-ends CODE     msiexec ends, with exit code CODE
//   started-by-installer    a Tavik that the installer started (with the driver's
//                           environment, as "start" gives it) shows its main
//                           dialog; the steps about the program act on it
//   no-program MS           no Tavik shows a main dialog for MS ms
//   program-path EXE        the running program is the file EXE
//   file PATH | no-file PATH    the file or folder PATH is there / is not
//   run-value NAME EXE      the user's Run key holds NAME: EXE, quoted
//   no-run-value NAME       ... holds no NAME
//   installed CODE [VERSION ...]  the products installed with the upgrade code CODE
//                           have exactly these versions
//   install-location CODE PATH  the one product installed with CODE says it is in PATH
//   planted-log             no planted library has been loaded
//   control-text ID TEXT    the main dialog's control ID reads TEXT
//   system-menu             the main dialog's system menu drops down, as Alt+Space
//                           drops it
//   screenshot FILE         the whole screen, to a BMP file
//   settings-file TEXT      the user's tavik.ini (in %APPDATA%) holds TEXT, each \n
//                           in it a line's end; a scenario starts without one
//   msgbox TEXT             a message box of the program appears with TEXT (its
//                           %VARIABLES% expanded, each \n a line's end); press OK
//   no-msgbox MS            no message box of the program appears for MS ms
//   hidden | visible        the main dialog becomes hidden / visible
//   iconic | restored       the main dialog becomes minimised / shown, not minimised
//   stays-hidden MS         the main dialog stays hidden for MS ms
//   tray dblclick|rdown|lclick|rup   the tray icon's callback message, with that mouse message
//   key escape|enter        the key, pressed on the dialog
//   close-button            the dialog's close button is clicked
//   close-box               the caption's close box is clicked
//   command ID              WM_COMMAND ID to the dialog
//   exits                   the program ends
//   tray-icon present|absent  the program's tray icon is shown / gone
//   panel KEY VALUE         the emulated panel's state KEY (row0, row1, open, bitmode ...)
//                           reaches VALUE
//   panel-within MS KEY VALUE   ... reaches VALUE within MS ms
//   panel-starts KEY PREFIX     ... reaches a value that starts with PREFIX
//   panel-stays MS KEY VALUE    ... has VALUE throughout MS ms
//   panel-matches KEY PATTERN   ... reaches a value that the regular expression
//                           PATTERN (ECMAScript) matches whole, for a figure this
//                           machine chooses
//   no-panel-state          the emulated panel was never opened
//   panel-key N             key N of the emulated panel is held for half a second
//   panel-keyboard N        the same with keyboard key N+1 on the panel window
//   panel-click N           the same with the mouse on the panel window's key N
//   cable out|in            the emulated panel's USB cable is pulled out / put back in
//   cable-click             the mouse clicks the panel window's cable switch; the
//                           cable moves
//   panel-grows MS KEY MIN MAX  the panel's number KEY (opens, opentries ...) grows
//                           by MIN to MAX within MS ms
//   since-cable MS          the panel's latest change came at most MS ms after the
//                           cable last moved; the time is printed
//   devices-changed N       the driver's own top-level window has heard N device
//                           changes (WM_DEVICECHANGE, DBT_DEVNODES_CHANGED) so far
//   resume                  the main dialog gets WM_POWERBROADCAST with
//                           PBT_APMRESUMEAUTOMATIC, as after sleep or hibernation
//   menu-key down|enter|escape  a key on the program's open popup menu
//   no-menu                 the program has no popup menu open
//   syscommand ID           WM_SYSCOMMAND ID to the dialog
//   window CAPTION          a dialog of the program with CAPTION appears; press its OK
//   forget-tray-icon        the shell forgets the program's tray icon, as a restarted
//                           shell does
//   taskbar-created         the shell's "TaskbarCreated" message, as after its restart
//   pdh-log [LINE ...]      the test pdh.dll's log of opens, adds and closes is exactly LINEs
//   pdh-log-holds LINE ...  ... holds each LINE
//   common-controls MAJOR   the program's comctl32.dll is that of the side-by-side
//                           assembly Microsoft.Windows.Common-Controls MAJOR.x
//   snapshot FILE           the emulated panel's window as it is on screen, to a BMP file
//   arguments TEXT          later starts add TEXT to the program's command line
//   dpi N                   programs started from now on see N dots an inch (the
//                           session's own setting comes back when the driver ends)
//   settings-dialog CAPTION a dialog of the program with CAPTION appears; the
//                           dialog- steps act on it
//   dialog-select ID ITEM   its list box ID has ITEM selected
//   dialog-set ID TEXT      its edit or combo box ID is given TEXT (a drop-down
//                           list has TEXT selected)
//   dialog-click ID         its button ID is clicked
//   dialog-reads ID TEXT    its control ID reads TEXT
//   dialog-items ID [ITEM ...]  its list or combo box ID holds exactly ITEMs
//   dialog-shot FILE FACE POINTS  it, as it is on screen, to a BMP file; and
//                           the texts that do not fit their controls in its
//                           font (FACE at POINTS) are named
//   dialog-gone             it goes away
//   settings-file-reads TEXT  the user's tavik.ini holds TEXT, each \n a line's end
//                           (the file's carriage returns not counted)
//   sleep MS
//   lcdproc-connect PORT    a client of the program's LCDproc server, on 127.0.0.1:PORT
//   lcdproc-send LINE       the client sends LINE and a newline
//   lcdproc-reply LINE      the server has sent the client a line LINE (the lines
//                           before it are passed over)
//   lcdproc-close           the client closes its connection
//
// Words are separated by blanks; "a quoted word" may hold blanks. The words of
// the steps about installed files and commands may name %VARIABLES%, which are
// expanded as Windows expands them. A program may be started again once it
// has ended. Every wait
// gives up after a few seconds. The first failing step ends the run with exit
// code 1 and what was seen; the program is then ended.
//
// "tavik-driver.exe warm-up" only starts wine's desktop, so that it is not
// started later from a test whose output it would then hold open.
// clang-format off
#include <winsock2.h>  // before windows.h
#include <windows.h>
#include <dbt.h>       // needs windows.h first
#include <msi.h>       // needs windows.h first
#include <psapi.h>     // needs windows.h first
#include <shellapi.h>  // needs windows.h first
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim/win/PanelLayout.h"
#include "sim/win/PanelWindowProtocol.h"

namespace {

constexpr DWORD kWaitMs = 8000;
constexpr DWORD kPollMs = 50;
// Long enough for several of the program's 100 ms key polls, even on a busy machine.
constexpr DWORD kKeyHoldMs = 500;
constexpr UINT WM_TRAYNOTIFY = WM_APP + 1;
constexpr int kMessageBoxTextId = 0xFFFF;  // the static holding a message box's text

std::wstring Widen(const std::string& s) {
    if (s.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr,
                        nullptr);
    return s;
}

std::wstring ClassOf(HWND hWnd) {
    wchar_t sz[256];
    int n = GetClassNameW(hWnd, sz, 256);
    return std::wstring(sz, n > 0 ? static_cast<size_t>(n) : 0);
}

std::wstring TextOf(HWND hWnd) {
    wchar_t sz[1024];
    int n = GetWindowTextW(hWnd, sz, 1024);
    return std::wstring(sz, n > 0 ? static_cast<size_t>(n) : 0);
}

// A scenario's word as Windows would read it, with its %VARIABLES% expanded.
std::wstring Expand(const std::string& word) {
    std::wstring w = Widen(word);
    DWORD n = ExpandEnvironmentStringsW(w.c_str(), nullptr, 0);
    if (n == 0) return w;
    std::wstring expanded(n, L'\0');
    n = ExpandEnvironmentStringsW(w.c_str(), &expanded[0], n);
    expanded.resize(n > 0 ? n - 1 : 0);
    return expanded;
}

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The user's Run key's NAME; false when it holds none.
bool RunValue(const std::wstring& name, std::wstring& value) {
    wchar_t sz[2048];
    DWORD cb = sizeof sz;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, sz, &cb) !=
        ERROR_SUCCESS) {
        return false;
    }
    value = sz;
    return true;
}

// What Windows Installer tells of each product installed with the upgrade
// code (the property, e.g. "VersionString"), sorted.
std::vector<std::string> InstalledProducts(const std::wstring& upgradeCode,
                                           const wchar_t* pszProperty) {
    std::vector<std::string> values;
    wchar_t szProduct[39];
    for (DWORD i = 0;
         MsiEnumRelatedProductsW(upgradeCode.c_str(), 0, i, szProduct) == ERROR_SUCCESS; ++i) {
        wchar_t szValue[MAX_PATH];
        DWORD cch = MAX_PATH;
        if (MsiGetProductInfoW(szProduct, pszProperty, szValue, &cch) != ERROR_SUCCESS) {
            szValue[0] = L'\0';
        }
        values.push_back(Narrow(szValue));
    }
    std::sort(values.begin(), values.end());
    return values;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s.empty() ? "none" : s;
}

DWORD ProcessOf(HWND hWnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    return pid;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> ChildWindows(HWND hParent) {
    std::vector<HWND> windows;
    EnumChildWindows(
        hParent,
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// Copies what the screen shows of hWnd into a 24-bit BMP file.
bool SaveWindowImage(HWND hWnd, const std::wstring& path) {
    RECT rc;
    if (!GetWindowRect(hWnd, &rc)) return false;
    int width = rc.right - rc.left;
    int height = rc.bottom - rc.top;
    int stride = (width * 3 + 3) & ~3;
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = width;
    bih.biHeight = height;  // bottom-up, as BMP files hold it
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = static_cast<DWORD>(stride * height);

    HDC hScreen = GetDC(nullptr);
    HDC hMem = CreateCompatibleDC(hScreen);
    void* pBits = nullptr;
    HBITMAP hBitmap = CreateDIBSection(hScreen, reinterpret_cast<BITMAPINFO*>(&bih), DIB_RGB_COLORS,
                                       &pBits, nullptr, 0);
    bool bOk = false;
    if (hBitmap) {
        HGDIOBJ hOld = SelectObject(hMem, hBitmap);
        bOk = BitBlt(hMem, 0, 0, width, height, hScreen, rc.left, rc.top, SRCCOPY) != FALSE;
        SelectObject(hMem, hOld);
        GdiFlush();
    }
    if (bOk) {
        BITMAPFILEHEADER bfh{};
        bfh.bfType = 0x4D42;  // "BM"
        bfh.bfOffBits = sizeof bfh + sizeof bih;
        bfh.bfSize = bfh.bfOffBits + bih.biSizeImage;
        std::ofstream out(Narrow(path), std::ios::binary);
        out.write(reinterpret_cast<const char*>(&bfh), sizeof bfh);
        out.write(reinterpret_cast<const char*>(&bih), sizeof bih);
        out.write(static_cast<const char*>(pBits), bih.biSizeImage);
        bOk = out.good();
    }
    if (hBitmap) DeleteObject(hBitmap);
    DeleteDC(hMem);
    ReleaseDC(nullptr, hScreen);
    return bOk;
}

struct Failure {
    std::string what;
};

// A hidden top-level window of the driver's own, which hears what Windows (or
// the emulated panel) tells every top-level window about devices.
class CDeviceListener {
public:
    CDeviceListener() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = WndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TavikDriverDeviceListener";
        RegisterClassW(&wc);
        m_hWnd = CreateWindowW(wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr,
                               wc.hInstance, nullptr);
    }
    ~CDeviceListener() {
        if (m_hWnd) DestroyWindow(m_hWnd);
    }
    CDeviceListener(const CDeviceListener&) = delete;
    CDeviceListener& operator=(const CDeviceListener&) = delete;

    // What has come in so far, after the messages waiting are handled.
    int Heard() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return s_nHeard;
    }

private:
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_DEVICECHANGE && wParam == DBT_DEVNODES_CHANGED) ++s_nHeard;
        return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
    static int s_nHeard;
    HWND m_hWnd = nullptr;
};

int CDeviceListener::s_nHeard = 0;

// Where the comctl32.dll loaded into hProcess comes from; empty when none is.
std::wstring CommonControlsPath(HANDLE hProcess) {
    HMODULE modules[1024];
    DWORD cbNeeded = 0;
    if (!EnumProcessModules(hProcess, modules, sizeof modules, &cbNeeded)) return L"";
    for (DWORD i = 0; i < cbNeeded / sizeof(HMODULE) && i < 1024; ++i) {
        wchar_t szPath[MAX_PATH];
        if (!GetModuleFileNameExW(hProcess, modules[i], szPath, MAX_PATH)) continue;
        std::wstring path = szPath;
        if (lstrcmpiW(path.substr(path.find_last_of(L'\\') + 1).c_str(), L"comctl32.dll") == 0) {
            return path;
        }
    }
    return L"";
}

// The major version of the side-by-side Common-Controls assembly that path lies
// in (...\WinSxS\ARCH_microsoft.windows.common-controls_TOKEN_VERSION_...\),
// or 0 when it lies in none: the system folder's comctl32.dll, which a program
// without a manifest gets. Its file version would not tell: wine gives both
// copies the same.
int CommonControlsAssemblyMajor(std::wstring path) {
    CharLowerW(&path[0]);
    const std::wstring kAssembly = L"_microsoft.windows.common-controls_";
    size_t pos = path.find(kAssembly);
    if (path.find(L"\\winsxs\\") == std::wstring::npos || pos == std::wstring::npos) return 0;
    pos = path.find(L'_', pos + kAssembly.size());  // after the public key token
    return pos == std::wstring::npos ? 0 : _wtoi(path.c_str() + pos + 1);
}

// Splits a scenario line into words; "quoted words" keep their blanks.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
        } else if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) throw Failure{"unterminated quote"};
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = line.find_first_of(" \t\r", i);
            if (end == std::string::npos) end = line.size();
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

int ToInt(const std::string& s) {
    char* end = nullptr;
    long n = std::strtol(s.c_str(), &end, 0);
    if (s.empty() || *end) throw Failure{"not a number: " + s};
    return static_cast<int>(n);
}

class CDriver {
public:
    CDriver() {
        wchar_t sz[MAX_PATH];
        DWORD n = GetCurrentDirectoryW(MAX_PATH, sz);
        m_folder.assign(sz, n);
        // The panel's state goes to the folder TAVIK_E2E_STATE_FOLDER names, if
        // any, else to the current one.
        DWORD nState = GetEnvironmentVariableW(L"TAVIK_E2E_STATE_FOLDER", sz, MAX_PATH);
        const std::wstring stateFolder =
            nState > 0 && nState < MAX_PATH ? std::wstring(sz, nState) : m_folder;
        m_statePath = stateFolder + L"\\panel-state.txt";
        m_pdhLogPath = m_folder + L"\\pdh-log.txt";
        m_plantedLogPath = m_folder + L"\\planted-log.txt";
        // The prefix is shared: a settings file another scenario left must not
        // choose this one's pages.
        DeleteFileW(SettingsPath().c_str());
    }

    static std::wstring SettingsPath() { return Expand("%APPDATA%\\tavik.ini"); }

    ~CDriver() {
        CloseClient();
        EndProgram();
        RestoreDpi();
        EndInstaller();
    }
    CDriver(const CDriver&) = delete;
    CDriver& operator=(const CDriver&) = delete;

    void Run(const std::vector<std::string>& w);

    // What was seen, for a failure message.
    std::string Situation();

    void EndProgram() {
        if (!m_pi.hProcess) return;
        if (WaitForSingleObject(m_pi.hProcess, 0) != WAIT_OBJECT_0) {
            TerminateProcess(m_pi.hProcess, 99);
            WaitForSingleObject(m_pi.hProcess, 5000);
        }
        CloseHandle(m_pi.hProcess);
        if (m_pi.hThread) CloseHandle(m_pi.hThread);
        m_pi = PROCESS_INFORMATION{};
    }

private:
    void CloseClient() {
        if (m_client != INVALID_SOCKET) closesocket(m_client);
        m_client = INVALID_SOCKET;
    }
    // The next line the server sends; false when none comes within the wait.
    bool ReadClientLine(std::string& line) {
        const DWORD dwStart = GetTickCount();
        for (;;) {
            const size_t nEnd = m_clientInput.find('\n');
            if (nEnd != std::string::npos) {
                line = m_clientInput.substr(0, nEnd);
                m_clientInput.erase(0, nEnd + 1);
                return true;
            }
            const DWORD dwSpent = GetTickCount() - dwStart;
            if (dwSpent >= kWaitMs) return false;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(m_client, &readable);
            const long nLeftMs = static_cast<long>(kWaitMs - dwSpent);
            timeval timeout = {nLeftMs / 1000, (nLeftMs % 1000) * 1000};
            if (select(0, &readable, nullptr, nullptr, &timeout) <= 0) return false;
            char buffer[4096];
            const int n = recv(m_client, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            m_clientInput.append(buffer, static_cast<size_t>(n));
        }
    }

    SOCKET m_client = INVALID_SOCKET;
    std::string m_clientInput;

    bool Running() const {
        return m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, 0) != WAIT_OBJECT_0;
    }

    void RequireRunning() const {
        if (!m_pi.hProcess) throw Failure{"the program was not started"};
        if (!Running()) {
            DWORD code = 0;
            GetExitCodeProcess(m_pi.hProcess, &code);
            throw Failure{"the program ended (exit code " + std::to_string(code) + ")"};
        }
    }

    template <typename Pred>
    bool WaitFor(Pred pred, DWORD nMs = kWaitMs, bool bNeedRunning = true) {
        DWORD start = GetTickCount();
        for (;;) {
            if (bNeedRunning) RequireRunning();
            if (pred()) return true;
            if (GetTickCount() - start >= nMs) return false;
            Sleep(kPollMs);
        }
    }

    template <typename Pred>
    bool HoldsFor(Pred pred, DWORD nMs) {
        DWORD start = GetTickCount();
        for (;;) {
            RequireRunning();
            if (!pred()) return false;
            if (GetTickCount() - start >= nMs) return true;
            Sleep(kPollMs);
        }
    }

    bool IsMessageBox(HWND hWnd) const {
        return ClassOf(hWnd) == L"#32770" && GetDlgItem(hWnd, kMessageBoxTextId) != nullptr;
    }

    // The main dialog of the program, or with bAnyProcess, of any Tavik.
    HWND FindMainDialog(bool bAnyProcess = false) const {
        for (HWND hWnd : TopLevelWindows()) {
            if ((bAnyProcess || ProcessOf(hWnd) == m_pi.dwProcessId) &&
                ClassOf(hWnd) == L"#32770" && TextOf(hWnd) == L"Tavik" && !IsMessageBox(hWnd)) {
                return hWnd;
            }
        }
        return nullptr;
    }
    HWND AnyMainDialog() const { return FindMainDialog(true); }

    std::vector<HWND> MessageBoxes() const {
        std::vector<HWND> boxes;
        for (HWND hWnd : TopLevelWindows()) {
            if (ProcessOf(hWnd) == m_pi.dwProcessId && IsWindowVisible(hWnd) &&
                IsMessageBox(hWnd)) {
                boxes.push_back(hWnd);
            }
        }
        return boxes;
    }

    HWND Dialog() {
        if (!m_hDialog || !IsWindow(m_hDialog)) m_hDialog = FindMainDialog();
        if (!m_hDialog) throw Failure{"no main dialog"};
        return m_hDialog;
    }

    HWND PanelWindow() const {
        for (HWND hWnd : TopLevelWindows()) {
            if (ProcessOf(hWnd) == m_pi.dwProcessId &&
                ClassOf(hWnd) == Widen(sim::kPanelWindowClass)) {
                return hWnd;
            }
        }
        return nullptr;
    }

    // Wine draws tray icons without a system tray as child windows of its own
    // stand-alone tray window, one per icon.
    static int TrayIconCount() {
        int n = 0;
        for (HWND hTray : TopLevelWindows()) {
            if (ClassOf(hTray) != L"__winex11_standalone_tray") continue;
            for (HWND hIcon : ChildWindows(hTray)) {
                if (ClassOf(hIcon) == L"__winex11_tray_icon" && IsWindowVisible(hIcon)) ++n;
            }
        }
        return n;
    }

    HWND PopupMenu() const {
        for (HWND hWnd : TopLevelWindows()) {
            if (ProcessOf(hWnd) == m_pi.dwProcessId && ClassOf(hWnd) == L"#32768" &&
                IsWindowVisible(hWnd)) {
                return hWnd;
            }
        }
        return nullptr;
    }

    HWND DialogWithCaption(const std::wstring& caption) const {
        for (HWND hWnd : TopLevelWindows()) {
            if (ProcessOf(hWnd) == m_pi.dwProcessId && ClassOf(hWnd) == L"#32770" &&
                IsWindowVisible(hWnd) && TextOf(hWnd) == caption) {
                return hWnd;
            }
        }
        return nullptr;
    }

    std::map<std::string, std::string> PanelState() const {
        std::map<std::string, std::string> state;
        HANDLE hFile = CreateFileW(m_statePath.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile == INVALID_HANDLE_VALUE) return state;
        std::string text;
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(hFile, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
        CloseHandle(hFile);
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            size_t eq = line.find('=');
            if (eq != std::string::npos) state[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return state;
    }

    // The panel's state KEY as a number; a failure when there is none.
    unsigned long long PanelNumber(const std::string& key) const {
        std::map<std::string, std::string> state = PanelState();
        const std::string& value = state[key];
        char* end = nullptr;
        unsigned long long n = std::strtoull(value.c_str(), &end, 10);
        if (value.empty() || *end) throw Failure{"the panel's " + key + " is no number"};
        return n;
    }

    HWND RequirePanelWindow() const {
        HWND hPanel = PanelWindow();
        if (!hPanel) throw Failure{"no emulated panel window"};
        return hPanel;
    }

    void WaitForCable(bool bIn) {
        if (!WaitFor([&] { return PanelHas("plugged", bIn ? "1" : "0"); })) {
            throw Failure{std::string("the panel's cable is not ") + (bIn ? "in" : "out")};
        }
    }

    bool PanelHas(const std::string& key, const std::string& value) const {
        std::map<std::string, std::string> state = PanelState();
        auto it = state.find(key);
        return it != state.end() && it->second == value;
    }

    static std::vector<std::string> Lines(const std::wstring& path) {
        std::vector<std::string> lines;
        std::ifstream in(Narrow(path));
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }

    std::vector<std::string> PdhLog() const { return Lines(m_pdhLogPath); }

    std::wstring ProgramFolder() const {
        return m_programFolder.empty() ? m_folder : m_programFolder;
    }

    // Tavik.exe's command line: the emulated panel, when there is one, named by
    // its full path.
    std::wstring CommandLine() const {
        const std::wstring exe = ProgramFolder() + L"\\Tavik.exe";
        std::wstring library = m_panelLibrary;
        if (library.empty() &&
            GetFileAttributesW((m_folder + L"\\FTD2XX.dll").c_str()) != INVALID_FILE_ATTRIBUTES) {
            library = m_folder + L"\\FTD2XX.dll";
        }
        std::wstring line = L"\"" + exe + L"\"";
        if (!library.empty()) line += L" --ftd2xx \"" + library + L"\"";
        if (!m_arguments.empty()) line += L" " + m_arguments;
        return line;
    }

    PROCESS_INFORMATION Launch(const std::wstring& exe, std::wstring cmdLine,
                               const std::wstring& folder) const;
    void PrepareStart();
    void WaitForMainDialog();
    // Starts cmdLine (exe, when given, is the program's file) in folder, or
    // in the driver's own when folder is empty.
    void Start(const std::wstring& exe, std::wstring cmdLine, const std::wstring& folder);
    void StartShortcut(const std::wstring& path);
    void StartAgain();
    void PostKey(WPARAM vk);
    // The Tavik whose main dialog appears, started by another program; what
    // started it (for a failure message).
    void AttachToProgram(const std::string& starter);

    // The installer: msiexec with its user interface, and the page its steps act on.
    HWND InstallerPage(const std::wstring& title, const std::wstring& text) const;
    HWND InstallerControl(const std::wstring& text) const;
    void EndInstaller() {
        if (!m_hInstaller) return;
        if (WaitForSingleObject(m_hInstaller, 0) != WAIT_OBJECT_0) {
            TerminateProcess(m_hInstaller, 99);
            WaitForSingleObject(m_hInstaller, 5000);
        }
        CloseHandle(m_hInstaller);
        m_hInstaller = nullptr;
    }

    CDeviceListener m_listener;
    std::wstring m_folder, m_statePath, m_pdhLogPath, m_plantedLogPath;
    std::wstring m_programFolder;  // where Tavik.exe is started from; empty: m_folder
    std::wstring m_panelLibrary;   // the emulated panel named; empty: the current folder's
    PROCESS_INFORMATION m_pi{};
    HWND m_hDialog = nullptr;
    int m_nTrayIconsBefore = 0;
    HANDLE m_hInstaller = nullptr;  // msiexec, while installer steps run
    HWND m_hInstallerPage = nullptr;
    std::wstring m_arguments;    // added to the program's command line
    HWND m_hSettings = nullptr;  // the dialog the dialog- steps act on
    DWORD m_nSessionDpi = 0;     // the session's, while another is set; 0: none set
    int m_nDpi = 96;             // what programs started now see

    void SetDpi(DWORD nDpi);
    void RestoreDpi();
    HWND SettingsControl(const std::string& id) const;
};

// Where wine 8 looks for the dots an inch: the user's desktop settings, then
// the current configuration's fonts.
void CDriver::SetDpi(DWORD nDpi) {
    const wchar_t kKey[] = L"Control Panel\\Desktop";
    if (m_nSessionDpi == 0) {
        DWORD nOld = 0, cb = sizeof nOld;
        m_nSessionDpi = RegGetValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", RRF_RT_REG_DWORD,
                                     nullptr, &nOld, &cb) == ERROR_SUCCESS
                            ? nOld
                            : 96;
    }
    if (RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &nDpi, sizeof nDpi) !=
            ERROR_SUCCESS ||
        RegSetKeyValueW(HKEY_CURRENT_CONFIG, L"Software\\Fonts", L"LogPixels", REG_DWORD, &nDpi,
                        sizeof nDpi) != ERROR_SUCCESS)
        throw Failure{"cannot set the dots an inch"};
    m_nDpi = static_cast<int>(nDpi);
}

void CDriver::RestoreDpi() {
    if (m_nSessionDpi == 0) return;
    const DWORD nDpi = m_nSessionDpi;
    m_nSessionDpi = 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &nDpi,
                    sizeof nDpi);
    RegSetKeyValueW(HKEY_CURRENT_CONFIG, L"Software\\Fonts", L"LogPixels", REG_DWORD, &nDpi,
                    sizeof nDpi);
}

HWND CDriver::SettingsControl(const std::string& id) const {
    if (!m_hSettings || !IsWindow(m_hSettings)) throw Failure{"no settings dialog"};
    HWND hControl = GetDlgItem(m_hSettings, ToInt(id));
    if (!hControl) throw Failure{"the dialog has no control " + id};
    return hControl;
}

// A control's text, also of another process's control (GetWindowText gives
// such a control's text only if it has a caption).
std::wstring ControlText(HWND hControl) {
    wchar_t sz[1024] = L"";
    DWORD_PTR nResult = 0;
    if (!SendMessageTimeoutW(hControl, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(sz),
                             SMTO_ABORTIFHUNG, kWaitMs, &nResult))
        return std::wstring();
    return std::wstring(sz, std::min<size_t>(nResult, 1023));
}

// The items of a list box or a combo box.
std::vector<std::wstring> ItemsOf(HWND hControl) {
    const bool bCombo = ClassOf(hControl) == L"ComboBox";
    std::vector<std::wstring> items;
    const LRESULT n = SendMessageW(hControl, bCombo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        const LRESULT nLength = SendMessageW(hControl, bCombo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN,
                                             static_cast<WPARAM>(i), 0);
        std::wstring item(static_cast<size_t>(nLength < 0 ? 0 : nLength) + 1, L'\0');
        SendMessageW(hControl, bCombo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&item[0]));
        item.resize(static_cast<size_t>(nLength < 0 ? 0 : nLength));
        items.push_back(item);
    }
    return items;
}

// The static texts and buttons of a dialog whose text is wider than they are,
// in the dialog's font (face at nPoints, at nDpi dots an inch; its own handle
// is the other process's): what a user would see cut off.
std::vector<std::string> ClippedTexts(HWND hDlg, const std::wstring& face, int nPoints, int nDpi) {
    std::vector<std::string> clipped;
    HDC hdc = GetDC(nullptr);
    HFONT hFont = CreateFontW(-MulDiv(nPoints, nDpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                              DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
    HGDIOBJ hOld = SelectObject(hdc, hFont);
    for (HWND hChild = GetWindow(hDlg, GW_CHILD); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT)) {
        const std::wstring cls = ClassOf(hChild);
        if (cls != L"Static" && cls != L"Button") continue;
        const LONG style = GetWindowLongW(hChild, GWL_STYLE);
        if (cls == L"Static" && (style & SS_TYPEMASK) == SS_ICON) continue;
        std::wstring text = ControlText(hChild);
        text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
        if (text.empty()) continue;
        RECT rc;
        GetClientRect(hChild, &rc);
        SIZE size{};
        GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
        // A push button keeps a few pixels of frame each side; a group box's
        // title sits a little in from its left edge.
        const bool bGroup = cls == L"Button" && (style & BS_TYPEMASK) == BS_GROUPBOX;
        const bool bPush = cls == L"Button" && !bGroup;
        const int nRoom = rc.right - (bPush ? 6 : 0) - (bGroup ? 16 : 0);
        if (size.cx > nRoom)
            clipped.push_back(Narrow(text) + " (" + std::to_string(size.cx) + " > " +
                              std::to_string(nRoom) + " px)");
    }
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
    ReleaseDC(nullptr, hdc);
    // A check that measured nothing would pass any dialog.
    if (hOld == nullptr) clipped.push_back("(the font could not be had)");
    return clipped;
}

// cmdLine (exe, when given, is the program's file), started in folder, or in the
// driver's own when folder is empty.
PROCESS_INFORMATION CDriver::Launch(const std::wstring& exe, std::wstring cmdLine,
                                    const std::wstring& folder) const {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.empty() ? nullptr : exe.c_str(), &cmdLine[0], nullptr, nullptr, FALSE,
                        0, nullptr, folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        throw Failure{"cannot start " + Narrow(cmdLine) + " (error " +
                      std::to_string(GetLastError()) + ")"};
    }
    return pi;
}

void CDriver::PrepareStart() {
    if (Running()) throw Failure{"started twice"};
    EndProgram();
    m_hDialog = nullptr;
    DeleteFileW(m_statePath.c_str());
    DeleteFileW(m_pdhLogPath.c_str());
    SetEnvironmentVariableW(Widen(sim::kStateFileVariable).c_str(), m_statePath.c_str());
    SetEnvironmentVariableW(L"TAVIK_TEST_PDH_LOG", m_pdhLogPath.c_str());
    DeleteFileW(m_plantedLogPath.c_str());
    SetEnvironmentVariableW(L"TAVIK_TEST_PLANTED_LOG", m_plantedLogPath.c_str());
    m_nTrayIconsBefore = TrayIconCount();
}

void CDriver::WaitForMainDialog() {
    if (!WaitFor([&] { return FindMainDialog() != nullptr; })) throw Failure{"no main dialog"};
    m_hDialog = FindMainDialog();
}

// A second copy, started as the first was: it must find the first and end
// without a window of its own, visible or not, a box or a tray icon.
void CDriver::StartAgain() {
    RequireRunning();
    PROCESS_INFORMATION pi =
        Launch(ProgramFolder() + L"\\Tavik.exe", CommandLine(), ProgramFolder());
    bool bWindow = false;
    DWORD start = GetTickCount();
    while (WaitForSingleObject(pi.hProcess, kPollMs) == WAIT_TIMEOUT &&
           GetTickCount() - start < kWaitMs) {
        for (HWND hWnd : TopLevelWindows()) {
            if (ProcessOf(hWnd) == pi.dwProcessId && ClassOf(hWnd) == L"#32770") bWindow = true;
        }
    }
    DWORD code = STILL_ACTIVE;
    bool bEnded = WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
    GetExitCodeProcess(pi.hProcess, &code);
    if (!bEnded) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (!bEnded) throw Failure{"the second copy does not end"};
    if (bWindow) throw Failure{"the second copy made a dialog"};
    if (code != 0) throw Failure{"the second copy ended with " + std::to_string(code)};
}

void CDriver::Start(const std::wstring& exe, std::wstring cmdLine, const std::wstring& folder) {
    PrepareStart();
    m_pi = Launch(exe, cmdLine, folder);
    WaitForMainDialog();
}

void CDriver::StartShortcut(const std::wstring& path) {
    PrepareStart();
    if (AnyMainDialog()) throw Failure{"a Tavik runs already"};
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = L"open";
    sei.lpFile = path.c_str();
    sei.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&sei)) {
        throw Failure{"the shortcut " + Narrow(path) + " starts nothing (error " +
                      std::to_string(GetLastError()) + ")"};
    }
    // The shell starts a shortcut's target itself and need not say which
    // process it made: that is the one whose main dialog appears.
    if (sei.hProcess) CloseHandle(sei.hProcess);
    AttachToProgram("the shortcut " + Narrow(path));
}

void CDriver::AttachToProgram(const std::string& starter) {
    if (!WaitFor([&] { return AnyMainDialog() != nullptr; }, kWaitMs, false)) {
        throw Failure{starter + " starts no Tavik"};
    }
    m_pi.dwProcessId = ProcessOf(AnyMainDialog());
    m_pi.hProcess =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ,
                    FALSE, m_pi.dwProcessId);
    if (!m_pi.hProcess) throw Failure{"cannot open the process " + starter + " started"};
    WaitForMainDialog();
}

// A visible top-level window captioned title, of any process (the installer's
// pages may come from a process of its own), with a control that reads text.
HWND CDriver::InstallerPage(const std::wstring& title, const std::wstring& text) const {
    for (HWND hWnd : TopLevelWindows()) {
        if (!IsWindowVisible(hWnd) || TextOf(hWnd) != title) continue;
        for (HWND hChild : ChildWindows(hWnd))
            if (IsWindowVisible(hChild) && TextOf(hChild) == text) return hWnd;
    }
    return nullptr;
}

HWND CDriver::InstallerControl(const std::wstring& text) const {
    if (!m_hInstallerPage || !IsWindow(m_hInstallerPage)) throw Failure{"no installer page"};
    for (HWND hChild : ChildWindows(m_hInstallerPage))
        if (IsWindowVisible(hChild) && TextOf(hChild) == text) return hChild;
    throw Failure{"the installer's page has no control \"" + Narrow(text) + "\""};
}

void CDriver::PostKey(WPARAM vk) {
    HWND hDialog = Dialog();
    // The key goes where the keyboard would send it: the focused control.
    GUITHREADINFO gti{};
    gti.cbSize = sizeof gti;
    HWND hTarget = hDialog;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(hDialog, nullptr), &gti) && gti.hwndFocus &&
        (gti.hwndFocus == hDialog || IsChild(hDialog, gti.hwndFocus))) {
        hTarget = gti.hwndFocus;
    }
    UINT scan = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
    PostMessageW(hTarget, WM_KEYDOWN, vk, 1 | (static_cast<LPARAM>(scan) << 16));
    PostMessageW(hTarget, WM_KEYUP, vk,
                 1 | (static_cast<LPARAM>(scan) << 16) | (1LL << 30) | (1LL << 31));
}

void CDriver::Run(const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    auto need = [&](size_t n) {
        if (w.size() != n + 1) throw Failure{verb + " takes " + std::to_string(n) + " words"};
    };

    if (verb == "env") {
        need(2);
        SetEnvironmentVariableW(Widen(w[1]).c_str(), Widen(w[2]).c_str());
    } else if (verb == "env-avail-mb") {
        need(2);
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        if (!GlobalMemoryStatusEx(&status)) throw Failure{"no memory status"};
        long long nTotalMB = static_cast<long long>(status.ullTotalPhys / (1024 * 1024));
        SetEnvironmentVariableW(Widen(w[1]).c_str(),
                                std::to_wstring(nTotalMB - ToInt(w[2])).c_str());
    } else if (verb == "program-folder") {
        need(1);
        m_programFolder = m_folder + L"\\" + Widen(w[1]);
        if (!CreateDirectoryW(m_programFolder.c_str(), nullptr)) {
            throw Failure{"cannot make the folder " + w[1]};
        }
        if (!CopyFileW((m_folder + L"\\Tavik.exe").c_str(),
                       (m_programFolder + L"\\Tavik.exe").c_str(), FALSE)) {
            throw Failure{"cannot copy Tavik.exe"};
        }
    } else if (verb == "panel-library") {
        need(1);
        const std::wstring folder = m_folder + L"\\" + Widen(w[1]);
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            throw Failure{"cannot make the folder " + w[1]};
        }
        m_panelLibrary = folder + L"\\FTD2XX.dll";
        if (!CopyFileW((m_folder + L"\\FTD2XX.dll").c_str(), m_panelLibrary.c_str(), FALSE)) {
            throw Failure{"cannot copy FTD2XX.dll"};
        }
    } else if (verb == "panel-named") {
        need(1);
        m_panelLibrary = Widen(w[1]);
    } else if (verb == "plant") {
        need(1);
        const std::wstring to = ProgramFolder() + L"\\" + Widen(w[1]);
        if (!CopyFileW((m_folder + L"\\planted.dll").c_str(), to.c_str(), FALSE)) {
            throw Failure{"cannot plant " + w[1]};
        }
    } else if (verb == "start-again") {
        need(0);
        StartAgain();
    } else if (verb == "planted-log") {
        need(0);
        std::vector<std::string> loaded = Lines(m_plantedLogPath);
        if (!loaded.empty()) throw Failure{"the program loaded " + loaded[0]};
    } else if (verb == "control-text") {
        need(2);
        HWND hControl = GetDlgItem(Dialog(), ToInt(w[1]));
        if (!hControl) throw Failure{"the main dialog has no control " + w[1]};
        if (TextOf(hControl) != Widen(w[2])) {
            throw Failure{"control " + w[1] + " reads \"" + Narrow(TextOf(hControl)) + "\""};
        }
    } else if (verb == "system-menu") {
        need(0);
        PostMessageW(Dialog(), WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
    } else if (verb == "screenshot") {
        need(1);
        if (!SaveWindowImage(GetDesktopWindow(), Widen(w[1])))
            throw Failure{"cannot write " + w[1]};
    } else if (verb == "start") {
        need(0);
        Start(ProgramFolder() + L"\\Tavik.exe", CommandLine(), ProgramFolder());
    } else if (verb == "installer-start") {
        if (w.size() < 2) throw Failure{"installer-start needs an MSI"};
        EndInstaller();
        // The program it may start is started as the driver starts one, with
        // the driver's environment (handed down through msiexec).
        PrepareStart();
        wchar_t szMsi[MAX_PATH];
        if (!GetFullPathNameW(Expand(w[1]).c_str(), MAX_PATH, szMsi, nullptr))
            throw Failure{"no such MSI: " + w[1]};
        wchar_t szSystem[MAX_PATH];
        GetSystemDirectoryW(szSystem, MAX_PATH);
        std::wstring cmdLine = L"\"" + std::wstring(szSystem) + L"\\msiexec.exe\" /i \"" + szMsi +
                               L"\" /l*v \"" + m_folder + L"\\installer.log\"";
        for (size_t i = 2; i < w.size(); ++i) cmdLine += L" " + Widen(w[i]);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, &cmdLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &pi)) {
            throw Failure{"cannot start msiexec (error " + std::to_string(GetLastError()) + ")"};
        }
        CloseHandle(pi.hThread);
        m_hInstaller = pi.hProcess;
        m_hInstallerPage = nullptr;
    } else if (verb == "installer-page") {
        need(2);
        const std::wstring title = Widen(w[1]), text = Widen(w[2]);
        if (!WaitFor([&] { return InstallerPage(title, text) != nullptr; }, kWaitMs, false))
            throw Failure{"no installer page \"" + w[1] + "\" reading \"" + w[2] + "\""};
        m_hInstallerPage = InstallerPage(title, text);
    } else if (verb == "installer-box") {
        need(2);
        if (w[2] != "on" && w[2] != "off") throw Failure{"on or off"};
        // A click on the box may still be on its way.
        const HWND hBox = InstallerControl(Widen(w[1]));
        auto ticked = [&] { return SendMessageW(hBox, BM_GETCHECK, 0, 0) == BST_CHECKED; };
        if (!WaitFor([&] { return ticked() == (w[2] == "on"); }, kWaitMs, false)) {
            throw Failure{"the box \"" + w[1] + "\" is " + (ticked() ? "ticked" : "not ticked")};
        }
    } else if (verb == "installer-click") {
        need(1);
        PostMessageW(InstallerControl(Widen(w[1])), BM_CLICK, 0, 0);
    } else if (verb == "installer-ends") {
        need(1);
        if (!m_hInstaller) throw Failure{"no installer was started"};
        if (WaitForSingleObject(m_hInstaller, 3 * kWaitMs) != WAIT_OBJECT_0)
            throw Failure{"msiexec does not end"};
        DWORD dwCode = 0;
        GetExitCodeProcess(m_hInstaller, &dwCode);
        EndInstaller();
        if (dwCode != static_cast<DWORD>(ToInt(w[1])))
            throw Failure{"msiexec ended with " + std::to_string(dwCode)};
    } else if (verb == "started-by-installer") {
        need(0);
        if (Running()) throw Failure{"started twice"};
        AttachToProgram("the installer");
    } else if (verb == "no-program") {
        need(1);
        DWORD start = GetTickCount();
        while (GetTickCount() - start < static_cast<DWORD>(ToInt(w[1]))) {
            if (AnyMainDialog()) throw Failure{"a Tavik runs"};
            Sleep(kPollMs);
        }
    } else if (verb == "start-shortcut") {
        need(1);
        StartShortcut(Expand(w[1]));
    } else if (verb == "start-run-value") {
        need(1);
        std::wstring cmdLine;
        if (!RunValue(Widen(w[1]), cmdLine)) throw Failure{"the Run key holds no " + w[1]};
        Start(L"", cmdLine, L"");
    } else if (verb == "program-path") {
        need(1);
        RequireRunning();
        wchar_t sz[MAX_PATH];
        DWORD cch = MAX_PATH;
        if (!QueryFullProcessImageNameW(m_pi.hProcess, 0, sz, &cch)) {
            throw Failure{"the program's file is unknown"};
        }
        if (lstrcmpiW(sz, Expand(w[1]).c_str()) != 0) {
            throw Failure{"the program is " + Narrow(sz)};
        }
    } else if (verb == "file" || verb == "no-file") {
        need(1);
        const bool bThere = GetFileAttributesW(Expand(w[1]).c_str()) != INVALID_FILE_ATTRIBUTES;
        if (bThere != (verb == "file")) {
            throw Failure{Narrow(Expand(w[1])) + (bThere ? " is there" : " is not there")};
        }
    } else if (verb == "run-value") {
        need(2);
        std::wstring value;
        if (!RunValue(Widen(w[1]), value)) throw Failure{"the Run key holds no " + w[1]};
        if (value != L"\"" + Expand(w[2]) + L"\"") {
            throw Failure{"the Run key's " + w[1] + " is " + Narrow(value)};
        }
    } else if (verb == "no-run-value") {
        need(1);
        std::wstring value;
        if (RunValue(Widen(w[1]), value)) {
            throw Failure{"the Run key's " + w[1] + " is " + Narrow(value)};
        }
    } else if (verb == "installed") {
        if (w.size() < 2) throw Failure{"installed takes an upgrade code"};
        std::vector<std::string> want;
        for (size_t i = 2; i < w.size(); ++i) want.push_back(Narrow(Expand(w[i])));
        std::sort(want.begin(), want.end());
        std::vector<std::string> versions = InstalledProducts(Widen(w[1]), L"VersionString");
        if (versions != want) throw Failure{"installed: " + Joined(versions)};
    } else if (verb == "install-location") {
        need(2);
        std::vector<std::string> locations = InstalledProducts(Widen(w[1]), L"InstallLocation");
        if (locations != std::vector<std::string>{Narrow(Expand(w[2]))}) {
            throw Failure{"installed in: " + Joined(locations)};
        }
    } else if (verb == "settings-file") {
        need(1);
        std::string text;
        for (size_t i = 0; i < w[1].size(); ++i) {
            if (w[1].compare(i, 2, "\\n") == 0) {
                text += "\r\n";
                ++i;
            } else {
                text += w[1][i];
            }
        }
        FILE* pFile = _wfopen(SettingsPath().c_str(), L"wb");
        const bool bWritten =
            pFile && std::fwrite(text.data(), 1, text.size(), pFile) == text.size();
        if (pFile && std::fclose(pFile) != 0)
            throw Failure{"cannot write " + Narrow(SettingsPath())};
        if (!bWritten) throw Failure{"cannot write " + Narrow(SettingsPath())};
    } else if (verb == "msgbox") {
        need(1);
        if (!WaitFor([&] { return !MessageBoxes().empty(); })) throw Failure{"no message box"};
        std::vector<HWND> boxes = MessageBoxes();
        if (boxes.size() != 1) {
            throw Failure{std::to_string(boxes.size()) + " message boxes at once"};
        }
        std::wstring text = TextOf(GetDlgItem(boxes[0], kMessageBoxTextId));
        // The line ends first: an expanded folder may hold a "\n" of its own.
        std::string lines = w[1];
        for (size_t i; (i = lines.find("\\n")) != std::string::npos;) lines.replace(i, 2, "\n");
        const std::wstring want = Expand(lines);
        if (text != want) throw Failure{"the message box says \"" + Narrow(text) + "\""};
        PostMessageW(boxes[0], WM_COMMAND, IDOK, 0);
        HWND hBox = boxes[0];
        if (!WaitFor([&] { return !IsWindow(hBox) || !IsWindowVisible(hBox); })) {
            throw Failure{"the message box does not go away"};
        }
    } else if (verb == "no-msgbox") {
        need(1);
        if (!HoldsFor([&] { return MessageBoxes().empty(); }, static_cast<DWORD>(ToInt(w[1])))) {
            throw Failure{"a message box: \"" +
                          Narrow(TextOf(GetDlgItem(MessageBoxes()[0], kMessageBoxTextId))) + "\""};
        }
    } else if (verb == "hidden" || verb == "visible") {
        need(0);
        bool bWantVisible = verb == "visible";
        if (!WaitFor([&] { return (IsWindowVisible(Dialog()) != FALSE) == bWantVisible; })) {
            throw Failure{"the main dialog is not " + verb};
        }
    } else if (verb == "iconic" || verb == "restored") {
        need(0);
        bool bWantIconic = verb == "iconic";
        if (!WaitFor([&] {
                HWND hDialog = Dialog();
                return IsWindowVisible(hDialog) && (IsIconic(hDialog) != FALSE) == bWantIconic;
            })) {
            throw Failure{"the main dialog is not " + verb};
        }
    } else if (verb == "stays-hidden") {
        need(1);
        if (!HoldsFor([&] { return !IsWindowVisible(Dialog()); },
                      static_cast<DWORD>(ToInt(w[1])))) {
            throw Failure{"the main dialog became visible"};
        }
    } else if (verb == "tray") {
        need(1);
        static const std::map<std::string, UINT> kMouse = {{"dblclick", WM_LBUTTONDBLCLK},
                                                           {"rdown", WM_RBUTTONDOWN},
                                                           {"lclick", WM_LBUTTONDOWN},
                                                           {"rup", WM_RBUTTONUP}};
        auto it = kMouse.find(w[1]);
        if (it == kMouse.end()) throw Failure{"no such mouse message: " + w[1]};
        PostMessageW(Dialog(), WM_TRAYNOTIFY, 0, static_cast<LPARAM>(it->second));
    } else if (verb == "key") {
        need(1);
        if (w[1] == "escape") {
            PostKey(VK_ESCAPE);
        } else if (w[1] == "enter") {
            PostKey(VK_RETURN);
        } else {
            throw Failure{"no such key: " + w[1]};
        }
    } else if (verb == "close-button") {
        need(0);
        HWND hButton = GetDlgItem(Dialog(), IDCANCEL);
        if (!hButton) throw Failure{"the dialog has no close button"};
        PostMessageW(hButton, BM_CLICK, 0, 0);
    } else if (verb == "close-box") {
        need(0);
        PostMessageW(Dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (verb == "command") {
        need(1);
        PostMessageW(Dialog(), WM_COMMAND, static_cast<WPARAM>(ToInt(w[1])), 0);
    } else if (verb == "exits") {
        need(0);
        if (!m_pi.hProcess) throw Failure{"the program was not started"};
        if (WaitForSingleObject(m_pi.hProcess, kWaitMs) != WAIT_OBJECT_0) {
            throw Failure{"the program does not end"};
        }
    } else if (verb == "tray-icon") {
        need(1);
        int nWant = m_nTrayIconsBefore + (w[1] == "present" ? 1 : 0);
        if (w[1] != "present" && w[1] != "absent") throw Failure{"present or absent"};
        if (!WaitFor([&] { return TrayIconCount() == nWant; }, kWaitMs, false)) {
            throw Failure{"tray icons: " + std::to_string(TrayIconCount()) + ", expected " +
                          std::to_string(nWant)};
        }
    } else if (verb == "lcdproc-connect") {
        need(1);
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw Failure{"no Winsock"};
        CloseClient();
        m_clientInput.clear();
        m_client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(ToInt(w[1])));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool bConnected = false;
        const DWORD dwStart = GetTickCount();
        while (!bConnected && GetTickCount() - dwStart < kWaitMs) {
            bConnected =
                connect(m_client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            if (!bConnected) Sleep(100);
        }
        if (!bConnected) throw Failure{"no LCDproc server on 127.0.0.1:" + w[1]};
    } else if (verb == "lcdproc-send") {
        need(1);
        const std::string line = w[1] + "\n";
        if (m_client == INVALID_SOCKET || send(m_client, line.data(), static_cast<int>(line.size()),
                                               0) != static_cast<int>(line.size()))
            throw Failure{"the client cannot send \"" + w[1] + "\""};
    } else if (verb == "lcdproc-reply") {
        need(1);
        std::string line, seen;
        while (ReadClientLine(line)) {
            if (line == w[1]) return;
            seen += line + "|";
        }
        throw Failure{"the server did not send \"" + w[1] + "\" (it sent: " + seen + ")"};
    } else if (verb == "lcdproc-close") {
        need(0);
        CloseClient();
    } else if (verb == "panel") {
        need(2);
        if (!WaitFor([&] { return PanelHas(w[1], w[2]); }, kWaitMs, false)) {
            throw Failure{"the panel's " + w[1] + " is not \"" + w[2] + "\""};
        }
    } else if (verb == "panel-starts") {
        need(2);
        if (!WaitFor([&] { return PanelState()[w[1]].compare(0, w[2].size(), w[2]) == 0; }, kWaitMs,
                     false)) {
            throw Failure{"the panel's " + w[1] + " does not start with \"" + w[2] + "\""};
        }
    } else if (verb == "panel-matches") {
        need(2);
        const std::regex pattern(w[2]);
        if (!WaitFor([&] { return std::regex_match(PanelState()[w[1]], pattern); }, kWaitMs,
                     false)) {
            throw Failure{"the panel's " + w[1] + " does not match \"" + w[2] + "\""};
        }
    } else if (verb == "panel-within") {
        need(3);
        if (!WaitFor([&] { return PanelHas(w[2], w[3]); }, static_cast<DWORD>(ToInt(w[1])))) {
            throw Failure{"the panel's " + w[2] + " is not \"" + w[3] + "\" within " + w[1] +
                          " ms"};
        }
    } else if (verb == "panel-stays") {
        need(3);
        if (!HoldsFor([&] { return PanelHas(w[2], w[3]); }, static_cast<DWORD>(ToInt(w[1])))) {
            throw Failure{"the panel's " + w[2] + " is not \"" + w[3] + "\" throughout"};
        }
    } else if (verb == "no-panel-state") {
        need(0);
        if (GetFileAttributesW(m_statePath.c_str()) != INVALID_FILE_ATTRIBUTES) {
            throw Failure{"the emulated panel was opened"};
        }
    } else if (verb == "panel-key") {
        need(1);
        int nLine = ToInt(w[1]);
        HWND hPanel = PanelWindow();
        if (!hPanel) throw Failure{"no emulated panel window"};
        SendMessageW(hPanel, sim::WM_PANEL_KEY, static_cast<WPARAM>(nLine), 1);
        Sleep(kKeyHoldMs);
        SendMessageW(hPanel, sim::WM_PANEL_KEY, static_cast<WPARAM>(nLine), 0);
    } else if (verb == "menu-key") {
        need(1);
        static const std::map<std::string, WPARAM> kKeys = {
            {"down", VK_DOWN}, {"enter", VK_RETURN}, {"escape", VK_ESCAPE}};
        auto it = kKeys.find(w[1]);
        if (it == kKeys.end()) throw Failure{"no such key: " + w[1]};
        if (!WaitFor([&] { return PopupMenu() != nullptr; })) throw Failure{"no popup menu"};
        // The menu's own loop reads the keyboard of the program's thread.
        HWND hMenu = PopupMenu();
        PostMessageW(hMenu, WM_KEYDOWN, it->second, 1);
        PostMessageW(hMenu, WM_KEYUP, it->second, 1 | (1LL << 30) | (1LL << 31));
    } else if (verb == "no-menu") {
        need(0);
        if (!WaitFor([&] { return PopupMenu() == nullptr; }, kWaitMs, false)) {
            throw Failure{"a popup menu stays open"};
        }
    } else if (verb == "syscommand") {
        need(1);
        PostMessageW(Dialog(), WM_SYSCOMMAND, static_cast<WPARAM>(ToInt(w[1])), 0);
    } else if (verb == "window") {
        need(1);
        std::wstring caption = Widen(w[1]);
        if (!WaitFor([&] { return DialogWithCaption(caption) != nullptr; })) {
            throw Failure{"no window \"" + w[1] + "\""};
        }
        HWND hWnd = DialogWithCaption(caption);
        PostMessageW(hWnd, WM_COMMAND, IDOK, 0);
        if (!WaitFor([&] { return !IsWindow(hWnd) || !IsWindowVisible(hWnd); })) {
            throw Failure{"the window \"" + w[1] + "\" does not go away"};
        }
    } else if (verb == "forget-tray-icon") {
        need(0);
        // The shell knows an icon by its window and id, whoever asks.
        NOTIFYICONDATAW nid{};
        nid.cbSize = NOTIFYICONDATAW_V1_SIZE;
        nid.hWnd = Dialog();
        nid.uID = 0;
        if (!Shell_NotifyIconW(NIM_DELETE, &nid)) throw Failure{"the shell has no such icon"};
    } else if (verb == "taskbar-created") {
        need(0);
        UINT msg = RegisterWindowMessageW(L"TaskbarCreated");
        PostMessageW(Dialog(), msg, 0, 0);
    } else if (verb == "panel-keyboard") {
        need(1);
        int nLine = ToInt(w[1]);
        HWND hPanel = PanelWindow();
        if (!hPanel) throw Failure{"no emulated panel window"};
        WPARAM vk = static_cast<WPARAM>('1' + nLine);
        PostMessageW(hPanel, WM_KEYDOWN, vk, 1);
        Sleep(kKeyHoldMs);
        PostMessageW(hPanel, WM_KEYUP, vk, 1 | (1LL << 30) | (1LL << 31));
    } else if (verb == "panel-click") {
        need(1);
        HWND hPanel = PanelWindow();
        if (!hPanel) throw Failure{"no emulated panel window"};
        RECT rc = sim::layout::PanelKeyRect(ToInt(w[1]));
        LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        PostMessageW(hPanel, WM_LBUTTONDOWN, MK_LBUTTON, at);
        Sleep(kKeyHoldMs);
        PostMessageW(hPanel, WM_LBUTTONUP, 0, at);
    } else if (verb == "cable") {
        need(1);
        if (w[1] != "in" && w[1] != "out") throw Failure{"in or out"};
        bool bIn = w[1] == "in";
        // The panel's window answers at once: it never waits for the program.
        if (SendMessageW(RequirePanelWindow(), sim::WM_PANEL_CABLE, bIn ? 1 : 0, 0) != 1) {
            throw Failure{"the cable was " + w[1] + " already"};
        }
        WaitForCable(bIn);
    } else if (verb == "cable-click") {
        need(0);
        HWND hPanel = RequirePanelWindow();
        bool bWasIn = PanelHas("plugged", "1");
        RECT rc = sim::layout::CableButtonRect();
        LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        PostMessageW(hPanel, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(hPanel, WM_LBUTTONUP, 0, at);
        WaitForCable(!bWasIn);
    } else if (verb == "panel-grows") {
        need(4);
        unsigned long long nBefore = PanelNumber(w[2]);
        unsigned long long nMin = static_cast<unsigned long long>(ToInt(w[3]));
        unsigned long long nMax = static_cast<unsigned long long>(ToInt(w[4]));
        unsigned long long nGrown = 0;
        if (!HoldsFor(
                [&] {
                    nGrown = PanelNumber(w[2]) - nBefore;
                    return nGrown <= nMax;
                },
                static_cast<DWORD>(ToInt(w[1]))) ||
            nGrown < nMin) {
            throw Failure{"the panel's " + w[2] + " grew by " + std::to_string(nGrown) +
                          " within " + w[1] + " ms"};
        }
    } else if (verb == "since-cable") {
        need(1);
        unsigned long long qwCableUs = PanelNumber("cableus");
        unsigned long long qwChangedUs = PanelNumber("changedus");
        if (qwCableUs == 0 || qwChangedUs < qwCableUs) {
            throw Failure{"the panel has not changed since the cable moved"};
        }
        double dMs = static_cast<double>(qwChangedUs - qwCableUs) / 1000.0;
        std::printf("     the panel's latest change came %.1f ms after the cable moved\n", dMs);
        if (dMs > ToInt(w[1])) throw Failure{"later than " + w[1] + " ms"};
    } else if (verb == "devices-changed") {
        need(1);
        const int nWant = ToInt(w[1]);
        if (!WaitFor([&] { return m_listener.Heard() >= nWant; }, kWaitMs, false) ||
            !HoldsFor([&] { return m_listener.Heard() == nWant; }, 300)) {
            throw Failure{"the driver's window heard " + std::to_string(m_listener.Heard()) +
                          " device changes"};
        }
    } else if (verb == "resume") {
        need(0);
        // Windows sends it to every top-level window, and waits for none that hangs.
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(Dialog(), WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0,
                                 SMTO_ABORTIFHUNG, kWaitMs, &result)) {
            throw Failure{"the main dialog does not answer WM_POWERBROADCAST"};
        }
    } else if (verb == "pdh-log") {
        std::vector<std::string> want(w.begin() + 1, w.end());
        if (PdhLog() != want) throw Failure{"the PDH log differs"};
    } else if (verb == "pdh-log-holds") {
        const std::vector<std::string> log = PdhLog();
        for (size_t i = 1; i < w.size(); ++i)
            if (std::find(log.begin(), log.end(), w[i]) == log.end())
                throw Failure{"the PDH log has no \"" + w[i] + "\""};
    } else if (verb == "common-controls") {
        need(1);
        RequireRunning();
        // The program may still be loading its libraries when this step comes.
        std::wstring path;
        for (DWORD dwWaited = 0; dwWaited < kWaitMs; dwWaited += kPollMs) {
            path = CommonControlsPath(m_pi.hProcess);
            if (!path.empty()) break;
            Sleep(kPollMs);
        }
        if (CommonControlsAssemblyMajor(path) != ToInt(w[1])) {
            throw Failure{"the program's comctl32.dll: " + (path.empty() ? "none" : Narrow(path))};
        }
    } else if (verb == "snapshot") {
        need(1);
        HWND hPanel = PanelWindow();
        if (!hPanel) throw Failure{"no emulated panel window"};
        if (!SaveWindowImage(hPanel, Widen(w[1]))) throw Failure{"cannot write " + w[1]};
    } else if (verb == "arguments") {
        need(1);
        m_arguments = Widen(w[1]);
    } else if (verb == "dpi") {
        need(1);
        SetDpi(static_cast<DWORD>(ToInt(w[1])));
    } else if (verb == "settings-dialog") {
        need(1);
        const std::wstring caption = Widen(w[1]);
        if (!WaitFor([&] { return DialogWithCaption(caption) != nullptr; }))
            throw Failure{"no window \"" + w[1] + "\""};
        m_hSettings = DialogWithCaption(caption);
    } else if (verb == "dialog-select") {
        need(2);
        HWND hList = SettingsControl(w[1]);
        const std::wstring item = Widen(w[2]);
        const LRESULT n = SendMessageW(hList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(item.c_str()));
        if (n == LB_ERR) throw Failure{"list " + w[1] + " holds no " + w[2]};
        SendMessageW(hList, LB_SETCURSEL, static_cast<WPARAM>(n), 0);
    } else if (verb == "dialog-set") {
        need(2);
        HWND hControl = SettingsControl(w[1]);
        const std::wstring text = Widen(w[2]);
        if (ClassOf(hControl) == L"ComboBox" &&
            (GetWindowLongW(hControl, GWL_STYLE) & 3) == CBS_DROPDOWNLIST) {
            const LRESULT n = SendMessageW(hControl, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.c_str()));
            if (n == CB_ERR) throw Failure{"list " + w[1] + " holds no " + w[2]};
            SendMessageW(hControl, CB_SETCURSEL, static_cast<WPARAM>(n), 0);
        } else {
            SendMessageW(hControl, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    } else if (verb == "dialog-click") {
        need(1);
        HWND hButton = SettingsControl(w[1]);
        PostMessageW(m_hSettings, WM_COMMAND, MAKEWPARAM(ToInt(w[1]), BN_CLICKED),
                     reinterpret_cast<LPARAM>(hButton));
        // Done once the dialog has seen it.
        SendMessageW(m_hSettings, WM_NULL, 0, 0);
    } else if (verb == "dialog-reads") {
        need(2);
        const std::wstring text = ControlText(SettingsControl(w[1]));
        if (text != Widen(w[2]))
            throw Failure{"control " + w[1] + " reads \"" + Narrow(text) + "\""};
    } else if (verb == "dialog-items") {
        if (w.size() < 2) throw Failure{"dialog-items takes a control"};
        std::vector<std::string> items;
        for (const std::wstring& item : ItemsOf(SettingsControl(w[1])))
            items.push_back(Narrow(item));
        const std::vector<std::string> want(w.begin() + 2, w.end());
        if (items != want) throw Failure{"control " + w[1] + " holds: " + Joined(items)};
    } else if (verb == "dialog-shot") {
        need(3);
        if (!m_hSettings || !IsWindow(m_hSettings)) throw Failure{"no settings dialog"};
        // Once it has painted.
        SendMessageW(m_hSettings, WM_NULL, 0, 0);
        Sleep(500);
        if (!SaveWindowImage(m_hSettings, Widen(w[1]))) throw Failure{"cannot write " + w[1]};
        const std::vector<std::string> clipped =
            ClippedTexts(m_hSettings, Widen(w[2]), ToInt(w[3]), m_nDpi);
        if (!clipped.empty()) throw Failure{"texts cut off: " + Joined(clipped)};
    } else if (verb == "dialog-gone") {
        need(0);
        HWND hDlg = m_hSettings;
        if (!WaitFor([&] { return !IsWindow(hDlg) || !IsWindowVisible(hDlg); }))
            throw Failure{"the dialog does not go away"};
        m_hSettings = nullptr;
    } else if (verb == "settings-file-reads") {
        need(1);
        std::string want;
        for (size_t i = 0; i < w[1].size(); ++i) {
            if (w[1].compare(i, 2, "\\n") == 0) {
                want += "\n";
                ++i;
            } else {
                want += w[1][i];
            }
        }
        std::string text;
        if (FILE* pFile = _wfopen(SettingsPath().c_str(), L"rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pFile)) > 0) text.append(buffer, n);
            std::fclose(pFile);
        }
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        if (text != want) throw Failure{"tavik.ini holds:\n" + text};
    } else if (verb == "sleep") {
        need(1);
        Sleep(static_cast<DWORD>(ToInt(w[1])));
    } else {
        throw Failure{"unknown step: " + verb};
    }
}

std::string CDriver::Situation() {
    std::string s;
    if (m_pi.hProcess) {
        s += Running() ? "  program: running\n" : "  program: ended\n";
        HWND hDialog = FindMainDialog();
        s += std::string("  main dialog: ") +
             (hDialog ? (IsWindowVisible(hDialog) ? "visible" : "hidden") : "none") + "\n";
        for (HWND hBox : MessageBoxes()) {
            s += "  message box: \"" + Narrow(TextOf(GetDlgItem(hBox, kMessageBoxTextId))) + "\"\n";
        }
    }
    s += "  tray icons: " + std::to_string(TrayIconCount()) + "\n";
    std::map<std::string, std::string> state = PanelState();
    if (state.empty()) s += "  panel: no state\n";
    for (const auto& kv : state) s += "  panel " + kv.first + "=\"" + kv.second + "\"\n";
    for (const std::string& line : PdhLog()) s += "  pdh: " + line + "\n";
    return s;
}

int WarmUp() {
    // Any window makes wine start its desktop process.
    HWND hWnd =
        CreateWindowW(L"STATIC", L"warm-up", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (hWnd) DestroyWindow(hWnd);
    return hWnd ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 2 && std::wstring(argv[1]) == L"warm-up") return WarmUp();
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavik-driver SCENARIO | warm-up\n");
        return 2;
    }
    std::ifstream in(Narrow(argv[1]));
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", Narrow(argv[1]).c_str());
        return 2;
    }

    CDriver driver;
    std::string line;
    int nLine = 0;
    while (std::getline(in, line)) {
        ++nLine;
        std::vector<std::string> words;
        try {
            words = SplitWords(line);
            if (words.empty() || words[0][0] == '#') continue;
            std::printf("%3d: %s\n", nLine, line.c_str());
            driver.Run(words);
        } catch (const Failure& f) {
            std::printf("FAILED at line %d: %s\n%s", nLine, f.what.c_str(),
                        driver.Situation().c_str());
            driver.EndProgram();
            return 1;
        }
    }
    std::printf("PASSED\n");
    return 0;
}
