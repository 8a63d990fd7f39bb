#include "app/TavikDlg.h"

#include <utility>

#include "app/AboutDlg.h"
#include "app/MessageTexts.h"
#include "app/Messages.h"
#include "app/SettingsDlg.h"
#include "d2xx/D2xxDeviceList.h"

BEGIN_MESSAGE_MAP(CTavikDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_COMMAND(ID_SETTINGS_EDIT, OnEditSettings)
ON_REGISTERED_MESSAGE(s_uSettingsRequest, OnSettingsRequest)
ON_WM_WINDOWPOSCHANGING()
ON_MESSAGE(WM_TRAYNOTIFY, OnTrayNotify)
ON_REGISTERED_MESSAGE(s_uTaskbarCreated, OnTaskbarCreated)
ON_MESSAGE(WM_DEVICECHANGE, OnDeviceChange)
ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)
END_MESSAGE_MAP()

CTavikDlg::CTavikDlg(CWnd* pParent, CDesktop desktop, const tavik::CMachine& machine,
                     const CSettings& settings, const std::string& settingsMessage)
    : CDialog(CTavikDlg::IDD, pParent),
      m_desktop(std::move(desktop)),
      m_hIcon(NULL),
      m_lcd(settings.panel),
      m_bShowAllowed(FALSE),
      m_nid(),
      m_counters(m_desktop.showMessage, machine, CounterMessages()),
      m_figures(machine),
      m_settings(settings),
      m_settingsMessage(settingsMessage),
      m_pages(m_lcd, m_counters, m_figures, m_settings),
      m_display(m_lcd, m_pages, tavik::LogLine),
      m_recovery(m_lcd),
      m_bStarted(FALSE),
      m_bRunning(FALSE) {
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CTavikDlg::~CTavikDlg() = default;

const UINT CTavikDlg::s_uSettingsRequest = ::RegisterWindowMessageA(TAVIK_SETTINGS_REQUEST);

void CTavikDlg::OnEditSettings() { EditSettings(this); }

LRESULT CTavikDlg::OnSettingsRequest(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    EditSettings(this);
    return 0;
}

void CTavikDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BOOL CTavikDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    // The About item. Its text is Japanese: loaded and appended with the wide
    // calls, it reads right whatever the system's ANSI code page.
    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (pSysMenu != NULL) {
        CStringW strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, static_cast<LPCWSTR>(strAboutMenu));
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // No taskbar button: the tray icon is the program's only presence.
    ModifyStyleEx(WS_EX_APPWINDOW, 0);

    // Before the panel, so the icon (and with it the way out) is there even
    // when the panel or the counters fail.
    AddTrayIcon();
    m_settingsWatch.Start(m_hWnd, ID_SETTINGS_CHANGED);
    StartServer(false);

    tavik::UseDeviceSetting(m_settings.device);
    // Before the first try: a panel plugged in while it runs is news.
    m_deviceNews.Register(m_hWnd);
    if (m_recovery.TryOpen() != CPanelRecovery::kOpened) {
        m_desktop.showMessage(MessageText(IDS_DEVICE_CANT_OPEN, TAVIK_TEXT_DEVICE_CANT_OPEN),
                              MB_OK);
        // Said once; from here on the panel is waited for quietly. Unless it
        // was plugged in while the box was up: the box's loop has handed on
        // the notification, and the rest of the start-up has run.
        if (!m_bStarted) WaitForPanel();
        TellSettingsProblem();
        OpenSettingsIfAsked();
        return TRUE;
    }
    StartPages();
    TellSettingsProblem();
    OpenSettingsIfAsked();
    return TRUE;
}

// Tavik.exe /settings (the Start menu's shortcut): the settings dialog once
// the program has started.
void CTavikDlg::OpenSettingsIfAsked() {
    if (SettingsAskedFor()) ::PostMessageA(m_hWnd, WM_COMMAND, ID_SETTINGS_EDIT, 0);
}

