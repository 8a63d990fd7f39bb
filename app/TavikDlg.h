// CTavikDlg: the hidden main dialog. It owns the panel, the counters, the status
// pages and the tray icon, orders their start-up and shut-down, routes the
// pages' two timers to them, brings the panel back after it was lost (its
// retry timer, device and power notifications), and decides when the window
// may be seen.
#pragma once

#include <functional>
#include <string>

#include "afx/AfxMsgBox.h"
#include "afx/AfxWin.h"
#include "afx/DeviceWatch.h"
#include "app/resource.h"
#include "panel/LcdPanel.h"
#include "server/Display.h"
#include "settings/SettingsWatch.h"
#include "status/PanelRecovery.h"
#include "status/Settings.h"
#include "status/StatusPages.h"
#include "status/SystemCounters.h"
#include "status/SystemFigures.h"

// The tray icon's callback message.
#define WM_TRAYNOTIFY (WM_APP + 1)

// The dialog's timers: the redraw, the key poll, and the retry while the panel is away.
enum { TIMER_REFRESH = 1, TIMER_KEYS = 2, TIMER_PANEL = 3 };

class CTavikDlg : public CDialog {
public:
    // Where the dialog shows itself: its message boxes and its tray icon's
    // calls; the system's own unless the dialog is built with others.
    struct CDesktop {
        tavik::ShowMessageFn showMessage = tavik::SystemMessageBox;
        std::function<BOOL(DWORD dwMessage, PNOTIFYICONDATAA pData)> notifyIcon =
            [](DWORD dwMessage, PNOTIFYICONDATAA pData) {
                return Shell_NotifyIconA(dwMessage, pData);
            };
    };

    // The counters and figures read machine's; the pages are the settings',
    // and what was wrong with their file ("" when nothing) is told once the
    // start-up has run.
    CTavikDlg(CWnd* pParent, CDesktop desktop, const tavik::CMachine& machine = tavik::CMachine(),
              const CSettings& settings = CSettings(),
              const std::string& settingsMessage = std::string());
    ~CTavikDlg() override;

    enum { IDD = IDD_TAVIK_DIALOG };

    // Settings read again while it runs: the pages and their scales from now
    // on, drawn at once; a panel described otherwise is given back and opened
    // again as now described; the LCDproc server started, stopped (its
    // clients dropped) or moved to another address as [server] listen now says.
    void ApplySettings(const CSettings& settings);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // The tray icon (TrayIcon.cpp).
    void AddTrayIcon();
    void DeleteTrayIcon();

    // The panel's life (PanelLife.cpp): the start-up after the panel has
    // opened, and the wait for a panel that is away.
    void StartPages();
    BOOL StartCounters();
    void StartTimers();
    void CheckPanel();
    void WaitForPanel();
    void ReconnectPanel();
    // What went wrong in the start-up that the panel did not need: the
    // settings file's problems, a server that could not listen.
    void TellSettingsProblem();
    // The server the settings ask for, if any. One that cannot listen is told
    // of once: at once with bTellNow, else by TellSettingsProblem.
    void StartServer(bool bTellNow);

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT nIDEvent);
    afx_msg void OnAppExit();
    afx_msg void OnWindowPosChanging(WINDOWPOS* lpwndpos);
    afx_msg LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);
    afx_msg void OnEditSettings();
    void OpenSettingsIfAsked();
    afx_msg LRESULT OnSettingsRequest(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeviceChange(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);

    CDesktop m_desktop;
    HICON m_hIcon;
    CLcdPanel m_lcd;
    BOOL m_bShowAllowed;  // set by the first tray double-click, never cleared
    NOTIFYICONDATAA m_nid;
    CSystemCounters m_counters;
    CSystemFigures m_figures;
    CSettings m_settings;
    std::string m_settingsMessage;
    std::string m_serverMessage;  // the server could not listen, not yet told
    CStatusPages m_pages;
    tavik::CDisplay m_display;  // what the panel shows: the pages, the clients' screens
    CPanelRecovery m_recovery;
    tavik::CDeviceNotifications m_deviceNews;  // the news of FTDI chips, for the panel's sake
    tavik::CSettingsWatch m_settingsWatch;     // Windows: news of the settings file's folder
    BOOL m_bStarted;  // the counters were tried: the start-up after the panel has run
    BOOL m_bRunning;  // they opened: the pages run on the timers

    // The shell broadcasts this when it (re)starts, its tray then empty.
    static const UINT s_uTaskbarCreated;
    static const UINT s_uSettingsRequest;

    DECLARE_MESSAGE_MAP()
};
