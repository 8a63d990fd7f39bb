// FTD2XX.dll for trying the program without the hardware: the eight D2XX calls
// under the vendor's names, served by one emulated panel drawn in a window,
// and the chip list, in which the panel's chip is an FT232R of its own serial
// number while its cable is in.
#include <windows.h>

#include <cstring>

#include "d2xx/D2xx.h"
#include "sim/win/PanelHost.h"
#include "sim/win/PanelWindow.h"

namespace {
HMODULE g_hModule = nullptr;

// What the chip's EEPROM would say.
const char kSerial[] = "TAVIKEMU1";
const char kDescription[] = "Tavik emulated panel";
const DWORD kFt232rType = 5;
const DWORD kIds = 0x0403u << 16 | 0x6001u;
// The handle the chip is open with; only this process can have it.
FT_HANDLE g_hOpen = nullptr;
}  // namespace

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID /*pReserved*/) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        g_hModule = hInstance;
        DisableThreadLibraryCalls(hInstance);
    }
    return TRUE;
}

extern "C" {

FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    // The window first, outside the panel's lock: its thread reads the panel too.
    sim::EnsurePanelWindow(g_hModule);
    const FT_STATUS status = sim::CPanelHost::Instance().Open(deviceNumber, pHandle);
    if (status == FT_OK) g_hOpen = *pHandle;
    return status;
}

FT_STATUS WINAPI FT_Close(FT_HANDLE ftHandle) {
    return sim::CPanelHost::Instance().Call(
        [&](sim::CEmulatedPanel& panel) { return panel.Close(ftHandle); });
}

FT_STATUS WINAPI FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite,
                          LPDWORD lpBytesWritten) {
    return sim::CPanelHost::Instance().Call([&](sim::CEmulatedPanel& panel) {
        return panel.Write(ftHandle, lpBuffer, dwBytesToWrite, lpBytesWritten);
    });
}

FT_STATUS WINAPI FT_SetBaudRate(FT_HANDLE ftHandle, ULONG BaudRate) {
    return sim::CPanelHost::Instance().Call(
        [&](sim::CEmulatedPanel& panel) { return panel.SetBaudRate(ftHandle, BaudRate); });
}

FT_STATUS WINAPI FT_ResetDevice(FT_HANDLE ftHandle) {
    return sim::CPanelHost::Instance().Call(
        [&](sim::CEmulatedPanel& panel) { return panel.ResetDevice(ftHandle); });
}

FT_STATUS WINAPI FT_Purge(FT_HANDLE ftHandle, ULONG Mask) {
    return sim::CPanelHost::Instance().Call(
        [&](sim::CEmulatedPanel& panel) { return panel.Purge(ftHandle, Mask); });
}

FT_STATUS WINAPI FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucEnable) {
    return sim::CPanelHost::Instance().Call(
        [&](sim::CEmulatedPanel& panel) { return panel.SetBitMode(ftHandle, ucMask, ucEnable); });
}

FT_STATUS WINAPI FT_GetBitMode(FT_HANDLE ftHandle, PUCHAR pucMode) {
    return sim::CPanelHost::Instance().Call(
        [&](sim::CEmulatedPanel& panel) { return panel.GetBitMode(ftHandle, pucMode); });
}

// The list as the vendor's library keeps it: made by FT_CreateDeviceInfoList,
// read by index. One chip while the cable is in, none while it is out.
FT_STATUS WINAPI FT_CreateDeviceInfoList(LPDWORD lpdwNumDevs) {
    if (lpdwNumDevs == nullptr) return FT_INVALID_PARAMETER;
    return sim::CPanelHost::Instance().Call([&](sim::CEmulatedPanel& panel) {
        *lpdwNumDevs = panel.IsPlugged() ? 1 : 0;
        return FT_OK;
    });
}

FT_STATUS WINAPI FT_GetDeviceInfoDetail(DWORD dwIndex, LPDWORD lpdwFlags, LPDWORD lpdwType,
                                        LPDWORD lpdwID, LPDWORD lpdwLocId, LPVOID lpSerialNumber,
                                        LPVOID lpDescription, FT_HANDLE* pftHandle) {
    return sim::CPanelHost::Instance().Call([&](sim::CEmulatedPanel& panel) -> FT_STATUS {
        if (dwIndex != 0 || !panel.IsPlugged()) return FT_DEVICE_NOT_FOUND;
        if (lpdwFlags) *lpdwFlags = panel.IsOpen() ? FT_FLAGS_OPENED : 0;
        if (lpdwType) *lpdwType = kFt232rType;
        if (lpdwID) *lpdwID = kIds;
        if (lpdwLocId) *lpdwLocId = 0x11;  // port 1 of the first hub
        if (lpSerialNumber) std::memcpy(lpSerialNumber, kSerial, sizeof kSerial);
        if (lpDescription) std::memcpy(lpDescription, kDescription, sizeof kDescription);
        // The vendor gives the handle of an open chip to the process that has
        // it; the emulated chip's opener is always this one.
        if (pftHandle) *pftHandle = panel.IsOpen() ? g_hOpen : nullptr;
        return FT_OK;
    });
}

FT_STATUS WINAPI FT_OpenEx(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle) {
    const char* pszName = static_cast<const char*>(pArg1);
    const char* pszOurs = Flags == FT_OPEN_BY_SERIAL_NUMBER ? kSerial
                          : Flags == FT_OPEN_BY_DESCRIPTION ? kDescription
                                                            : nullptr;
    if (pszName == nullptr || pszOurs == nullptr) return FT_INVALID_PARAMETER;
    if (std::strcmp(pszName, pszOurs) != 0) {
        if (pHandle) *pHandle = nullptr;
        return FT_DEVICE_NOT_FOUND;
    }
    return FT_Open(0, pHandle);
}

}  // extern "C"
