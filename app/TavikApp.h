// CTavikApp: the application object. It reads the settings, runs the main
// dialog modally and ends when the dialog ends; while it runs, it reads the
// settings again when asked to or when their file may have changed, and hands
// the dialog those that read without a fault.
#pragma once

#include <functional>
#include <string>

#include "afx/AfxWin.h"
#include "app/TavikDlg.h"
#include "status/Settings.h"

class CTavikApp : public CWinApp {
public:
    CTavikApp();

    // The settings to run with, read by the caller from source (Linux's mains,
    // which have told of what was wrong with them already); they are read
    // from there again later. Without this call the program reads the file in
    // its usual place at start.
    void UseSettings(const CSettingsLoad& load, const CSettingsSource& source);
    // The settings in force.
    const CSettings& Settings() const { return m_settings; }

    BOOL InitInstance() override;

    // Where the main dialog shows itself: the system's desktop, unless a test
    // that runs the application gives it another before it runs.
    CTavikDlg::CDesktop m_desktop;
    // The machine its counters read: its own, unless such a test gives another.
    tavik::CMachine m_machine;
    // How what is wrong with settings read again is told: in the desktop's
    // message box, unless the Linux mains tell it on stderr, as at start.
    std::function<void(const std::string& message)> m_tellSettings;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnReloadSettings();
    afx_msg void OnSettingsChanged();
    // Reads the settings again; unless bAsked, only a reading that differs
    // from the last one (in what it sets or in what it says) counts, since a
    // folder's news may concern another file.
    void ReloadSettings(bool bAsked);

private:
    bool m_bSettingsGiven;
    CSettingsSource m_source;
    CSettings m_settings;      // in force
    CSettingsLoad m_lastRead;  // the last reading, used or not
};

extern CTavikApp theApp;
