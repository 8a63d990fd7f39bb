// Finds FTD2XX.dll at run time, so that a machine without the vendor's library
// still starts the program and sees "the device can't open" instead of a loader
// error. The library is the one FTDI's driver puts in the system folder, and
// only there is it looked for: never beside the program (a download folder,
// often), in the current folder or on PATH, where anyone could leave a library
// of that name. Another library, such as the emulated panel, is used only when
// the command line names it by its full path:
//
//     Tavik.exe --ftd2xx C:\Tavik\emulated-panel\FTD2XX.dll
#include <string>
#include <vector>

#include "d2xx/D2xx.h"
#include "d2xx/D2xxDeviceList.h"
// clang-format off
#include <shellapi.h>  // needs windows.h first
// clang-format on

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
typedef FT_STATUS(WINAPI* PFN_CreateDeviceInfoList)(LPDWORD);
typedef FT_STATUS(WINAPI* PFN_GetDeviceInfoDetail)(DWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD,
                                                   LPVOID, LPVOID, FT_HANDLE*);
typedef FT_STATUS(WINAPI* PFN_OpenEx)(PVOID, DWORD, FT_HANDLE*);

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
    // Optional: without them a chip is opened by its number only.
    PFN_CreateDeviceInfoList pCreateDeviceInfoList = nullptr;
    PFN_GetDeviceInfoDetail pGetDeviceInfoDetail = nullptr;
    PFN_OpenEx pOpenEx = nullptr;
};

D2xxLibrary g_lib;
// The settings' [panel] device; "" for the first chip.
std::string g_device;

const wchar_t kLibrarySwitch[] = L"--ftd2xx";

// A path that names its drive (C:\..., C:/...) or its server (\\server\...):
// one that no search and no current folder can change the meaning of.
bool IsFullPath(const std::wstring& path) {
    auto isSlash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 3 && path[1] == L':' && isSlash(path[2])) {
        const wchar_t drive = path[0];
        return (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
    }
    return path.size() >= 3 && isSlash(path[0]) && isSlash(path[1]);
}

// What the command line names after --ftd2xx; empty when it names nothing.
// Wide, as Windows keeps it: a folder whose name the ANSI code page cannot
// spell would otherwise come back with question marks and never be found.
std::wstring LibraryOnCommandLine() {
    int nArgs = 0;
    LPWSTR* ppArgs = CommandLineToArgvW(GetCommandLineW(), &nArgs);
    if (ppArgs == nullptr) return std::wstring();
    std::wstring path;
    for (int i = 1; i + 1 < nArgs; ++i) {
        if (lstrcmpiW(ppArgs[i], kLibrarySwitch) == 0) path = ppArgs[i + 1];
    }
    LocalFree(ppArgs);
    return path;
}

