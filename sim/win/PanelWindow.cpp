#include "sim/win/PanelWindow.h"

#include <dbt.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "sim/win/DotFont.h"
#include "sim/win/PanelHost.h"
#include "sim/win/PanelLayout.h"
#include "sim/win/PanelWindowProtocol.h"

namespace sim {

namespace {

using namespace layout;

const COLORREF kBezel = RGB(44, 48, 52);
const COLORREF kGlass = RGB(156, 198, 64);
const COLORREF kDotOff = RGB(142, 184, 56);
const COLORREF kDotOn = RGB(24, 40, 28);
// With the backlight out the dots still read, on duller glass.
const COLORREF kGlassUnlit = RGB(112, 128, 72);
const COLORREF kDotOffUnlit = RGB(104, 120, 66);
// Without power the backlight is out and no dot can be seen.
const COLORREF kGlassUnpowered = RGB(92, 104, 76);
const COLORREF kStrip = RGB(62, 66, 70);
const COLORREF kStripText = RGB(200, 204, 208);

struct WindowState {
    HMODULE hModule = nullptr;
    HANDLE hReady = nullptr;
    int nMouseKey = -1;          // the key the mouse holds down, or -1
    bool bCablePressed = false;  // the mouse holds the cable switch down
    bool keyboardHeld[4] = {false, false, false, false};
    // The size of the module drawn, which places the keys and the cable switch.
    int nColumns = 16;
    int nRows = 2;
};

WindowState g_window;

int KeyAt(int x, int y) {
    POINT pt = {x, y};
    for (int line = 0; line < 4; ++line) {
        RECT rc = PanelKeyRect(line, g_window.nColumns, g_window.nRows);
        if (PtInRect(&rc, pt)) return line;
    }
    return -1;
}

bool OnCableButton(int x, int y) {
    POINT pt = {x, y};
    RECT rc = CableButtonRect(g_window.nColumns, g_window.nRows);
    return PtInRect(&rc, pt) != FALSE;
}

void FillBox(HDC hdc, int left, int top, int width, int height, COLORREF colour) {
    RECT rc = {left, top, left + width, top + height};
    SetBkColor(hdc, colour);
    ExtTextOutA(hdc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

// The eight rows of dots a cell shows for a character code: a custom glyph of
// the row's controller for codes 0-15 (code & 7, as the controller maps them),
// our font for the rest.
std::array<BYTE, 8> CellRows(const PanelSnapshot& snap, int nController, BYTE nCode) {
    if (nCode <= 0x0F) return snap.glyphs[static_cast<size_t>(nController)][nCode & 7];
    return DotFontRows(nCode);
}

void DrawPanel(HDC hdc, const PanelSnapshot& snap) {
    const int nColumns = snap.nColumns;
    const int nRows = snap.nRows;
    const bool bLit = snap.bPlugged && snap.bBacklightOn;
    const COLORREF glass = !snap.bPlugged ? kGlassUnpowered : bLit ? kGlass : kGlassUnlit;
    const COLORREF dotOff = !snap.bPlugged ? kGlassUnpowered : bLit ? kDotOff : kDotOffUnlit;
    FillBox(hdc, 0, 0, ClientWidth(nColumns), ClientHeight(nRows), kBezel);
    FillBox(hdc, GlassLeft(nColumns), kMargin, GlassWidth(nColumns), GlassHeight(nRows), glass);
    for (int row = 0; row < nRows; ++row) {
        const std::vector<BYTE>& codes = snap.rows[static_cast<size_t>(row)];
        for (int col = 0; col < nColumns && col < static_cast<int>(codes.size()); ++col) {
            const POINT at = CellOrigin(col, row, nColumns);
            std::array<BYTE, 8> rows = CellRows(snap, snap.rowControllers[static_cast<size_t>(row)],
                                                codes[static_cast<size_t>(col)]);
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 5; ++x) {
                    bool bDot = (rows[static_cast<size_t>(y)] >> (4 - x)) & 1;
                    COLORREF colour = !snap.bPlugged ? kGlassUnpowered : bDot ? kDotOn : dotOff;
                    FillBox(hdc, at.x + x * kDotPitch, at.y + y * kDotPitch, kDot, kDot, colour);
                }
            }
        }
    }

    SetBkMode(hdc, TRANSPARENT);
    SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    for (int line = 0; line < 4; ++line) {
        RECT rc = PanelKeyRect(line, nColumns, nRows);
        bool bHeld = snap.keysHeld[static_cast<size_t>(line)];
        DrawFrameControl(hdc, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (bHeld ? DFCS_PUSHED : 0));
        if (bHeld) OffsetRect(&rc, 1, 1);
        // Named as the keyboard keys that press them, here and in tavik-sim.
        std::string label = std::to_string(line + 1);
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        DrawTextA(hdc, label.c_str(), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

    FillBox(hdc, 0, StripTop(nRows), ClientWidth(nColumns), kStripHeight, kStrip);
    RECT rcCable = CableButtonRect(nColumns, nRows);
    RECT rcText = {kMargin, rcCable.top, rcCable.left - kMargin, rcCable.bottom};
    SetTextColor(hdc, kStripText);
    DrawTextA(hdc, snap.bPlugged ? "USB cable in" : "USB cable out: no power", -1, &rcText,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    DrawFrameControl(hdc, &rcCable, DFC_BUTTON,
                     DFCS_BUTTONPUSH | (g_window.bCablePressed ? DFCS_PUSHED : 0));
    if (g_window.bCablePressed) OffsetRect(&rcCable, 1, 1);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    DrawTextA(hdc, snap.bPlugged ? "Pull the cable out" : "Plug the cable in", -1, &rcCable,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// The window's size for the module's: its client area just holds the panel.
void FitToModule(HWND hWnd, int nColumns, int nRows) {
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hWnd, GWL_STYLE));
    RECT rc = {0, 0, ClientWidth(nColumns), ClientHeight(nRows)};
    AdjustWindowRect(&rc, style, FALSE);
    SetWindowPos(hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Paint(HWND hWnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    PanelSnapshot snap = CPanelHost::Instance().Snapshot();
    const int nWidth = ClientWidth(snap.nColumns);
    const int nHeight = ClientHeight(snap.nRows);
    // Drawn off screen first, so the dots do not flicker at every refresh.
    HDC hMem = CreateCompatibleDC(hdc);
    HBITMAP hBitmap = CreateCompatibleBitmap(hdc, nWidth, nHeight);
    HGDIOBJ hOld = SelectObject(hMem, hBitmap);
    DrawPanel(hMem, snap);
    BitBlt(hdc, 0, 0, nWidth, nHeight, hMem, 0, 0, SRCCOPY);
    SelectObject(hMem, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hMem);
    EndPaint(hWnd, &ps);
}

// The title says the panel's state, and what of tavik.ini's [panel] section
// could not be plugged in; a change of module resizes the window.
void Retitle(HWND hWnd) {
    PanelSnapshot snap = CPanelHost::Instance().Snapshot();
    if (snap.nColumns != g_window.nColumns || snap.nRows != g_window.nRows) {
        g_window.nColumns = snap.nColumns;
        g_window.nRows = snap.nRows;
        FitToModule(hWnd, snap.nColumns, snap.nRows);
    }
    std::string title = "Tavik emulated panel " + std::to_string(snap.nColumns) + "x" +
                        std::to_string(snap.nRows) + " - ";
    if (!snap.bPlugged) {
        title += "unplugged";
    } else if (!snap.bOpen) {
        title += "closed";
    } else {
        title += snap.nBitMode == 1 ? "open, bit-bang" : "open";
    }
    if (!snap.settingsNote.empty()) {
        std::string note = snap.settingsNote;
        for (char& c : note) {
            if (c == '\n') c = ';';
        }
        title += " (tavik.ini: " + note + ")";
    }
    SetWindowTextA(hWnd, title.c_str());
}

// The interface of the emulated chip, as Windows names a USB device's: its ids
// in the name, which is how a program tells an FTDI chip's news from others'.
// One record for its arrival and one for its removal, in static storage: a
// window may read it after the sender has stopped waiting.
struct InterfaceNews {
    DEV_BROADCAST_DEVICEINTERFACE_A header;
    char rest[96];
};
InterfaceNews g_arrival, g_removal;

InterfaceNews& NewsRecord(bool bIn) {
    InterfaceNews& news = bIn ? g_arrival : g_removal;
    static const char kName[] =
        "\\\\?\\USB#VID_0403&PID_6001#TAVIKEMU#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    static_assert(sizeof kName <= sizeof news.header.dbcc_name + sizeof news.rest, "room");
    news.header.dbcc_size =
        static_cast<DWORD>(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + sizeof kName);
    news.header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    memcpy(news.header.dbcc_name, kName, sizeof kName);
    return news;
}

// The interface's news, sent (a record cannot be posted) from a thread of its
// own, so that no program slow to answer holds up this window.
DWORD WINAPI SendInterfaceNews(LPVOID pIn) {
    const bool bIn = pIn != nullptr;
    SendMessageTimeoutA(
        HWND_BROADCAST, WM_DEVICECHANGE, bIn ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
        reinterpret_cast<LPARAM>(&NewsRecord(bIn)), SMTO_ABORTIFHUNG, 2000, nullptr);
    return 0;
}

// Moves the cable and, as Windows does when a device comes or goes, tells every
// top-level window: that devices changed (notified, not sent: a busy or hung
// program must not hold up this window, and the program's own thread may be
// waiting in a D2XX call), and which interface came or went.
bool MoveCable(bool bIn) {
    if (!CPanelHost::Instance().SetPlugged(bIn)) return false;
    SendNotifyMessageA(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    HANDLE hThread = CreateThread(nullptr, 0, SendInterfaceNews,
                                  bIn ? reinterpret_cast<LPVOID>(1) : nullptr, 0, nullptr);
    if (hThread) CloseHandle(hThread);
    return true;
}

void ReleaseCableButton(HWND hWnd) {
    if (!g_window.bCablePressed) return;
    g_window.bCablePressed = false;
    InvalidateRect(hWnd, nullptr, FALSE);
}

void ReleaseMouseKey() {
    if (g_window.nMouseKey < 0) return;
    int line = g_window.nMouseKey;
    g_window.nMouseKey = -1;
    CPanelHost::Instance().SetKey(line, false);
}

LRESULT CALLBACK PanelWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT:
            Paint(hWnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PANEL_CHANGED:
            Retitle(hWnd);
            InvalidateRect(hWnd, nullptr, FALSE);
            return 0;
        case WM_PANEL_KEY:
            if (wParam < 4) CPanelHost::Instance().SetKey(static_cast<int>(wParam), lParam != 0);
            return 0;
        case WM_PANEL_CABLE:
            return MoveCable(wParam != 0) ? 1 : 0;
        case WM_LBUTTONDOWN: {
            int x = static_cast<short>(LOWORD(lParam));
            int y = static_cast<short>(HIWORD(lParam));
            int line = KeyAt(x, y);
            if (line >= 0) {
                ReleaseMouseKey();
                g_window.nMouseKey = line;
                SetCapture(hWnd);
                CPanelHost::Instance().SetKey(line, true);
            } else if (OnCableButton(x, y)) {
                // Like any push button: it acts when let go over it.
                g_window.bCablePressed = true;
                SetCapture(hWnd);
                InvalidateRect(hWnd, nullptr, FALSE);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            bool bCableClicked =
                g_window.bCablePressed && OnCableButton(static_cast<short>(LOWORD(lParam)),
                                                        static_cast<short>(HIWORD(lParam)));
            ReleaseMouseKey();
            ReleaseCableButton(hWnd);
            if (GetCapture() == hWnd) ReleaseCapture();
            if (bCableClicked) MoveCable(!CPanelHost::Instance().Snapshot().bPlugged);
            return 0;
        }
        case WM_CAPTURECHANGED:
            ReleaseMouseKey();
            ReleaseCableButton(hWnd);
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
            if (wParam >= '1' && wParam <= '4') {
                int line = static_cast<int>(wParam - '1');
                bool bDown = msg == WM_KEYDOWN;
                if (g_window.keyboardHeld[line] != bDown) {
                    g_window.keyboardHeld[line] = bDown;
                    CPanelHost::Instance().SetKey(line, bDown);
                }
                return 0;
            }
            break;
        case WM_KILLFOCUS:
            for (int line = 0; line < 4; ++line) {
                if (g_window.keyboardHeld[line]) {
                    g_window.keyboardHeld[line] = false;
                    CPanelHost::Instance().SetKey(line, false);
                }
            }
            break;
        case WM_CLOSE:
            // The panel stays plugged in as long as the program runs; closing
            // its window only puts it out of the way.
            ShowWindow(hWnd, SW_MINIMIZE);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

DWORD WINAPI WindowThread(LPVOID) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = PanelWndProc;
    wc.hInstance = g_window.hModule;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kPanelWindowClass;
    RegisterClassA(&wc);

    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    {
        const PanelSnapshot snap = CPanelHost::Instance().Snapshot();
        g_window.nColumns = snap.nColumns;
        g_window.nRows = snap.nRows;
    }
    RECT rc = {0, 0, ClientWidth(g_window.nColumns), ClientHeight(g_window.nRows)};
    AdjustWindowRect(&rc, style, FALSE);
    HWND hWnd = CreateWindowA(kPanelWindowClass, "Tavik emulated panel", style, CW_USEDEFAULT,
                              CW_USEDEFAULT, rc.right - rc.left, rc.bottom - rc.top, nullptr,
                              nullptr, g_window.hModule, nullptr);
    if (hWnd) {
        CPanelHost::Instance().SetWindow(hWnd);
        Retitle(hWnd);
        // Shown without taking the focus from the program that opened the panel.
        ShowWindow(hWnd, SW_SHOWNOACTIVATE);
    }
    SetEvent(g_window.hReady);
    if (!hWnd) return 1;

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

bool StartWindow(HMODULE hModule) {
    // The thread runs to the end of the process, so this library must stay loaded.
    HMODULE hPinned = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&WindowThread), &hPinned);
    g_window.hModule = hModule;
    g_window.hReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE hThread = CreateThread(nullptr, 0, WindowThread, nullptr, 0, nullptr);
    if (!hThread) return false;
    CloseHandle(hThread);
    // Waits until the window can be found, so that whoever opened the panel can
    // work its keys at once; the window's thread waits for nothing of ours.
    WaitForSingleObject(g_window.hReady, 5000);
    return true;
}

}  // namespace

void EnsurePanelWindow(HMODULE hModule) {
    // Not a function's static: with the win32 thread model the C++ runtime holds
    // one lock for all statics while it makes one, and the window's thread makes
    // statics of its own (the panel), so that it would wait for the timeout
    // below before it could show the window.
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    InitOnceExecuteOnce(
        &once,
        [](PINIT_ONCE, PVOID pModule, PVOID*) -> BOOL {
            StartWindow(static_cast<HMODULE>(pModule));
            return TRUE;
        },
        hModule, nullptr);
}

}  // namespace sim
