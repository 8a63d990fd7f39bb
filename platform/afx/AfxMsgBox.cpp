#include "afx/AfxMsgBox.h"

#include <cstdio>
#include <vector>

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
    (void)nType;  // a line on stderr has no buttons
    std::fprintf(stderr, "tavik: %s\n", lpszText);
    return IDOK;
#endif
}
