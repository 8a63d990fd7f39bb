#include <libudev.h>

#include <utility>

#include "afx/AfxLoop.h"
#include "afx/DeviceWatch.h"

namespace tavik {

CDeviceWatch::CDeviceWatch(PanelChips chips) : m_chips(std::move(chips)) {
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
    // The monitor's socket does not block: read what has come, and tell each
    // kind of news once. The panel's own chip going is told whatever else came.
    bool bCame = false, bWent = false, bPanelWent = false;
    while (udev_device* pDevice = udev_monitor_receive_device(m_pMonitor)) {
        UsbDeviceEvent event;
        if (ReadUsbDeviceEvent(udev_device_get_action(pDevice),
                               udev_device_get_property_value(pDevice, "PRODUCT"),
                               udev_device_get_property_value(pDevice, "BUSNUM"),
                               udev_device_get_property_value(pDevice, "DEVNUM"), event)) {
            switch (NewsOfUsbEvent(event, m_chips)) {
                case DeviceNews::ChipCame:
                    bCame = true;
                    break;
                case DeviceNews::ChipWent:
                    bWent = true;
                    break;
                case DeviceNews::PanelChipWent:
                    bPanelWent = true;
                    break;
                case DeviceNews::None:
                    break;
            }
        }
        udev_device_unref(pDevice);
    }
    if (bPanelWent) TellDeviceNews(DeviceNews::PanelChipWent);
    if (bWent) TellDeviceNews(DeviceNews::ChipWent);
    if (bCame) TellDeviceNews(DeviceNews::ChipCame);
}

}  // namespace tavik
