#include "panel/FtDevice.h"

CFtDevice::CFtDevice(tavik::IFtStatusObserver* pObserver)
    : m_hDevice(FT_NO_HANDLE), m_pObserver(pObserver) {}

CFtDevice::~CFtDevice() {
    if (m_hDevice != FT_NO_HANDLE) Close();
}

FT_STATUS CFtDevice::Open(int nDevice) {
    FT_STATUS status = CheckStatus(FT_Open(nDevice, &m_hDevice), "FT_Open", TRUE);
    // FT_Open may leave anything in the handle when it fails; without this the
    // destructor would close a device that was never opened.
    if (status != FT_OK) m_hDevice = FT_NO_HANDLE;
    return status;
}

FT_STATUS CFtDevice::Close() {
    FT_STATUS status = CheckStatus(FT_Close(m_hDevice), "FT_Close", FALSE);
    if (status == FT_OK) m_hDevice = FT_NO_HANDLE;
    return status;
}

FT_STATUS CFtDevice::SetBaudRate(ULONG nBaud) {
    return CheckStatus(FT_SetBaudRate(m_hDevice, nBaud), "FT_SetBaudRate", TRUE);
}

FT_STATUS CFtDevice::ResetDevice() {
    return CheckStatus(FT_ResetDevice(m_hDevice), "FT_ResetDevice", TRUE);
}

FT_STATUS CFtDevice::Purge(ULONG nMask) {
    return CheckStatus(FT_Purge(m_hDevice, nMask), "FT_Purge", TRUE);
}
