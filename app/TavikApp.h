// CTavikApp: the application object. It runs the main dialog modally and ends
// when the dialog ends.
#pragma once

#include "afx/AfxWin.h"
#include "app/TavikDlg.h"

class CTavikApp : public CWinApp {
public:
    CTavikApp();

    BOOL InitInstance() override;

    // Where the main dialog shows itself: the system's desktop, unless a test
    // that runs the application gives it another before it runs.
    CTavikDlg::CDesktop m_desktop;
    // The machine its counters read: its own, unless such a test gives another.
    tavik::CMachine m_machine;

    DECLARE_MESSAGE_MAP()
};

extern CTavikApp theApp;
