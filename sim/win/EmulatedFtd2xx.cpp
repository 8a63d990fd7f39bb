// FTD2XX.dll for trying the program without the hardware: the eight D2XX calls
// under the vendor's names, served by one emulated panel drawn in a window.
#include <windows.h>

#include "d2xx/D2xx.h"
#include "sim/win/PanelHost.h"
#include "sim/win/PanelWindow.h"

namespace {
HMODULE g_hModule = nullptr;
}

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
    return sim::CPanelHost::Instance().Open(deviceNumber, pHandle);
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

}  // extern "C"
