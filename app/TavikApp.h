// CTavikApp: the application object. It runs the main dialog modally and ends
// when the dialog ends.
#pragma once

#include "afx/AfxWin.h"
#include "status/Settings.h"

class CTavikApp : public CWinApp {
public:
    CTavikApp();

    // The settings to run with, read by the caller (Linux's mains, which have
    // told of what was wrong with them already). Without this call the
    // program reads the file in its usual place at start.
    void UseSettings(const CSettings& settings);

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()

private:
    bool m_bSettingsGiven;
    CSettings m_settings;
};

extern CTavikApp theApp;
