// Finds FTD2XX.dll at run time, so that a machine without the vendor's library
// still starts the program and sees "the device can't open" instead of a loader
// error. Only the program's own folder and the system folder are searched: never
// the current directory or PATH, where anyone could leave a library of that name.
#include <string>
#include <vector>

#include "d2xx/D2xx.h"

// Older SDKs lack the loader's search flags; the values are fixed.
#ifndef LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#endif
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

typedef FT_STATUS(WINAPI* PFN_Open)(int, FT_HANDLE*);
typedef FT_STATUS(WINAPI* PFN_Close)(FT_HANDLE);
typedef FT_STATUS(WINAPI* PFN_Write)(FT_HANDLE, LPVOID, DWORD, LPDWORD);
typedef FT_STATUS(WINAPI* PFN_SetBaudRate)(FT_HANDLE, ULONG);
typedef FT_STATUS(WINAPI* PFN_ResetDevice)(FT_HANDLE);
typedef FT_STATUS(WINAPI* PFN_Purge)(FT_HANDLE, ULONG);
typedef FT_STATUS(WINAPI* PFN_SetBitMode)(FT_HANDLE, UCHAR, UCHAR);
typedef FT_STATUS(WINAPI* PFN_GetBitMode)(FT_HANDLE, PUCHAR);

struct D2xxLibrary {
    HMODULE hModule = nullptr;
    PFN_Open pOpen = nullptr;
    PFN_Close pClose = nullptr;
    PFN_Write pWrite = nullptr;
    PFN_SetBaudRate pSetBaudRate = nullptr;
    PFN_ResetDevice pResetDevice = nullptr;
    PFN_Purge pPurge = nullptr;
    PFN_SetBitMode pSetBitMode = nullptr;
    PFN_GetBitMode pGetBitMode = nullptr;
};

D2xxLibrary g_lib;

// Paths are wide throughout: a folder whose name the ANSI code page cannot
// spell would otherwise come back with question marks and never be found.
std::wstring FolderOf(const std::wstring& path) {
    std::wstring::size_type slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The folder of Tavik.exe, however long its path; empty when it cannot be had.
std::wstring ProgramFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::wstring();
        if (n < buffer.size()) return FolderOf(std::wstring(buffer.data(), n));
        if (buffer.size() >= 32768) return std::wstring();  // the longest path Windows has
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring SystemFolder() {
    wchar_t szPath[MAX_PATH];
    UINT n = GetSystemDirectoryW(szPath, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(szPath, n) : std::wstring();
}

HMODULE LoadFromFolder(const std::wstring& folder) {
    if (folder.empty()) return nullptr;
    std::wstring path = folder + L"\\FTD2XX.dll";
    // The full path keeps the search for the library to that folder; the
    // libraries it needs in turn are looked for beside it and in the system
    // folder only.
    HMODULE hModule = LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Windows 7 without its 2011 loader update knows no such flags; there the
    // altered search path, which starts beside the library, is the nearest.
    if (hModule == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        hModule = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return hModule;
}

template <typename T>
bool Resolve(HMODULE hModule, const char* pszName, T& pfn) {
    pfn = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
    return pfn != nullptr;
}

// Loads the library on first use; a library missing any of the calls counts as absent.
bool EnsureLoaded() {
    if (g_lib.hModule) return true;

    HMODULE hModule = LoadFromFolder(ProgramFolder());
    if (!hModule) hModule = LoadFromFolder(SystemFolder());
    if (!hModule) return false;

    D2xxLibrary lib;
    lib.hModule = hModule;
    bool ok = Resolve(hModule, "FT_Open", lib.pOpen) && Resolve(hModule, "FT_Close", lib.pClose) &&
              Resolve(hModule, "FT_Write", lib.pWrite) &&
              Resolve(hModule, "FT_SetBaudRate", lib.pSetBaudRate) &&
              Resolve(hModule, "FT_ResetDevice", lib.pResetDevice) &&
              Resolve(hModule, "FT_Purge", lib.pPurge) &&
              Resolve(hModule, "FT_SetBitMode", lib.pSetBitMode) &&
              Resolve(hModule, "FT_GetBitMode", lib.pGetBitMode);
    if (!ok) {
        FreeLibrary(hModule);
        return false;
    }
    g_lib = lib;
    return true;
}

}  // namespace

extern "C" {

FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    if (!EnsureLoaded()) return FT_DEVICE_NOT_FOUND;
    return g_lib.pOpen(deviceNumber, pHandle);
}

FT_STATUS WINAPI FT_Close(FT_HANDLE ftHandle) {
    return g_lib.pClose ? g_lib.pClose(ftHandle) : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite,
                          LPDWORD lpBytesWritten) {
    return g_lib.pWrite ? g_lib.pWrite(ftHandle, lpBuffer, dwBytesToWrite, lpBytesWritten)
                        : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI FT_SetBaudRate(FT_HANDLE ftHandle, ULONG BaudRate) {
    return g_lib.pSetBaudRate ? g_lib.pSetBaudRate(ftHandle, BaudRate) : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI FT_ResetDevice(FT_HANDLE ftHandle) {
    return g_lib.pResetDevice ? g_lib.pResetDevice(ftHandle) : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI FT_Purge(FT_HANDLE ftHandle, ULONG Mask) {
    return g_lib.pPurge ? g_lib.pPurge(ftHandle, Mask) : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucEnable) {
    return g_lib.pSetBitMode ? g_lib.pSetBitMode(ftHandle, ucMask, ucEnable) : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI FT_GetBitMode(FT_HANDLE ftHandle, PUCHAR pucMode) {
    return g_lib.pGetBitMode ? g_lib.pGetBitMode(ftHandle, pucMode) : FT_INVALID_HANDLE;
}

}  // extern "C"
