// CFtDevice: owns one D2XX device handle; every D2XX call goes through it.
#pragma once

#include "d2xx/D2xx.h"

class CFtDevice {
public:
    CFtDevice();
    virtual ~CFtDevice();
    CFtDevice(const CFtDevice&) = delete;
    CFtDevice& operator=(const CFtDevice&) = delete;

    FT_STATUS Open(int nDevice);
    FT_STATUS Close();
    FT_STATUS Write(LPVOID pBuffer, DWORD nBytes, LPDWORD pnWritten);
    FT_STATUS SetBaudRate(ULONG nBaud);
    FT_STATUS ResetDevice();
    FT_STATUS Purge(ULONG nMask);
    FT_STATUS SetBitMode(UCHAR nMask, UCHAR nMode);
    FT_STATUS GetBitMode(PUCHAR pValue);

    BOOL IsOpen() const { return m_hDevice != FT_NO_HANDLE; }

protected:
    // The one place every status passes through on its way back to the caller.
    FT_STATUS CheckStatus(FT_STATUS status, LPCSTR pszFunction, BOOL bRaise);

    FT_HANDLE m_hDevice;
};
