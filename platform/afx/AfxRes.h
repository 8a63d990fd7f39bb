// The framework's standard command identifiers, in MFC's numbering. Plain
// #defines only: the resource compiler reads this file too.
#pragma once

#define ID_APP_EXIT 0xE141  // 57665
#define ID_HELP 0xE146

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
