// The system's news of USB devices coming and going, as far as it concerns the
// panel. Only FTDI chips are news: another device coming or going says nothing
// of the panel, and a stream of such news must not have the program open its
// chip over and over. The main window hears of them as Windows tells it,
// WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE, and
// DeviceNewsOf reads what one says of the panel; DBT_DEVNODES_CHANGED names no
// device and is no news.
//  - Windows tells a window of device interfaces once it has registered for
//    them (CDeviceNotifications); the name of each carries the USB ids of its
//    device ("\\?\USB#VID_0403&PID_6001#A50285BI#{...}"). Which FTDI chip is
//    the one the program has open is not told: a chip that went may be it.
//  - On Linux, CDeviceWatch reads udev's add and remove events of whole USB
//    devices in the message loop (for the program on a real panel), their ids
//    from the kernel's PRODUCT property; the chip the program has open is known
//    by its bus and device number. Without udev (a container, say) nothing is
//    told, and the program's own slow retry finds the panel.
#pragma once

#include <functional>
#include <string>

#include "afx/AfxWin.h"

#ifndef _WIN32
struct udev;
struct udev_monitor;
#endif

namespace tavik {

// The vendor id of every FTDI chip as it leaves the factory.
const int kFtdiVendorId = 0x0403;

enum class DeviceNews {
    None,           // nothing of an FTDI chip: another device, or no device named
    ChipCame,       // an FTDI chip came: it may be the panel
    ChipWent,       // an FTDI chip went: it may be the panel's
    PanelChipWent,  // the chip the program has open went
};

// What a WM_DEVICECHANGE says of the panel.
DeviceNews DeviceNewsOf(WPARAM wParam, LPARAM lParam);

// Whether a device interface's name is an FTDI chip's: it carries VID_0403,
// in any case (Windows writes the names in capitals, drivers do not always).
inline bool IsFtdiInterfaceName(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper.find("VID_0403") != std::string::npos;
}

// Windows tells a window of device interfaces only once it has asked: while
// registered, hWnd hears of every interface class's. On Linux there is
// nothing to register: CDeviceWatch tells the main window itself.
class CDeviceNotifications {
public:
    CDeviceNotifications() = default;
    ~CDeviceNotifications() { Unregister(); }
    CDeviceNotifications(const CDeviceNotifications&) = delete;
    CDeviceNotifications& operator=(const CDeviceNotifications&) = delete;

    void Register(HWND hWnd);
    void Unregister();

private:
    void* m_hNotify = nullptr;
};

#ifndef _WIN32

// Tells the main window, as Windows would (posted, from the loop's thread).
void TellDeviceNews(DeviceNews news);
// The WM_DEVICECHANGE parameters that carry news, as TellDeviceNews posts them.
void DeviceNewsMessage(DeviceNews news, WPARAM& wParam, LPARAM& lParam);

// What udev said of one USB device.
struct UsbDeviceEvent {
    bool bAdded = false;  // "add"; else "remove"
    int nVendor = 0;
    int nProduct = 0;
    int nBus = 0;
    int nAddress = 0;  // the device number on its bus
};

// An event from its action and the kernel's properties of a usb_device: PRODUCT
// ("403/6001/600": vendor, product and release in hexadecimal, without leading
// zeros), BUSNUM and DEVNUM ("001", "004"). Null for a property not there.
// False for an action other than add or remove, or ids that cannot be read.
bool ReadUsbDeviceEvent(const char* pszAction, const char* pszProduct, const char* pszBusnum,
                        const char* pszDevnum, UsbDeviceEvent& event);

// Which chips are the panel's: the ids the program looks for beyond FTDI's own
// vendor id (a chip programmed with other ids, named by the user), and the chip
// it has open now. Either may be left empty.
struct PanelChips {
    std::function<bool(int nVendor, int nProduct)> isLookedFor;
    std::function<bool(int nBus, int nAddress)> isOpen;
};

// What an event says of the panel.
DeviceNews NewsOfUsbEvent(const UsbDeviceEvent& event, const PanelChips& chips);

// udev's news for the life of the object, told to the main window.
class CDeviceWatch {
public:
    explicit CDeviceWatch(PanelChips chips = PanelChips());
    ~CDeviceWatch();
    CDeviceWatch(const CDeviceWatch&) = delete;
    CDeviceWatch& operator=(const CDeviceWatch&) = delete;

private:
    void OnReadable();

    PanelChips m_chips;
    udev* m_pUdev = nullptr;
    udev_monitor* m_pMonitor = nullptr;
    int m_nWatch = 0;
};

#endif  // !_WIN32

}  // namespace tavik
