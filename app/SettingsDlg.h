// The settings dialog: the pages and their order, each bar's full scale, the
// panel's size and wiring, the chip and the server's address, written into
// the settings file where it gives them (its comments and other lines kept),
// and the program told to read the file again. Windows only: the Linux
// programs have no windows, and their settings are the file's: there the
// three calls at the end do nothing.
#pragma once

#include <string>
#include <vector>

#include "afx/AfxWin.h"
#include "app/resource.h"

class CSettingsDlg : public CDialog {
public:
    // The file at path (the user's tavik.ini).
    CSettingsDlg(CWnd* pParent, const std::string& path);

    enum { IDD = IDD_SETTINGS };

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPageAdd();
    afx_msg void OnPageRemove();
    afx_msg void OnPageUp();
    afx_msg void OnPageDown();

    DECLARE_MESSAGE_MAP()

private:
    struct Field {
        int nId;
        const char* pszSection;
        const char* pszKey;
        std::string shown;  // what the dialog showed at first: unchanged, it is not written
    };
    void FillPages();
    std::vector<std::string> ShownPages() const;
    std::string DeviceGiven() const;
    // A warning box: the string nIdText, then detail.
    void Tell(UINT nIdText, const std::string& detail);

    std::string m_path;
    std::string m_text;  // the file as it was read
    std::vector<std::string> m_pages;
    std::vector<Field> m_fields;
    std::vector<std::string> m_deviceLines;  // the combo's chips, as listed
    std::vector<std::string> m_deviceTexts;  // and the DEVICE text that names each
};

// The tray menu's Settings... item: the dialog over pOwner, and the program
// reads what it wrote.
void EditSettings(CWnd* pOwner);

// Tavik.exe /settings: the settings dialog is asked for.
bool SettingsAskedFor();
// A second start given /settings hands the request to the running program.
void PassSettingsRequest();
