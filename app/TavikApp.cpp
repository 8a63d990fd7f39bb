#include "app/TavikApp.h"

#include "afx/InstanceClaim.h"
#include "app/Messages.h"
#include "settings/SettingsFile.h"

BEGIN_MESSAGE_MAP(CTavikApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CTavikApp::CTavikApp() : CWinApp(NULL), m_bSettingsGiven(false) {}

void CTavikApp::UseSettings(const CSettings& settings) {
    m_settings = settings;
    m_bSettingsGiven = true;
}

// The one application object.
CTavikApp theApp;

BOOL CTavikApp::InitInstance() {
    // One copy a user session: a second start leaves the panel to the first
    // and ends unseen, with no window, icon or box.
    CInstanceClaim claim(L"Tavik-6f1c2b9e-4d3a-4e57-a0c8-93b5d7e2f614");
    if (!claim.IsFirst()) return FALSE;

    AfxEnableControlContainer();
    Enable3dControls();

    // A file that is not there is the defaults, in silence; what was wrong
    // with one that is the dialog tells once it has started, the file named
    // once above its problems.
    std::string settingsMessage;
    if (!m_bSettingsGiven) {
        m_settings = LoadProgramSettings(nullptr, settingsMessage);
        settingsMessage = SettingsProblemsText(tavik::DefaultSettingsPath(), settingsMessage);
    }

    CTavikDlg dlg(NULL, m_desktop, m_machine, m_settings, settingsMessage);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog is gone with this scope; nothing may reach it through the app.
    m_pMainWnd = NULL;

    // The dialog has ended: so does the program.
    return FALSE;
}