HMODULE LoadNamedLibrary(const std::wstring& path) {
    // Only a full path keeps the search to that one file. The libraries it
    // needs in turn are looked for beside it and in the system folder.
    if (!IsFullPath(path)) return nullptr;
    HMODULE hModule = LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Windows 7 without its 2011 loader update knows no such flags; there the
    // altered search path, which starts beside the library, is the nearest.
    if (hModule == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        hModule = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return hModule;
}

HMODULE LoadSystemLibrary() {
    HMODULE hModule = LoadLibraryExW(L"FTD2XX.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (hModule != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) return hModule;
    // Without the loader update, by its full path in the system folder.
    wchar_t szFolder[MAX_PATH];
    UINT n = GetSystemDirectoryW(szFolder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    return LoadNamedLibrary(std::wstring(szFolder, n) + L"\\FTD2XX.dll");
}

template <typename T>
bool Resolve(HMODULE hModule, const char* pszName, T& pfn) {
    pfn = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
    return pfn != nullptr;
}

// Loads the library on first use; a library missing any of the calls counts as absent.
bool EnsureLoaded() {
    if (g_lib.hModule) return true;

    // A library that was named and cannot be had is not made up for by the
    // system's: the panel asked for is not there.
    const std::wstring named = LibraryOnCommandLine();
    HMODULE hModule = named.empty() ? LoadSystemLibrary() : LoadNamedLibrary(named);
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
    if (!Resolve(hModule, "FT_CreateDeviceInfoList", lib.pCreateDeviceInfoList) ||
        !Resolve(hModule, "FT_GetDeviceInfoDetail", lib.pGetDeviceInfoDetail)) {
        lib.pCreateDeviceInfoList = nullptr;
        lib.pGetDeviceInfoDetail = nullptr;
    }
    Resolve(hModule, "FT_OpenEx", lib.pOpenEx);
    g_lib = lib;
    return true;
}

bool ListLoaded(std::vector<tavik::D2xxDeviceInfo>& chips) {
    chips.clear();
    if (!g_lib.pCreateDeviceInfoList) return false;
    DWORD nChips = 0;
    if (g_lib.pCreateDeviceInfoList(&nChips) != FT_OK) return false;
    for (DWORD i = 0; i < nChips && i < 128; ++i) {
        tavik::D2xxDeviceInfo chip;
        // Room beyond what the library promises, and always a terminator.
        char szSerial[FT_SERIAL_NUMBER_CHARS + 16] = {};
        char szDescription[FT_DESCRIPTION_CHARS + 16] = {};
        FT_HANDLE hChip = nullptr;
        if (g_lib.pGetDeviceInfoDetail(i, &chip.nFlags, &chip.nType, &chip.nId, &chip.nLocation,
                                       szSerial, szDescription, &hChip) != FT_OK)
            continue;
        szSerial[FT_SERIAL_NUMBER_CHARS - 1] = '\0';
        szDescription[FT_DESCRIPTION_CHARS - 1] = '\0';
        chip.serial = szSerial;
        chip.description = szDescription;
        chip.bOpenHere = hChip != nullptr;
        chips.push_back(chip);
    }
    return true;
}

}  // namespace

namespace tavik {

void UseDeviceSetting(const std::string& device) { g_device = device; }

bool ListD2xxDevices(std::vector<D2xxDeviceInfo>& chips) {
    if (!EnsureLoaded()) {
        chips.clear();
        return false;
    }
    return ListLoaded(chips);
}

}  // namespace tavik

extern "C" {

FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    if (!EnsureLoaded()) return FT_DEVICE_NOT_FOUND;
    if (g_device.empty() || deviceNumber != 0) return g_lib.pOpen(deviceNumber, pHandle);
    // The chip the settings name, looked for afresh at each open: it may have
    // been plugged into another socket, or in after another chip.
    std::vector<tavik::D2xxDeviceInfo> chips;
    const bool bListed = ListLoaded(chips);
    const tavik::D2xxOpenPlan plan = tavik::PlanD2xxOpen(g_device, chips, bListed);
    switch (plan.how) {
        case tavik::D2xxOpenPlan::Number:
            return g_lib.pOpen(plan.nNumber, pHandle);
        case tavik::D2xxOpenPlan::BySerial:
        case tavik::D2xxOpenPlan::ByDescription:
            if (!g_lib.pOpenEx) return FT_DEVICE_NOT_FOUND;
            return g_lib.pOpenEx(const_cast<char*>(plan.text.c_str()),
                                 plan.how == tavik::D2xxOpenPlan::BySerial
                                     ? FT_OPEN_BY_SERIAL_NUMBER
                                     : FT_OPEN_BY_DESCRIPTION,
                                 pHandle);
        default:
            return FT_DEVICE_NOT_FOUND;
    }
}

FT_STATUS WINAPI FT_CreateDeviceInfoList(LPDWORD lpdwNumDevs) {
    if (!EnsureLoaded() || !g_lib.pCreateDeviceInfoList) return FT_NOT_SUPPORTED;
    return g_lib.pCreateDeviceInfoList(lpdwNumDevs);
}

FT_STATUS WINAPI FT_GetDeviceInfoDetail(DWORD dwIndex, LPDWORD lpdwFlags, LPDWORD lpdwType,
                                        LPDWORD lpdwID, LPDWORD lpdwLocId, LPVOID lpSerialNumber,
                                        LPVOID lpDescription, FT_HANDLE* pftHandle) {
    if (!g_lib.pGetDeviceInfoDetail) return FT_NOT_SUPPORTED;
    return g_lib.pGetDeviceInfoDetail(dwIndex, lpdwFlags, lpdwType, lpdwID, lpdwLocId,
                                      lpSerialNumber, lpDescription, pftHandle);
}

FT_STATUS WINAPI FT_OpenEx(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    if (!EnsureLoaded() || !g_lib.pOpenEx) return FT_NOT_SUPPORTED;
    return g_lib.pOpenEx(pArg1, Flags, pHandle);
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
