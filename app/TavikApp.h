// CTavikApp: the application object. It runs the main dialog modally and ends
// when the dialog ends.
#pragma once

#include "afx/AfxWin.h"
#include "app/TavikDlg.h"
#include "status/Settings.h"

class CTavikApp : public CWinApp {
public:
    CTavikApp();

    // The settings to run with, read by the caller (Linux's mains, which have
    // told of what was wrong with them already). Without this call the
    // program reads the file in its usual place at start.
    void UseSettings(const CSettings& settings);

    BOOL InitInstance() override;

    // Where the main dialog shows itself: the system's desktop, unless a test
    // that runs the application gives it another before it runs.
    CTavikDlg::CDesktop m_desktop;
    // The machine its counters read: its own, unless such a test gives another.
    tavik::CMachine m_machine;

    DECLARE_MESSAGE_MAP()

private:
    bool m_bSettingsGiven;
    CSettings m_settings;
};

extern CTavikApp theApp;
