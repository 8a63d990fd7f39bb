// The device news the Linux programs tell their main window, and what it says:
// WM_DEVICECHANGE as Windows sends it for a device interface, its event the
// same, and in place of the interface's record the news itself.
#include <cstdlib>
#include <string>

#include "afx/AfxLoop.h"
#include "afx/DeviceWatch.h"

namespace tavik {

namespace {

// A whole number in base nBase filling pszText from pszText to pszEnd; false
// when it is empty, has anything else, or is past what an id or a bus holds.
bool ReadNumber(const char* pszText, const char* pszEnd, int nBase, int& nValue) {
    if (pszEnd == pszText || pszEnd - pszText > 8) return false;
    const std::string text(pszText, pszEnd);
    char* pszStop = nullptr;
    const long n = std::strtol(text.c_str(), &pszStop, nBase);
    if (*pszStop != '\0' || n < 0 || n > 0xFFFF || text[0] == '-' || text[0] == '+') return false;
    nValue = static_cast<int>(n);
    return true;
}

bool ReadDecimal(const char* psz, int& nValue) {
    if (!psz) return false;
    const char* pszEnd = psz;
    while (*pszEnd) ++pszEnd;
    return ReadNumber(psz, pszEnd, 10, nValue);
}

}  // namespace

DeviceNews DeviceNewsOf(WPARAM wParam, LPARAM lParam) {
    const auto news = static_cast<DeviceNews>(lParam);
    if (wParam == DBT_DEVICEARRIVAL) return news == DeviceNews::ChipCame ? news : DeviceNews::None;
    if (wParam != DBT_DEVICEREMOVECOMPLETE) return DeviceNews::None;
    return news == DeviceNews::ChipWent || news == DeviceNews::PanelChipWent ? news
                                                                             : DeviceNews::None;
}

void DeviceNewsMessage(DeviceNews news, WPARAM& wParam, LPARAM& lParam) {
    wParam = news == DeviceNews::None       ? DBT_DEVNODES_CHANGED
             : news == DeviceNews::ChipCame ? DBT_DEVICEARRIVAL
                                            : DBT_DEVICEREMOVECOMPLETE;
    lParam = static_cast<LPARAM>(news);
}

void TellDeviceNews(DeviceNews news) {
    if (news == DeviceNews::None) return;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DeviceNewsMessage(news, wParam, lParam);
    AfxBroadcastDeviceChange(wParam, lParam);
}

void CDeviceNotifications::Register(HWND /*hWnd*/) {}

void CDeviceNotifications::Unregister() {}

bool ReadUsbDeviceEvent(const char* pszAction, const char* pszProduct, const char* pszBusnum,
                        const char* pszDevnum, UsbDeviceEvent& event) {
    if (!pszAction || !pszProduct) return false;
    const std::string action = pszAction;
    if (action != "add" && action != "remove") return false;
    // VENDOR/PRODUCT/RELEASE
    const char* pszSlash = pszProduct;
    while (*pszSlash && *pszSlash != '/') ++pszSlash;
    const char* pszSecond = *pszSlash ? pszSlash + 1 : pszSlash;
    const char* pszSecondEnd = pszSecond;
    while (*pszSecondEnd && *pszSecondEnd != '/') ++pszSecondEnd;
    UsbDeviceEvent read;
    read.bAdded = action == "add";
    if (!*pszSlash || !ReadNumber(pszProduct, pszSlash, 16, read.nVendor) ||
        !ReadNumber(pszSecond, pszSecondEnd, 16, read.nProduct)) {
        return false;
    }
    // Without them the device is not known to be the one open, only by its ids.
    if (!ReadDecimal(pszBusnum, read.nBus) || !ReadDecimal(pszDevnum, read.nAddress)) {
        read.nBus = 0;
        read.nAddress = 0;
    }
    event = read;
    return true;
}

DeviceNews NewsOfUsbEvent(const UsbDeviceEvent& event, const PanelChips& chips) {
    const bool bOpen = event.nBus > 0 && chips.isOpen && chips.isOpen(event.nBus, event.nAddress);
    if (bOpen && !event.bAdded) return DeviceNews::PanelChipWent;
    const bool bPanelKind = event.nVendor == kFtdiVendorId || bOpen ||
                            (chips.isLookedFor && chips.isLookedFor(event.nVendor, event.nProduct));
    if (!bPanelKind) return DeviceNews::None;
    return event.bAdded ? DeviceNews::ChipCame : DeviceNews::ChipWent;
}

}  // namespace tavik
