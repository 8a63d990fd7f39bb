// Windows' news of device interfaces, and what it says of the panel.
#include <cstddef>
#include <string>

#include "afx/DeviceWatch.h"

namespace tavik {

namespace {

// The interface's name, narrow or wide as the window that hears of it is;
// only its ASCII characters matter here.
std::string InterfaceName(const DEV_BROADCAST_HDR& header) {
    const size_t nNameAt = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    if (header.dbch_size <= nNameAt) return std::string();
    const char* pName = reinterpret_cast<const char*>(&header) + nNameAt;
    const size_t nBytes = header.dbch_size - nNameAt;
    const bool bWide = nBytes >= 2 && pName[0] != '\0' && pName[1] == '\0';
    std::string name;
    for (size_t i = 0; i + (bWide ? 1 : 0) < nBytes; i += bWide ? 2 : 1) {
        if (pName[i] == '\0' && (!bWide || pName[i + 1] == '\0')) break;
        name += bWide && pName[i + 1] != '\0' ? '?' : pName[i];
    }
    return name;
}

}  // namespace

DeviceNews DeviceNewsOf(WPARAM wParam, LPARAM lParam) {
    if ((wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) || lParam == 0)
        return DeviceNews::None;
    const auto& header = *reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    if (header.dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return DeviceNews::None;
    if (!IsFtdiInterfaceName(InterfaceName(header))) return DeviceNews::None;
    // Which chip the program has open, D2XX does not say: any FTDI chip that
    // went may be it.
    return wParam == DBT_DEVICEARRIVAL ? DeviceNews::ChipCame : DeviceNews::ChipWent;
}

void CDeviceNotifications::Register(HWND hWnd) {
    Unregister();
    DEV_BROADCAST_DEVICEINTERFACE_A filter = {};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    m_hNotify = RegisterDeviceNotificationA(
        hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
}

void CDeviceNotifications::Unregister() {
    if (m_hNotify) UnregisterDeviceNotification(m_hNotify);
    m_hNotify = nullptr;
}

}  // namespace tavik
