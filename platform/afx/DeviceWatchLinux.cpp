#include <libudev.h>

#include <string>

#include "afx/AfxLoop.h"
#include "afx/DeviceWatch.h"

namespace tavik {

CDeviceWatch::CDeviceWatch() {
    m_pUdev = udev_new();
    if (!m_pUdev) return;
    // Whole USB devices only: a chip's interfaces and ttys come and go with it.
    m_pMonitor = udev_monitor_new_from_netlink(m_pUdev, "udev");
    if (!m_pMonitor ||
        udev_monitor_filter_add_match_subsystem_devtype(m_pMonitor, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(m_pMonitor) < 0) {
        return;
    }
    const int fd = udev_monitor_get_fd(m_pMonitor);
    if (fd >= 0) m_nWatch = AfxWatchInput(fd, [this] { OnReadable(); });
}

CDeviceWatch::~CDeviceWatch() {
    if (m_nWatch != 0) AfxUnwatchInput(m_nWatch);
    if (m_pMonitor) udev_monitor_unref(m_pMonitor);
    if (m_pUdev) udev_unref(m_pUdev);
}

void CDeviceWatch::OnReadable() {
    // The monitor's socket does not block: read what has come, tell once.
    bool bChanged = false;
    while (udev_device* pDevice = udev_monitor_receive_device(m_pMonitor)) {
        const char* pszAction = udev_device_get_action(pDevice);
        if (pszAction) {
            const std::string action = pszAction;
            bChanged = bChanged || action == "add" || action == "remove";
        }
        udev_device_unref(pDevice);
    }
    if (bChanged) AfxBroadcastDeviceChange();
}

}  // namespace tavik
