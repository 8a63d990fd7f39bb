// Finds FTD2XX.dll at run time, so that a machine without the vendor's library
// still starts the program and sees "the device can't open" instead of a loader
// error. Only the program's own folder and the system folder are searched: never
// the current directory or PATH, where anyone could leave a library of that name.
#include <string>

#include "d2xx/D2xx.h"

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

std::string FolderOf(const std::string& path) {
    std::string::size_type slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

HMODULE LoadFromFolder(const std::string& folder) {
    if (folder.empty()) return nullptr;
    std::string path = folder + "\\FTD2XX.dll";
    // The full path keeps the search to that folder; the altered search path lets
    // the library find its own dependencies beside it.
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename T>
bool Resolve(HMODULE hModule, const char* pszName, T& pfn) {
    pfn = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
    return pfn != nullptr;
}

// Loads the library on first use; a library missing any of the calls counts as absent.
bool EnsureLoaded() {
    if (g_lib.hModule) return true;

    char szPath[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    HMODULE hModule = nullptr;
    if (n > 0 && n < MAX_PATH) hModule = LoadFromFolder(FolderOf(std::string(szPath, n)));
    if (!hModule) {
        UINT m = GetSystemDirectoryA(szPath, MAX_PATH);
        if (m > 0 && m < MAX_PATH) hModule = LoadFromFolder(std::string(szPath, m));
    }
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
