// What serves the eight D2XX calls. The Linux programs install one (libftdi1 or
// the emulated panel); tests install fakes. The emulated-panel FTD2XX.dll for
// Windows exports one of these under the vendor's names.
#pragma once

#include <string>

#include "d2xx/D2xx.h"

namespace tavik {

class ID2xxBackend {
public:
    virtual ~ID2xxBackend() = default;
    virtual FT_STATUS Open(int nDevice, FT_HANDLE* pHandle) = 0;
    virtual FT_STATUS Close(FT_HANDLE hDevice) = 0;
    virtual FT_STATUS Write(FT_HANDLE hDevice, LPVOID pBuffer, DWORD nBytes, LPDWORD pnWritten) = 0;
    virtual FT_STATUS SetBaudRate(FT_HANDLE hDevice, ULONG nBaud) = 0;
    virtual FT_STATUS ResetDevice(FT_HANDLE hDevice) = 0;
    virtual FT_STATUS Purge(FT_HANDLE hDevice, ULONG nMask) = 0;
    virtual FT_STATUS SetBitMode(FT_HANDLE hDevice, UCHAR nMask, UCHAR nMode) = 0;
    virtual FT_STATUS GetBitMode(FT_HANDLE hDevice, PUCHAR pValue) = 0;
    // The settings' [panel] device (see UseDeviceSetting). A backend of one
    // chip, as the emulated panel is, has none to choose among.
    virtual void UseDeviceSetting(const std::string& /*device*/) {}
};

#ifndef _WIN32
// Routes the D2XX calls to pBackend (not owned); nullptr leaves no device to open.
// Process-wide because the driver calls FT_Open and the rest by the vendor's
// names, as on Windows; each program's entry point chooses what stands behind them.
void SetD2xxBackend(ID2xxBackend* pBackend);
ID2xxBackend* GetD2xxBackend();

// Installs a backend for one scope and puts the previous one back afterwards.
class CScopedD2xxBackend {
public:
    explicit CScopedD2xxBackend(ID2xxBackend* pBackend) : m_pPrevious(GetD2xxBackend()) {
        SetD2xxBackend(pBackend);
    }
    ~CScopedD2xxBackend() { SetD2xxBackend(m_pPrevious); }
    CScopedD2xxBackend(const CScopedD2xxBackend&) = delete;
    CScopedD2xxBackend& operator=(const CScopedD2xxBackend&) = delete;

private:
    ID2xxBackend* m_pPrevious;
};
#endif

}  // namespace tavik
