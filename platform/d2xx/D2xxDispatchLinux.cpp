#include "d2xx/D2xxBackend.h"
#include "d2xx/D2xxDeviceList.h"

namespace {
tavik::ID2xxBackend* g_pBackend = nullptr;
}

namespace tavik {
void SetD2xxBackend(ID2xxBackend* pBackend) { g_pBackend = pBackend; }
ID2xxBackend* GetD2xxBackend() { return g_pBackend; }
void UseDeviceSetting(const std::string& device) {
    if (g_pBackend) g_pBackend->UseDeviceSetting(device);
}
}  // namespace tavik

extern "C" {

FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    return g_pBackend ? g_pBackend->Open(deviceNumber, pHandle) : FT_DEVICE_NOT_FOUND;
}

FT_STATUS WINAPI FT_Close(FT_HANDLE ftHandle) {
    return g_pBackend ? g_pBackend->Close(ftHandle) : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite,
                          LPDWORD lpBytesWritten) {
    return g_pBackend ? g_pBackend->Write(ftHandle, lpBuffer, dwBytesToWrite, lpBytesWritten)
                      : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI FT_SetBaudRate(FT_HANDLE ftHandle, ULONG BaudRate) {
    return g_pBackend ? g_pBackend->SetBaudRate(ftHandle, BaudRate) : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI FT_ResetDevice(FT_HANDLE ftHandle) {
    return g_pBackend ? g_pBackend->ResetDevice(ftHandle) : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI FT_Purge(FT_HANDLE ftHandle, ULONG Mask) {
    return g_pBackend ? g_pBackend->Purge(ftHandle, Mask) : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucEnable) {
    return g_pBackend ? g_pBackend->SetBitMode(ftHandle, ucMask, ucEnable) : FT_INVALID_HANDLE;
}

FT_STATUS WINAPI FT_GetBitMode(FT_HANDLE ftHandle, PUCHAR pucMode) {
    return g_pBackend ? g_pBackend->GetBitMode(ftHandle, pucMode) : FT_INVALID_HANDLE;
}

}  // extern "C"
