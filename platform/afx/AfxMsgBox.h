// AfxMessageBox: on Windows a real message box; on Linux the text goes to stderr.
#pragma once

#include <functional>

#include "win32/Win32.h"

#ifndef _WIN32
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ICONERROR 0x00000010u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONMASK 0x000000F0u
#define IDOK 1
#define IDCANCEL 2
#endif

int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

namespace tavik {

// Shows a message box and gives its result: what the objects that show boxes
// are built with, the system's box unless a test hands them its own.
using ShowMessageFn = std::function<int(LPCSTR lpszText, UINT nType)>;
inline int SystemMessageBox(LPCSTR lpszText, UINT nType) { return AfxMessageBox(lpszText, nType); }

}  // namespace tavik
