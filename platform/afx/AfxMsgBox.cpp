#include "afx/AfxMsgBox.h"

#include <vector>

#ifndef _WIN32
#include "afx/Journal.h"
#endif

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT /*nIDHelp*/) {
#ifdef _WIN32
    // The text is in the ANSI code page, as the program's texts are: widened
    // with that code page, which is what MessageBoxA would do, it reads the
    // same, and the box itself is a wide window like the program's own. The
    // caption is the program's name, as MFC gives it; the owner is the active
    // window of this thread, if any.
    const int nLength = MultiByteToWideChar(CP_ACP, 0, lpszText, -1, nullptr, 0);
    std::vector<WCHAR> text(nLength > 0 ? static_cast<size_t>(nLength) : 1, L'\0');
    if (nLength > 0) MultiByteToWideChar(CP_ACP, 0, lpszText, -1, text.data(), nLength);
    return MessageBoxW(GetActiveWindow(), text.data(), L"Tavik", nType);
#else
    // A line on stderr has no buttons. The program's boxes tell what it cannot
    // do: errors, unless the box's icon says it is only a warning.
    const bool bWarning = (nType & MB_ICONMASK) == MB_ICONEXCLAMATION;
    tavik::WriteStderrLine(bWarning ? tavik::Severity::Warning : tavik::Severity::Error, "tavik",
                           lpszText);
    return IDOK;
#endif
}
