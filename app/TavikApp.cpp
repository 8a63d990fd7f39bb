#include "app/TavikApp.h"

#include "app/TavikDlg.h"

BEGIN_MESSAGE_MAP(CTavikApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CTavikApp::CTavikApp() : CWinApp(NULL) {}

// The one application object.
CTavikApp theApp;

BOOL CTavikApp::InitInstance() {
    AfxEnableControlContainer();
    Enable3dControls();

    CTavikDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog is gone with this scope; nothing may reach it through the app.
    m_pMainWnd = NULL;

    // The dialog has ended: so does the program.
    return FALSE;
}
