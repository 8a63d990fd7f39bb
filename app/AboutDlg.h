// CAboutDlg: the About box, run from the main dialog's system menu.
#pragma once

#include "afx/AfxWin.h"
#include "app/resource.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();

    enum { IDD = IDD_ABOUTBOX };

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
