// AfxMessageBox: on Windows a real message box; on Linux the text goes to stderr.
#pragma once

#include <functional>

#include "win32/Win32.h"

#ifndef _WIN32
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ICONERROR 0x00000010u
#define MB_ICONEXCLAMATION 0x00000030u
#define IDOK 1
#define IDCANCEL 2
#endif

int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

namespace tavik {

// A seam for tests: every message box goes to the hook instead of the screen
// or stderr, and the hook's result is the box's result. An empty function puts
// the normal boxes back.
using MessageBoxHook = std::function<int(LPCSTR lpszText, UINT nType)>;
void SetMessageBoxHook(MessageBoxHook hook);
const MessageBoxHook& GetMessageBoxHook();

}  // namespace tavik
