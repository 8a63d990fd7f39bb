// CFtDevice: owns one D2XX device handle; every D2XX call goes through it.
#pragma once

#include "d2xx/D2xx.h"

namespace tavik {

// Sees every status CFtDevice checks, with the D2XX function's name and
// whether a failure there counts as an error to raise.
class IFtStatusObserver {
public:
    virtual ~IFtStatusObserver() = default;
    virtual void OnStatus(FT_STATUS status, LPCSTR pszFunction, BOOL bRaise) = 0;
};

}  // namespace tavik

class CFtDevice {
public:
    // pObserver (not owned, may be null) sees every status checked.
    explicit CFtDevice(tavik::IFtStatusObserver* pObserver = nullptr);
    virtual ~CFtDevice();
    CFtDevice(const CFtDevice&) = delete;
    CFtDevice& operator=(const CFtDevice&) = delete;

    // A failed open leaves no handle behind, so nothing is closed later.
    FT_STATUS Open(int nDevice);
    // Keeps the handle when the close fails, so a later Close or the destructor retries.
    FT_STATUS Close();
    // Inline: the panel writes once for each character it shows and changes
    // or reads the pins three times for each key poll.
    FT_STATUS Write(LPVOID pBuffer, DWORD nBytes, LPDWORD pnWritten) {
        return CheckStatus(FT_Write(m_hDevice, pBuffer, nBytes, pnWritten), "FT_Write", TRUE);
    }
    FT_STATUS SetBitMode(UCHAR nMask, UCHAR nMode) {
        return CheckStatus(FT_SetBitMode(m_hDevice, nMask, nMode), "FT_SetBitMode", TRUE);
    }
    FT_STATUS GetBitMode(PUCHAR pValue) {
        return CheckStatus(FT_GetBitMode(m_hDevice, pValue), "FT_GetBitMode", TRUE);
    }
    FT_STATUS SetBaudRate(ULONG nBaud);
    FT_STATUS ResetDevice();
    FT_STATUS Purge(ULONG nMask);

    BOOL IsOpen() const { return m_hDevice != FT_NO_HANDLE; }

protected:
    // The one place every status passes through on its way back to the caller.
    // It returns the status unchanged and raises nothing: a raising check would
    // put up a message box on every key poll while the panel is unplugged.
    FT_STATUS CheckStatus(FT_STATUS status, LPCSTR pszFunction, BOOL bRaise) {
        if (m_pObserver) m_pObserver->OnStatus(status, pszFunction, bRaise);
        return status;
    }

    FT_HANDLE m_hDevice;

private:
    tavik::IFtStatusObserver* m_pObserver;
};
