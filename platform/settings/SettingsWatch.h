// CSettingsWatch: the news, for the main window, that the program's settings
// file may have changed. On Windows the file's folder (that of
// DefaultSettingsPath) is watched with a change notification, and once its
// changes have been quiet for a moment (a save is often several writes) the
// window gets WM_COMMAND with the id it asked for; what changed may be
// another file of the folder, which the window tells by reading its own.
// A thread of the watch's waits on the notification, since the dialog's loop
// (DialogBox's) waits on nothing but messages; it only posts.
//
// On Linux nothing is watched: the user asks for the file to be read again
// with SIGHUP (see AfxLoop.h), as Unix programs are asked.
#pragma once

#include "afx/AfxWinTypes.h"
#include "win32/Win32.h"

namespace tavik {

class CSettingsWatch {
public:
    CSettingsWatch() = default;
    ~CSettingsWatch() { Stop(); }
    CSettingsWatch(const CSettingsWatch&) = delete;
    CSettingsWatch& operator=(const CSettingsWatch&) = delete;

#ifdef _WIN32
    // Watches from now on for hWnd, which gets WM_COMMAND nID; nothing when
    // there is no folder to watch.
    void Start(HWND hWnd, UINT nID);
    // Stops, with no message posted from here on.
    void Stop();

    // How long the folder must be quiet before the news goes out.
    static const DWORD kQuietMs = 200;

private:
    static DWORD WINAPI Run(LPVOID pParam);

    HWND m_hWnd = nullptr;
    UINT m_nID = 0;
    HANDLE m_hChange = INVALID_HANDLE_VALUE;
    HANDLE m_hStop = nullptr;
    HANDLE m_hThread = nullptr;
#else
    void Start(HWND, UINT) {}
    void Stop() {}
#endif
};

}  // namespace tavik
