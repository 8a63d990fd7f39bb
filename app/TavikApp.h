// CTavikApp: the application object. It runs the main dialog modally and ends
// when the dialog ends.
#pragma once

#include "afx/AfxWin.h"

class CTavikApp : public CWinApp {
public:
    CTavikApp();

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CTavikApp theApp;
