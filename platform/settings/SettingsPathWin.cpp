#include <shlobj.h>

#include <string>

#include "settings/SettingsFile.h"
#include "win32/Win32.h"

namespace tavik {

// The program reads its settings through the ANSI calls. A folder whose name
// the ANSI code page cannot spell is reached by its short (8.3) name, which
// is always plain ASCII where the volume keeps short names.
std::string DefaultSettingsPath() {
    wchar_t szFolder[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szFolder)))
        return "";
    std::wstring path = szFolder;
    wchar_t szShort[MAX_PATH];
    const DWORD nShort = GetShortPathNameW(szFolder, szShort, MAX_PATH);
    if (nShort > 0 && nShort < MAX_PATH) path = szShort;
    path += L"\\tavik.ini";

    BOOL bLossy = FALSE;
    const int nBytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, nullptr,
                                           0, nullptr, &bLossy);
    if (nBytes <= 0 || bLossy) return "";
    std::string ansi(static_cast<size_t>(nBytes), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, &ansi[0], nBytes, nullptr,
                        nullptr);
    ansi.resize(static_cast<size_t>(nBytes - 1));
    return ansi;
}

}  // namespace tavik