// Last in the start-up, with the timers (or the wait for the panel) already
// running: the box's own loop serves them, so the panel is not kept waiting on
// it, and a program started without a bad file shows no more boxes than ever.
void CTavikDlg::TellSettingsProblem() {
    if (!m_settingsMessage.empty()) {
        const std::string message = m_settingsMessage;
        m_settingsMessage.clear();
        m_desktop.showMessage(message.c_str(), MB_OK);
    }
    if (!m_serverMessage.empty()) {
        const std::string message = m_serverMessage;
        m_serverMessage.clear();
        m_desktop.showMessage(message.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
}

void CTavikDlg::ApplySettings(const CSettings& settings) {
    const bool bNewPanel =
        settings.panel != m_settings.panel || settings.device != m_settings.device;
    const bool bNewServer = settings.serverListen != m_settings.serverListen;
    m_settings = settings;
    tavik::UseDeviceSetting(settings.device);
    // Drawn at once unless a client's screen has the panel: the pages get it
    // back afresh when that screen is left.
    m_pages.UseSettings(settings, m_bRunning && !bNewPanel && m_display.ShownScreen() == nullptr);
    // Another address, or none: the server there goes, its clients dropped,
    // and the one now asked for (if any) starts.
    if (bNewServer) {
        m_display.StopServer();
        StartServer(true);
    }
    if (!bNewPanel) return;
    m_lcd.Close();
    m_lcd.Reconfigure(settings.panel);
    // Without the counters nothing runs, and nothing is opened again.
    if (m_bStarted && !m_bRunning) return;
    // Opened again as after any loss: presses count from its reading of the keys.
    WaitForPanel();
}

// The LCDproc server, when the settings ask for one: its clients may connect
// while the panel is still away, their screens shown once it is there.
void CTavikDlg::StartServer(bool bTellNow) {
    if (m_settings.serverListen.empty()) return;
    tavik::ListenAddress address;
    std::string error;
    if (!tavik::ParseListenAddress(m_settings.serverListen, address, error) ||
        !m_display.StartServer(address, error)) {
        CString format = MessageText(IDS_SERVER_CANT_LISTEN, TAVIK_TEXT_SERVER_CANT_LISTEN);
        CString text;
        text.Format(format, error.c_str());
        m_serverMessage = static_cast<LPCSTR>(text);
        if (bTellNow) TellSettingsProblem();
    }
}

void CTavikDlg::OnDestroy() {
    CDialog::OnDestroy();
    m_settingsWatch.Stop();
    DeleteTrayIcon();
    m_deviceNews.Unregister();
    m_lcd.Close();
    KillTimer(TIMER_KEYS);
    KillTimer(TIMER_REFRESH);
    KillTimer(TIMER_PANEL);
    m_counters.CloseCounters();
}

void CTavikDlg::OnTimer(UINT nIDEvent) {
    switch (nIDEvent) {
        case TIMER_KEYS:
            m_display.PollKeys();
            CheckPanel();
            break;
        case TIMER_REFRESH:
            m_display.Refresh();
            CheckPanel();
            break;
        case TIMER_PANEL:
            ReconnectPanel();
            break;
        default:
            break;
    }
    CDialog::OnTimer(nIDEvent);
}

void CTavikDlg::OnWindowPosChanging(WINDOWPOS* lpwndpos) {
    CDialog::OnWindowPosChanging(lpwndpos);
    // Until the tray asks for it, every attempt to show the window is undone,
    // the one DoModal makes included.
    if (!m_bShowAllowed) lpwndpos->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
}

// Close, Escape and the close box only hide; the tray menu ends the program.
void CTavikDlg::OnCancel() { ShowWindow(SW_HIDE); }

void CTavikDlg::OnOK() { OnCancel(); }

void CTavikDlg::OnAppExit() { EndDialog(IDOK); }

void CTavikDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CTavikDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    // The icon, centred in the client area.
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CTavikDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }
