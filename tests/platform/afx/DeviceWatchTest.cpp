// What the program makes of the system's news of USB devices: udev's events
// read into devices, which of them concern the panel, and the news carried to
// the main window and read back.
#include <gtest/gtest.h>

#include <string>

#include "afx/DeviceWatch.h"

namespace {

using tavik::DeviceNews;
using tavik::UsbDeviceEvent;

// The kernel's properties of a usb_device event, as udev hands them on.
TEST(DeviceWatchTest, ReadsUdevsEvents) {
    struct Case {
        const char* action;
        const char* product;
        const char* busnum;
        const char* devnum;
        bool bRead;
        UsbDeviceEvent event;
    };
    const Case cases[] = {
        {"add", "403/6001/600", "001", "004", true, {true, 0x0403, 0x6001, 1, 4}},
        {"remove", "403/6014/900", "003", "117", true, {false, 0x0403, 0x6014, 3, 117}},
        {"add", "46d/c52b/1211", "002", "009", true, {true, 0x046d, 0xc52b, 2, 9}},
        {"add", "ABCD/EF01/1", "1", "2", true, {true, 0xabcd, 0xef01, 1, 2}},
        // Not there: the device is known by its ids only.
        {"remove", "403/6001/600", nullptr, nullptr, true, {false, 0x0403, 0x6001, 0, 0}},
        {"add", "403/6001/600", "x1", "4", true, {true, 0x0403, 0x6001, 0, 0}},
        // Not a device coming or going.
        {"change", "403/6001/600", "001", "004", false, {}},
        {"bind", "403/6001/600", "001", "004", false, {}},
        {nullptr, "403/6001/600", "001", "004", false, {}},
        // Ids that cannot be read.
        {"add", nullptr, "001", "004", false, {}},
        {"add", "", "001", "004", false, {}},
        {"add", "403", "001", "004", false, {}},
        {"add", "403/", "001", "004", false, {}},
        {"add", "/6001/600", "001", "004", false, {}},
        {"add", "4g3/6001/600", "001", "004", false, {}},
        {"add", "-403/6001/600", "001", "004", false, {}},
        {"add", "10403/6001/600", "001", "004", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action ? c.action : "(none)") + " " +
                     (c.product ? c.product : "(none)"));
        UsbDeviceEvent event;
        event.nVendor = -1;
        ASSERT_EQ(tavik::ReadUsbDeviceEvent(c.action, c.product, c.busnum, c.devnum, event),
                  c.bRead);
        if (!c.bRead) {
            EXPECT_EQ(event.nVendor, -1) << "left as it was";
            continue;
        }
        EXPECT_EQ(event.bAdded, c.event.bAdded);
        EXPECT_EQ(event.nVendor, c.event.nVendor);
        EXPECT_EQ(event.nProduct, c.event.nProduct);
        EXPECT_EQ(event.nBus, c.event.nBus);
        EXPECT_EQ(event.nAddress, c.event.nAddress);
    }
}

// Only FTDI chips are news; the one the program has open going is the loss of
// its panel, known by where it was (a chip plugged back gets a new address).
TEST(DeviceWatchTest, OnlyFtdiChipsAreNews) {
    tavik::PanelChips chips;
    chips.isOpen = [](int nBus, int nAddress) { return nBus == 1 && nAddress == 4; };
    chips.isLookedFor = [](int nVendor, int nProduct) {
        return nVendor == 0x1234 && nProduct == 0x5678;
    };
    struct Case {
        const char* name;
        UsbDeviceEvent event;
        DeviceNews news;
    };
    const Case cases[] = {
        {"AnFtdiChipCame", {true, 0x0403, 0x6001, 1, 7}, DeviceNews::ChipCame},
        {"AnFtdiChipWent", {false, 0x0403, 0x6010, 1, 7}, DeviceNews::ChipWent},
        {"ThePanelsChipWent", {false, 0x0403, 0x6001, 1, 4}, DeviceNews::PanelChipWent},
        {"SameAddressOtherBus", {false, 0x0403, 0x6001, 2, 4}, DeviceNews::ChipWent},
        {"AMouseCame", {true, 0x046d, 0xc52b, 1, 9}, DeviceNews::None},
        {"AMouseWent", {false, 0x046d, 0xc52b, 1, 9}, DeviceNews::None},
        {"TheIdsDeviceNames", {true, 0x1234, 0x5678, 3, 2}, DeviceNews::ChipCame},
        {"TheVendorOnly", {true, 0x1234, 0x5679, 3, 2}, DeviceNews::None},
        // The chip in use, whatever its ids.
        {"TheOpenChipOfOtherIdsWent", {false, 0x1234, 0x5678, 1, 4}, DeviceNews::PanelChipWent},
        {"WhereaboutsUnknown", {false, 0x0403, 0x6001, 0, 0}, DeviceNews::ChipWent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavik::NewsOfUsbEvent(c.event, chips), c.news);
    }
    // Without a chip open or ids named: FTDI's vendor id alone.
    EXPECT_EQ(tavik::NewsOfUsbEvent({false, 0x0403, 0x6001, 1, 4}, tavik::PanelChips()),
              DeviceNews::ChipWent);
    EXPECT_EQ(tavik::NewsOfUsbEvent({true, 0x1234, 0x5678, 1, 4}, tavik::PanelChips()),
              DeviceNews::None);
}

// The news reaches the main window as WM_DEVICECHANGE and reads back the same;
// what Windows says of every device, DBT_DEVNODES_CHANGED, is none.
TEST(DeviceWatchTest, TheNewsReadsBackAsItWasTold) {
    for (DeviceNews news :
         {DeviceNews::ChipCame, DeviceNews::ChipWent, DeviceNews::PanelChipWent}) {
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        tavik::DeviceNewsMessage(news, wParam, lParam);
        EXPECT_NE(wParam, static_cast<WPARAM>(DBT_DEVNODES_CHANGED));
        EXPECT_EQ(tavik::DeviceNewsOf(wParam, lParam), news);
    }
    EXPECT_EQ(tavik::DeviceNewsOf(DBT_DEVNODES_CHANGED, 0), DeviceNews::None);
    EXPECT_EQ(tavik::DeviceNewsOf(DBT_DEVNODES_CHANGED, static_cast<LPARAM>(DeviceNews::ChipCame)),
              DeviceNews::None);
    EXPECT_EQ(tavik::DeviceNewsOf(DBT_DEVICEARRIVAL, static_cast<LPARAM>(DeviceNews::ChipWent)),
              DeviceNews::None);
    EXPECT_EQ(tavik::DeviceNewsOf(DBT_DEVICEREMOVECOMPLETE, 99), DeviceNews::None);
}

// Windows' interface names carry the USB ids of their device.
TEST(DeviceWatchTest, FtdiInterfaceNames) {
    EXPECT_TRUE(tavik::IsFtdiInterfaceName(
        "\\\\?\\USB#VID_0403&PID_6001#A50285BI#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
    EXPECT_TRUE(tavik::IsFtdiInterfaceName(
        "\\\\?\\FTDIBUS#VID_0403+PID_6001+A50285BIA#0000#{86e0d1e0-8089-11d0-9ce4-08003e301f73}"));
    EXPECT_TRUE(tavik::IsFtdiInterfaceName("\\\\?\\usb#vid_0403&pid_6014#5&1a2b3c&0&2#{...}"));
    EXPECT_FALSE(tavik::IsFtdiInterfaceName(
        "\\\\?\\USB#VID_046D&PID_C52B#5&1a2b3c&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
    EXPECT_FALSE(tavik::IsFtdiInterfaceName("\\\\?\\HID#VID_1403&PID_0403#..."));
    EXPECT_FALSE(tavik::IsFtdiInterfaceName(""));
}

}  // namespace
