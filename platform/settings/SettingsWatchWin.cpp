#include <string>

#include "settings/SettingsFile.h"
#include "settings/SettingsWatch.h"

namespace tavik {

void CSettingsWatch::Start(HWND hWnd, UINT nID) {
    Stop();
    const std::string path = DefaultSettingsPath();
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return;
    const std::string folder = path.substr(0, slash);
    // The file written, or put in place under its name (a save through a
    // temporary file), or made or removed.
    m_hChange = FindFirstChangeNotificationA(
        folder.c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
    if (m_hChange == INVALID_HANDLE_VALUE) return;
    m_hWnd = hWnd;
    m_nID = nID;
    m_hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (m_hStop) m_hThread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    if (!m_hThread) Stop();
}

void CSettingsWatch::Stop() {
    if (m_hThread) {
        SetEvent(m_hStop);
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    if (m_hStop) {
        CloseHandle(m_hStop);
        m_hStop = nullptr;
    }
    if (m_hChange != INVALID_HANDLE_VALUE) {
        FindCloseChangeNotification(m_hChange);
        m_hChange = INVALID_HANDLE_VALUE;
    }
}

DWORD WINAPI CSettingsWatch::Run(LPVOID pParam) {
    const CSettingsWatch& watch = *static_cast<const CSettingsWatch*>(pParam);
    const HANDLE handles[2] = {watch.m_hStop, watch.m_hChange};
    const DWORD kChanged = WAIT_OBJECT_0 + 1;
    for (;;) {
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != kChanged) return 0;
        DWORD dwWait;
        do {
            if (!FindNextChangeNotification(watch.m_hChange)) return 0;
            dwWait = WaitForMultipleObjects(2, handles, FALSE, kQuietMs);
        } while (dwWait == kChanged);
        if (dwWait != WAIT_TIMEOUT) return 0;
        PostMessageA(watch.m_hWnd, WM_COMMAND, MAKEWPARAM(watch.m_nID, 0), 0);
    }
}

}  // namespace tavik
