// The Linux programs have no windows: no settings dialog is asked for or shown,
// and their settings are the file's, read again on SIGHUP.
#include "app/SettingsDlg.h"

void EditSettings(CWnd* /*pOwner*/) {}

bool SettingsAskedFor() { return false; }

void PassSettingsRequest() {}
