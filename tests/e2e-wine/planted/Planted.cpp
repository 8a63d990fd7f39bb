// A library that someone has left beside a downloaded Tavik.exe under the name
// of one the program loads (pdh.dll, winmm.dll, FTD2XX.dll). It does nothing
// but tell that it was loaded: it appends its own path, one line, to the file
// TAVIK_TEST_PLANTED_LOG names. The program must never load it.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID /*pReserved*/) {
    if (dwReason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t szLog[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"TAVIK_TEST_PLANTED_LOG", szLog, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return TRUE;
    wchar_t szSelf[MAX_PATH];
    DWORD nSelf = GetModuleFileNameW(hInstance, szSelf, MAX_PATH);
    std::wstring line = std::wstring(szSelf, nSelf < MAX_PATH ? nSelf : 0) + L"\r\n";
    HANDLE hFile = CreateFileW(szLog, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return TRUE;
    int nBytes = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(nBytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &utf8[0], nBytes,
                        nullptr, nullptr);
    DWORD nWritten = 0;
    WriteFile(hFile, utf8.data(), static_cast<DWORD>(utf8.size()), &nWritten, nullptr);
    CloseHandle(hFile);
    return TRUE;
}
