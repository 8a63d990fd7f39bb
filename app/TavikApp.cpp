#include "app/TavikApp.h"

#include "afx/InstanceClaim.h"
#include "app/Messages.h"
#include "app/SettingsDlg.h"
#include "settings/SettingsFile.h"

BEGIN_MESSAGE_MAP(CTavikApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
ON_COMMAND(ID_SETTINGS_RELOAD, OnReloadSettings)
ON_COMMAND(ID_SETTINGS_CHANGED, OnSettingsChanged)
END_MESSAGE_MAP()

CTavikApp::CTavikApp() : CWinApp(NULL), m_bSettingsGiven(false) {}

void CTavikApp::UseSettings(const CSettingsLoad& load, const CSettingsSource& source) {
    m_lastRead = load;
    m_settings = load.settings;
    m_source = source;
    m_bSettingsGiven = true;
}

// The one application object.
CTavikApp theApp;

BOOL CTavikApp::InitInstance() {
    // One copy a user session: a second start leaves the panel to the first
    // and ends unseen, with no window, icon or box.
    CInstanceClaim claim(L"Tavik-6f1c2b9e-4d3a-4e57-a0c8-93b5d7e2f614");
    if (!claim.IsFirst()) {
        // Tavik.exe /settings: the running copy shows its settings dialog.
        if (SettingsAskedFor()) PassSettingsRequest();
        return FALSE;
    }

    AfxEnableControlContainer();
    Enable3dControls();

    // A file that is not there is the defaults, in silence; what was wrong
    // with one that is the dialog tells once it has started, the file named
    // once above its problems.
    std::string settingsMessage;
    if (!m_bSettingsGiven) {
        m_lastRead = LoadProgramSettings(m_source);
        m_settings = m_lastRead.settings;
        settingsMessage = SettingsProblemsText(tavik::DefaultSettingsPath(), m_lastRead.message);
    }

    CTavikDlg dlg(NULL, m_desktop, m_machine, m_settings, settingsMessage);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog is gone with this scope; nothing may reach it through the app.
    m_pMainWnd = NULL;

    // The dialog has ended: so does the program.
    return FALSE;
}

void CTavikApp::OnReloadSettings() { ReloadSettings(true); }

void CTavikApp::OnSettingsChanged() { ReloadSettings(false); }

void CTavikApp::ReloadSettings(bool bAsked) {
    CSettingsLoad load = LoadProgramSettings(m_source, true);
    if (!bAsked && load.settings == m_lastRead.settings && load.message == m_lastRead.message)
        return;
    m_lastRead = load;
    if (!load.message.empty()) {
        if (m_tellSettings)
            m_tellSettings(load.message);
        else
            m_desktop.showMessage(load.message.c_str(), MB_OK);
        return;
    }
    if (load.settings == m_settings) return;
    m_settings = load.settings;
    // The commands come through the main dialog, which runs while they can.
    if (CTavikDlg* pDlg = static_cast<CTavikDlg*>(m_pMainWnd)) pDlg->ApplySettings(m_settings);
}
