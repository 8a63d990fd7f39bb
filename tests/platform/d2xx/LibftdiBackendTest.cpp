// The D2XX calls over libftdi1: what libftdi's failures become, how devices are
// numbered, opened and given back, and that the pin rate is the vendor
// library's whatever the order of the calls. A stand-in for libftdi plays the
// USB side; the real library is used for what needs no device.
#include <ftdi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "UsbFixture.h"
#include "d2xx/D2xxLibftdi.h"
#include "panel/LcdPanel.h"

using tavik::CD2xxLibftdi;
using tavik::LibftdiCall;
using tavik::LibftdiStatus;

namespace {

// ---------------------------------------------------------------- the mapping

struct MappingCase {
    LibftdiCall call;
    int nResult;
    FT_STATUS expected;
    const char* why;
};

const MappingCase kMapping[] = {
    {LibftdiCall::OpenDev, 0, FT_OK, "success"},
    {LibftdiCall::Write, 6, FT_OK, "a byte count is success"},
    {LibftdiCall::FindAll, 0, FT_OK, "an empty list is not a failure of the search"},
    {LibftdiCall::Init, -3, FT_DEVICE_NOT_FOUND, "no USB on this machine: no device"},
    {LibftdiCall::Init, -2, FT_INSUFFICIENT_RESOURCES, "out of memory"},
    {LibftdiCall::Init, -1, FT_INSUFFICIENT_RESOURCES, "read buffer not allocated"},
    {LibftdiCall::FindAll, -3, FT_INSUFFICIENT_RESOURCES, "out of memory"},
    {LibftdiCall::FindAll, -5, FT_IO_ERROR, "device list unreadable"},
    {LibftdiCall::FindAll, -6, FT_IO_ERROR, "descriptor unreadable"},
    {LibftdiCall::OpenDev, -3, FT_DEVICE_NOT_OPENED, "configuration held by a driver"},
    {LibftdiCall::OpenDev, -4, FT_DEVICE_NOT_OPENED, "libusb_open refused (permissions)"},
    {LibftdiCall::OpenDev, -5, FT_DEVICE_NOT_OPENED, "interface claimed elsewhere (busy)"},
    {LibftdiCall::OpenDev, -8, FT_DEVICE_NOT_OPENED, "inappropriate permissions"},
    {LibftdiCall::OpenDev, -11, FT_DEVICE_NOT_OPENED, "serial driver would not detach"},
    {LibftdiCall::OpenDev, -6, FT_IO_ERROR, "reset failed"},
    {LibftdiCall::OpenDev, -7, FT_IO_ERROR, "initial baud rate failed"},
    {LibftdiCall::OpenDev, -9, FT_IO_ERROR, "device descriptor unreadable"},
    {LibftdiCall::OpenDev, -10, FT_IO_ERROR, "configuration descriptor unreadable"},
    {LibftdiCall::OpenDev, -12, FT_IO_ERROR, "configuration unreadable"},
    {LibftdiCall::OpenDev, -99, FT_OTHER_ERROR, "a number libftdi does not document"},
    {LibftdiCall::Close, -1, FT_IO_ERROR, "interface release failed"},
    {LibftdiCall::Close, -3, FT_INVALID_HANDLE, "no context"},
    {LibftdiCall::Write, -1, FT_IO_ERROR, "bulk write failed (unplugged)"},
    {LibftdiCall::Write, -666, FT_INVALID_HANDLE, "device unavailable"},
    {LibftdiCall::SetBaudrate, -1, FT_INVALID_BAUD_RATE, "rate out of reach"},
    {LibftdiCall::SetBaudrate, -2, FT_IO_ERROR, "control transfer failed"},
    {LibftdiCall::SetBaudrate, -3, FT_INVALID_HANDLE, "device unavailable"},
    {LibftdiCall::Reset, -1, FT_IO_ERROR, "control transfer failed"},
    {LibftdiCall::Reset, -2, FT_INVALID_HANDLE, "device unavailable"},
    {LibftdiCall::Flush, -1, FT_IO_ERROR, "control transfer failed"},
    {LibftdiCall::SetBitmode, -1, FT_IO_ERROR, "control transfer failed"},
    {LibftdiCall::SetBitmode, -2, FT_INVALID_HANDLE, "device unavailable"},
    {LibftdiCall::ReadPins, -1, FT_IO_ERROR, "control transfer failed"},
    {LibftdiCall::ReadPins, -2, FT_INVALID_HANDLE, "device unavailable"},
};

TEST(LibftdiStatusTest, MapsEachFailureToTheNearestD2xxStatus) {
    for (const MappingCase& c : kMapping) {
        EXPECT_EQ(LibftdiStatus(c.call, c.nResult), c.expected)
            << "call " << static_cast<int>(c.call) << " result " << c.nResult << ": " << c.why;
    }
}

// ---------------------------------------------------------- a stand-in libftdi

// One chip on the stand-in's bus.
struct FakeChip {
    int nBus;
    int nAddress;
    std::vector<uint8_t> ports;
    int nVendor;
    int nProduct;
    std::string serial;  // "" : the chip has no serial number
    std::string description;
    int nStringsResult = 0;  // what reading its strings returns (-4: no permission)
};

// libftdi's default ids, which ftdi_usb_find_all with 0:0 lists.
bool DefaultIds(int nVendor, int nProduct) {
    return nVendor == 0x0403 && (nProduct == 0x6001 || nProduct == 0x6010 || nProduct == 0x6011 ||
                                 nProduct == 0x6014 || nProduct == 0x6015);
}

// Behaves as libftdi 1.5 does where the backend depends on it: ftdi_init leaves
// the context in auto-detach mode, ftdi_set_bitmode sets the context's bit-bang
// flag, ftdi_set_baudrate programs four times the rate asked for while that
// flag is set, ftdi_usb_find_all with 0:0 lists the default ids only, and a
// chip without a serial number fails the read of it with -9.
class CFakeLibftdi : public tavik::ILibftdi {
public:
    // The bus: chips, or else nDevices FT232R chips on bus 250 (which no
    // machine has, so that nothing of this machine's /sys holds them).
    std::vector<FakeChip> chips;
    int nDevices = 1;
    int nInitResult = 0;
    int nFindResult = 0;  // a failure to report, or 0 for the device count
    int nOpenResult = 0;
    int nCloseResult = 0;
    int nWriteResult = -2;  // -2: all bytes
    int nReadPinsResult = 0;
    int nFlushRxResult = 0;
    unsigned char nPins = 0x0F;

    // What the USB side saw.
    std::vector<uintptr_t> openedDevices;  // the libusb_device each open was given
    std::vector<int> detachModeAtOpen;     // module_detach_mode at each open
    std::vector<int> programmedRates;      // the rate the chip's divisor was set for
    std::vector<std::vector<unsigned char>> writes;
    std::vector<char> flushes;                 // 'R' or 'T'
    std::vector<std::pair<int, int>> findIds;  // the vendor and product each search asked for
    int nInits = 0, nDeinits = 0, nCloses = 0, nLists = 0, nListFrees = 0, nStringReads = 0;

    // The libusb device a chip of the bus is listed as.
    static libusb_device* DeviceOf(size_t nChip) {
        return reinterpret_cast<libusb_device*>(0x1000 + nChip);
    }

    int Init(ftdi_context* ftdi) override {
        ++nInits;
        ftdi->module_detach_mode = AUTO_DETACH_SIO_MODULE;
        ftdi->bitbang_enabled = 0;
        ftdi->usb_dev = nullptr;
        return nInitResult;
    }
    void Deinit(ftdi_context*) override { ++nDeinits; }
    int FindAll(ftdi_context*, ftdi_device_list** ppList, int nVendor, int nProduct) override {
        findIds.push_back({nVendor, nProduct});
        *ppList = nullptr;
        ftdi_device_list** ppNext = ppList;
        const std::vector<FakeChip>& bus = Bus();
        int nFound = 0;
        for (size_t i = 0; i < bus.size(); ++i) {
            const FakeChip& chip = bus[i];
            if (nVendor == 0 && nProduct == 0
                    ? !DefaultIds(chip.nVendor, chip.nProduct)
                    : chip.nVendor != nVendor || chip.nProduct != nProduct) {
                continue;
            }
            *ppNext = new ftdi_device_list{nullptr, DeviceOf(i)};
            ppNext = &(*ppNext)->next;
            ++nLists;
            ++nFound;
        }
        return nFindResult != 0 ? nFindResult : nFound;
    }
    int GetStrings(ftdi_context*, libusb_device* pDev, char* pszDescription, int nDescriptionSize,
                   char* pszSerial, int nSerialSize) override {
        const FakeChip& chip = ChipOf(pDev);
        ++nStringReads;
        if (chip.nStringsResult < 0) return chip.nStringsResult;
        if (pszSerial != nullptr && chip.serial.empty()) return -9;
        snprintf(pszDescription, static_cast<size_t>(nDescriptionSize), "%s",
                 chip.description.c_str());
        if (pszSerial)
            snprintf(pszSerial, static_cast<size_t>(nSerialSize), "%s", chip.serial.c_str());
        return 0;
    }
    int DeviceIds(libusb_device* pDev, int* pnVendor, int* pnProduct) override {
        *pnVendor = ChipOf(pDev).nVendor;
        *pnProduct = ChipOf(pDev).nProduct;
        return 0;
    }
    int BusNumber(libusb_device* pDev) override { return ChipOf(pDev).nBus; }
    int DeviceAddress(libusb_device* pDev) override { return ChipOf(pDev).nAddress; }
    int PortNumbers(libusb_device* pDev, uint8_t* pPorts, int nSize) override {
        const std::vector<uint8_t>& ports = ChipOf(pDev).ports;
        if (static_cast<int>(ports.size()) > nSize) return -8;  // LIBUSB_ERROR_OVERFLOW
        std::copy(ports.begin(), ports.end(), pPorts);
        return static_cast<int>(ports.size());
    }
    void ListFree(ftdi_device_list** ppList) override {
        while (*ppList != nullptr) {
            ftdi_device_list* pNext = (*ppList)->next;
            delete *ppList;
            *ppList = pNext;
            ++nListFrees;
        }
    }
    int OpenDev(ftdi_context* ftdi, libusb_device* pDev) override {
        openedDevices.push_back(reinterpret_cast<uintptr_t>(pDev));
        detachModeAtOpen.push_back(ftdi->module_detach_mode);
        return nOpenResult;
    }
    int Close(ftdi_context*) override {
        ++nCloses;
        return nCloseResult;
    }
    int Write(ftdi_context*, const unsigned char* pBuf, int nSize) override {
        writes.emplace_back(pBuf, pBuf + nSize);
        return nWriteResult == -2 ? nSize : nWriteResult;
    }
    int SetBaudrate(ftdi_context* ftdi, int nBaud) override {
        programmedRates.push_back(ftdi->bitbang_enabled ? nBaud * 4 : nBaud);
        return 0;
    }
    int Reset(ftdi_context*) override { return 0; }
    int FlushRx(ftdi_context*) override {
        flushes.push_back('R');
        return nFlushRxResult;
    }
    int FlushTx(ftdi_context*) override {
        flushes.push_back('T');
        return 0;
    }
    int SetBitmode(ftdi_context* ftdi, unsigned char, unsigned char nMode) override {
        ftdi->bitbang_enabled = nMode == 0 ? 0 : 1;
        return 0;
    }
    int ReadPins(ftdi_context*, unsigned char* pPins) override {
        if (nReadPinsResult < 0) return nReadPinsResult;
        *pPins = nPins;
        return 0;
    }

private:
    const std::vector<FakeChip>& Bus() {
        if (chips.empty()) {
            m_plain.clear();
            for (int i = 0; i < nDevices; ++i) {
                m_plain.push_back({250,
                                   2 + i,
                                   {static_cast<uint8_t>(1 + i)},
                                   0x0403,
                                   0x6001,
                                   "FT" + std::to_string(i),
                                   "FT232R USB UART"});
            }
            return m_plain;
        }
        return chips;
    }
    const FakeChip& ChipOf(libusb_device* pDev) {
        return Bus()[reinterpret_cast<uintptr_t>(pDev) - 0x1000];
    }
    std::vector<FakeChip> m_plain;
};

class LibftdiBackendTest : public ::testing::Test {
protected:
    FT_HANDLE OpenOrFail(int nDevice = 0) {
        FT_HANDLE h = FT_NO_HANDLE;
        EXPECT_EQ(m_backend.Open(nDevice, &h), FT_OK);
        return h;
    }

    // An empty /sys, /proc and lock folder: the fake chips' ports must not
    // meet whatever this machine has plugged in at the same ports.
    tavik_test::CUsbFixture m_usb;
    CFakeLibftdi m_lib;
    CD2xxLibftdi m_backend{m_lib, m_usb.Root()};
};

// ---------------------------------------------------------------- opening

TEST_F(LibftdiBackendTest, DeviceNumberPicksTheNthChipFound) {
    m_lib.nDevices = 3;
    FT_HANDLE h = OpenOrFail(2);
    ASSERT_EQ(m_lib.openedDevices.size(), 1u);
    EXPECT_EQ(m_lib.openedDevices[0], 0x1002u);
    EXPECT_EQ(m_backend.Close(h), FT_OK);
    // The list libftdi built is freed, entry by entry.
    EXPECT_EQ(m_lib.nListFrees, m_lib.nLists);
}

TEST_F(LibftdiBackendTest, NumberPastTheLastChipIsNotFoundAndLeavesTheHandleAlone) {
    m_lib.nDevices = 2;
    for (int nDevice : {2, 7, -1}) {
        FT_HANDLE h = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(0x1234));
        EXPECT_EQ(m_backend.Open(nDevice, &h), FT_DEVICE_NOT_FOUND) << "device " << nDevice;
        EXPECT_EQ(h, reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(0x1234)));
    }
    EXPECT_TRUE(m_lib.openedDevices.empty());
    EXPECT_EQ(m_lib.nListFrees, m_lib.nLists);
    EXPECT_EQ(m_lib.nDeinits, m_lib.nInits);  // every context given back
    EXPECT_EQ(m_backend.OpenCount(), 0);
}

TEST_F(LibftdiBackendTest, FailuresOnTheWayInGiveEverythingBack) {
    struct Case {
        int nInit, nFind, nOpen;
        FT_STATUS expected;
    };
    const Case cases[] = {
        {-3, 0, 0, FT_DEVICE_NOT_FOUND},   // libusb could not start
        {0, -5, 0, FT_IO_ERROR},           // the bus could not be listed
        {0, 0, -5, FT_DEVICE_NOT_OPENED},  // claimed by someone else
        {0, 0, -8, FT_DEVICE_NOT_OPENED},  // no permission
        {0, 0, -6, FT_IO_ERROR},           // reset failed
    };
    for (const Case& c : cases) {
        CFakeLibftdi lib;
        lib.nInitResult = c.nInit;
        lib.nFindResult = c.nFind;
        lib.nOpenResult = c.nOpen;
        CD2xxLibftdi backend(lib, m_usb.Root());
        FT_HANDLE h = FT_NO_HANDLE;
        EXPECT_EQ(backend.Open(0, &h), c.expected) << c.nInit << " " << c.nFind << " " << c.nOpen;
        EXPECT_EQ(h, FT_NO_HANDLE);
        EXPECT_EQ(backend.OpenCount(), 0);
        EXPECT_EQ(lib.nCloses, 0);  // nothing was open to close
        EXPECT_EQ(lib.nDeinits, lib.nInits);
        EXPECT_EQ(lib.nListFrees, lib.nLists);
    }
}

TEST_F(LibftdiBackendTest, OpensSoThatTheSerialDriverComesBackOnRelease) {
    FT_HANDLE h = OpenOrFail();
    ASSERT_EQ(m_lib.detachModeAtOpen.size(), 1u);
    EXPECT_EQ(m_lib.detachModeAtOpen[0], AUTO_DETACH_REATACH_SIO_MODULE);
    EXPECT_EQ(m_backend.Close(h), FT_OK);
    EXPECT_EQ(m_lib.nCloses, 1);
    EXPECT_EQ(m_lib.nDeinits, 1);
}

TEST_F(LibftdiBackendTest, HandleIsNeitherNullNorTheNoDeviceValueAndIsNotReused) {
    FT_HANDLE h1 = OpenOrFail();
    EXPECT_NE(h1, nullptr);
    EXPECT_NE(h1, FT_NO_HANDLE);
    EXPECT_EQ(m_backend.Close(h1), FT_OK);
    FT_HANDLE h2 = OpenOrFail();
    EXPECT_NE(h2, h1);
    // The old handle does not reach the new device.
    EXPECT_EQ(m_backend.ResetDevice(h1), FT_INVALID_HANDLE);
    EXPECT_EQ(m_backend.Close(h1), FT_INVALID_HANDLE);
    EXPECT_EQ(m_backend.OpenCount(), 1);
    EXPECT_EQ(m_backend.Close(h2), FT_OK);
}

// ---------------------------------------------------------------- choosing the chip

// A bus as a user with several FTDI chips has it: an Arduino's FT232R, a
// TTL-232R cable, the panel's FT232R without a serial number, and a chip with
// its own product id, which only a search by that id lists.
std::vector<FakeChip> SeveralChips() {
    return {
        {1, 4, {1, 4}, 0x0403, 0x6001, "A50285BI", "FT232R USB UART"},
        {1, 7, {2}, 0x0403, 0x6015, "DN01XYZ", "TTL232R-3V3"},
        {2, 3, {1, 1, 2}, 0x0403, 0x6001, "", "FT232R USB UART"},
        {3, 2, {1}, 0x0403, 0x6666, "CUSTOM1", "Custom board"},
    };
}

class LibftdiChoiceTest : public LibftdiBackendTest {
protected:
    void SetUp() override {
        m_lib.chips = SeveralChips();
        m_backend.SetReporter([this](const std::string& text) { m_reports.push_back(text); });
    }
    void Choose(const std::string& device) {
        tavik::DeviceChoice choice;
        std::string error;
        ASSERT_TRUE(tavik::ParseDeviceChoice(device, choice, error)) << error;
        m_backend.SetChoice(choice);
    }
    // Opens device nDevice; the chip (its index in SeveralChips) opened, or -1.
    int OpenedChip(int nDevice = 0) {
        const size_t nBefore = m_lib.openedDevices.size();
        FT_HANDLE h = FT_NO_HANDLE;
        m_status = m_backend.Open(nDevice, &h);
        if (m_status == FT_OK) m_backend.Close(h);
        if (m_lib.openedDevices.size() == nBefore) return -1;
        return static_cast<int>(m_lib.openedDevices.back() - 0x1000);
    }

    FT_STATUS m_status = FT_OK;
    std::vector<std::string> m_reports;
};

TEST_F(LibftdiChoiceTest, DeviceOpensTheChipItNames) {
    const struct {
        const char* device;
        int nDevice;              // the FT_Open number
        int nChip;                // the chip opened, or -1 for none
        std::pair<int, int> ids;  // what libftdi was asked to list
    } cases[] = {
        {"A50285BI", 0, 0, {0, 0}},
        {"TTL232R-3V3", 0, 1, {0, 0}},
        {"FT232R USB UART", 0, 0, {0, 0}},  // the first of the two
        {"FT232R USB UART", 1, 2, {0, 0}},  // and the second
        {"d:001/007", 0, 1, {0, 0}},
        {"d:2/3", 0, 2, {0, 0}},
        {"p:2-1.1.2", 0, 2, {0, 0}},
        {"p:1-1", 0, -1, {0, 0}},
        {"i:0x0403:0x6015", 0, 1, {0x0403, 0x6015}},
        {"i:1027:24577:1", 0, 2, {0x0403, 0x6001}},
        {"i:0x0403:0x6001:2", 0, -1, {0x0403, 0x6001}},
        {"i:0x0403:0x6666", 0, 3, {0x0403, 0x6666}},  // an id of its own, listed when asked for
        {"CUSTOM1", 0, -1, {0, 0}},                   // but not among the default ids
        {"s:0x0403:0x6015:DN01XYZ", 0, 1, {0x0403, 0x6015}},
        {"s:0x0403:0x6001:DN01XYZ", 0, -1, {0x0403, 0x6001}},
        {"nothing", 0, -1, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.device + "' device " + std::to_string(c.nDevice));
        Choose(c.device);
        m_lib.findIds.clear();
        EXPECT_EQ(OpenedChip(c.nDevice), c.nChip);
        EXPECT_EQ(m_status, c.nChip >= 0 ? FT_OK : FT_DEVICE_NOT_FOUND);
        ASSERT_EQ(m_lib.findIds.size(), 1u);
        EXPECT_EQ(m_lib.findIds[0], c.ids);
    }
    EXPECT_EQ(m_lib.nListFrees, m_lib.nLists);
    EXPECT_EQ(m_lib.nDeinits, m_lib.nInits);
}

TEST_F(LibftdiChoiceTest, StringsAreReadOnlyWhenTheChoiceNeedsThem) {
    Choose("p:1-2");
    EXPECT_EQ(OpenedChip(), 1);
    EXPECT_EQ(m_lib.nStringReads, 0) << "no chip is opened to read its strings";
    m_backend.SetChoice(tavik::DeviceChoice());
    EXPECT_EQ(OpenedChip(), 0);
    EXPECT_EQ(m_lib.nStringReads, 0);
    Choose("TTL232R-3V3");
    EXPECT_EQ(OpenedChip(), 1);
    EXPECT_GT(m_lib.nStringReads, 0);
}

// The settings' [panel] device chooses the chip unless --device or
// TAVIK_DEVICE did; one that is no DEVICE is said, and the first chip driven.
TEST_F(LibftdiChoiceTest, TheSettingsChooseBelowTheCommandLine) {
    m_backend.UseDeviceSetting("TTL232R-3V3");
    EXPECT_EQ(OpenedChip(), 1);
    m_backend.UseDeviceSetting("2");  // the number --list gives it
    EXPECT_EQ(OpenedChip(), 2);
    m_backend.UseDeviceSetting("");
    EXPECT_EQ(OpenedChip(), 0);
    EXPECT_TRUE(m_reports.empty());
    m_backend.UseDeviceSetting("d:1");
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0],
              "[panel] device: 'd:1': d: takes BUS/DEVICE, as in d:001/004; the first chip "
              "found is driven");
    EXPECT_EQ(OpenedChip(), 0);

    Choose("d:2/3");
    m_backend.UseDeviceSetting("TTL232R-3V3");
    EXPECT_EQ(OpenedChip(), 2);
}

// What a person reads when no chip opens, for each reason.
TEST(LibftdiReportTest, SaysWhyNoChipOpened) {
    tavik_test::CUsbFixture usb;  // nothing of this machine's /sys
    struct Case {
        const char* name;
        std::vector<FakeChip> chips;
        const char* device;  // "" : no choice
        int nOpenResult;
        FT_STATUS status;
        const char* report;
    };
    std::vector<FakeChip> noPermission = SeveralChips();
    for (FakeChip& chip : noPermission) chip.nStringsResult = -4;
    const Case cases[] = {
        {"no chip", {}, "", 0, FT_DEVICE_NOT_FOUND, "no FTDI chip found"},
        {"no chip by that name", SeveralChips(), "nothing", 0, FT_DEVICE_NOT_FOUND,
         "no FTDI chip matches 'nothing' ('tavik --list' shows the 3 found)"},
        {"no chip with those ids", SeveralChips(), "i:0x0403:0x6010", 0, FT_DEVICE_NOT_FOUND,
         "no FTDI chip matches 'i:0x0403:0x6010' (none has these ids)"},
        {"no chip on the bus by that name",
         {},
         "A50285BI",
         0,
         FT_DEVICE_NOT_FOUND,
         "no FTDI chip found"},
        {"names unreadable", noPermission, "A50285BI", 0, FT_DEVICE_NOT_FOUND,
         "no FTDI chip matches 'A50285BI': no permission to read the serial number and "
         "description of 3 of the 3 found (the udev rule 60-tavik.rules gives the chips to the "
         "tavik group; see tavik(1))"},
        {"no permission to open", SeveralChips(), "", -8, FT_DEVICE_NOT_OPENED,
         "no permission to open the FTDI chip at 1-1.4 (/dev/bus/usb/001/004): the udev rule "
         "60-tavik.rules gives it to the tavik group; see tavik(1)"},
        {"libusb_open refused", SeveralChips(), "DN01XYZ", -4, FT_DEVICE_NOT_OPENED,
         "no permission to open the FTDI chip DN01XYZ at 1-2 (/dev/bus/usb/001/007): the udev "
         "rule 60-tavik.rules gives it to the tavik group; see tavik(1)"},
        {"claimed by another program", SeveralChips(), "A50285BI", -5, FT_DEVICE_NOT_OPENED,
         "the FTDI chip A50285BI at 1-1.4 is in use: its driver or another program would not "
         "let go of it"},
        {"reset failed", SeveralChips(), "", -6, FT_IO_ERROR,
         "the FTDI chip at 1-1.4 could not be opened (libftdi error -6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeLibftdi lib;
        lib.chips = c.chips;
        lib.nDevices = 0;
        lib.nOpenResult = c.nOpenResult;
        CD2xxLibftdi backend(lib, usb.Root());
        std::vector<std::string> reports;
        backend.SetReporter([&](const std::string& text) { reports.push_back(text); });
        if (*c.device) {
            tavik::DeviceChoice choice;
            std::string error;
            ASSERT_TRUE(tavik::ParseDeviceChoice(c.device, choice, error));
            backend.SetChoice(choice);
        }
        FT_HANDLE h = FT_NO_HANDLE;
        EXPECT_EQ(backend.Open(0, &h), c.status);
        EXPECT_EQ(reports, std::vector<std::string>{c.report});
        // Tried again and again, as a program waiting for its panel does: said once.
        for (int i = 0; i < 5; ++i) backend.Open(0, &h);
        EXPECT_EQ(reports.size(), 1u);
    }
}

TEST_F(LibftdiChoiceTest, ANewReasonIsSaidAndNothingOnceAChipHasOpened) {
    m_lib.chips.clear();
    m_lib.nDevices = 0;
    EXPECT_EQ(OpenedChip(), -1);
    m_lib.chips = SeveralChips();
    m_lib.nOpenResult = -8;
    EXPECT_EQ(OpenedChip(), 0);  // tried, refused
    m_lib.nOpenResult = 0;
    EXPECT_EQ(OpenedChip(), 0);
    EXPECT_EQ(m_status, FT_OK);
    // Gone again after it had opened: nothing more is said.
    m_lib.chips.clear();
    EXPECT_EQ(OpenedChip(), -1);
    ASSERT_EQ(m_reports.size(), 2u);
    EXPECT_EQ(m_reports[0], "no FTDI chip found");
    EXPECT_EQ(m_reports[1].rfind("no permission to open", 0), 0u) << m_reports[1];
}

// A chip whose serial port another program has open is refused before
// anything touches it: claiming it would hang that program's port up.
TEST_F(LibftdiChoiceTest, AChipWhosePortIsOpenElsewhereIsInUse) {
    const tavik_test::CUsbFixture& fixture = m_usb;
    fixture.BindDriver("1-1.4", "ftdi_sio", "ttyUSB0");
    fixture.BindDriver("1-2", "ftdi_sio", "ttyUSB1");
    fixture.OpenIn(4242, "arduino", 7, "/dev/ttyUSB0");

    // The default device 0 is that chip: refused, not swapped for the next one.
    EXPECT_EQ(OpenedChip(), -1);
    EXPECT_EQ(m_status, FT_DEVICE_NOT_OPENED);
    EXPECT_TRUE(m_lib.openedDevices.empty());
    // Named, it is refused all the same.
    Choose("A50285BI");
    EXPECT_EQ(OpenedChip(), -1);
    EXPECT_EQ(m_status, FT_DEVICE_NOT_OPENED);
    // Each said once; the serial number only where it was read to choose the chip.
    EXPECT_EQ(
        m_reports,
        (std::vector<std::string>{
            "the FTDI chip at 1-1.4 is in use: /dev/ttyUSB0 is open in arduino (process 4242)",
            "the FTDI chip A50285BI at 1-1.4 is in use: /dev/ttyUSB0 is open in arduino "
            "(process 4242)"}));
    // Held by the serial driver with its port closed, a chip is free to take.
    Choose("TTL232R-3V3");
    EXPECT_EQ(OpenedChip(), 1);
    EXPECT_EQ(m_status, FT_OK);
}

TEST_F(LibftdiChoiceTest, AChipClaimedThroughLibusbIsInUse) {
    const tavik_test::CUsbFixture& fixture = m_usb;
    fixture.BindDriver("1-1.4", "usbfs");
    EXPECT_EQ(OpenedChip(), -1);
    EXPECT_EQ(m_status, FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(m_reports, std::vector<std::string>{"the FTDI chip at 1-1.4 is in use: another "
                                                  "program has claimed it through libusb"});
}

TEST_F(LibftdiChoiceTest, ListShowsEveryChipWithDefaultIdsAndWhatHoldsIt) {
    const tavik_test::CUsbFixture& fixture = m_usb;
    fixture.BindDriver("1-1.4", "ftdi_sio", "ttyUSB0");
    fixture.OpenIn(4242, "minicom", 3, "/dev/ttyUSB0");
    fixture.BindDriver("1-2", "ftdi_sio", "ttyUSB1");
    m_lib.chips[2].nStringsResult = -4;
    std::vector<tavik::FtdiChip> chips;
    ASSERT_EQ(m_backend.ListChips(chips), FT_OK);
    std::vector<std::string> lines;
    for (size_t i = 0; i < chips.size(); ++i) {
        lines.push_back(tavik::ListLine(static_cast<int>(i), chips[i]));
    }
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "0  A50285BI  \"FT232R USB UART\"  d:001/004  p:1-1.4  ttyUSB0 (ftdi_sio), in "
                  "use: /dev/ttyUSB0 is open in minicom (process 4242)",
                  "1  DN01XYZ  \"TTL232R-3V3\"  d:001/007  p:1-2  ttyUSB1 (ftdi_sio)",
                  "2  ?  ?  d:002/003  p:2-1.1.2  no driver; no permission to read its strings "
                  "(see the udev rule)",
              }));
    EXPECT_TRUE(m_lib.openedDevices.empty()) << "listing opens no chip for the program";
    EXPECT_EQ(m_lib.nListFrees, m_lib.nLists);
    EXPECT_EQ(m_lib.nDeinits, m_lib.nInits);
    EXPECT_TRUE(m_reports.empty());
}

// libusb lists the devices it found last first: the chips are still numbered
// and listed in bus order, the bus first, then the ports from the root down.
TEST_F(LibftdiChoiceTest, ChipsAreNumberedInBusOrderWhateverOrderLibusbListsThem) {
    std::vector<FakeChip> reversed = SeveralChips();
    std::reverse(reversed.begin(), reversed.end());
    // A second chip behind the same hub, listed before its neighbour.
    reversed.insert(reversed.begin(), {1, 9, {1, 10}, 0x0403, 0x6001, "B2", "FT232R USB UART"});
    m_lib.chips = reversed;
    std::vector<tavik::FtdiChip> chips;
    ASSERT_EQ(m_backend.ListChips(chips), FT_OK);
    std::vector<std::string> ports;
    for (const tavik::FtdiChip& chip : chips) ports.push_back(chip.port);
    EXPECT_EQ(ports, (std::vector<std::string>{"1-1.4", "1-1.10", "1-2", "2-1.1.2"}));
    // Device 0 is the chip at 1-1.4, device 2 the one at 1-2.
    EXPECT_EQ(OpenedChip(0), 4);
    EXPECT_EQ(OpenedChip(2), 3);
}

// ---------------------------------------------------------------- closing

TEST_F(LibftdiBackendTest, FailedReleaseIsReportedAndTheHandleStillEnds) {
    FT_HANDLE h = OpenOrFail();
    m_lib.nCloseResult = -1;  // unplugged: the interface cannot be released
    EXPECT_EQ(m_backend.Close(h), FT_IO_ERROR);
    EXPECT_EQ(m_backend.OpenCount(), 0);
    EXPECT_EQ(m_lib.nDeinits, 1);
    // The caller keeps the handle after a failed close and tries again; the
    // retry touches nothing.
    EXPECT_EQ(m_backend.Close(h), FT_INVALID_HANDLE);
    EXPECT_EQ(m_lib.nCloses, 1);
}

TEST(LibftdiBackendLifetimeTest, DevicesStillOpenAreClosedWithTheBackend) {
    CFakeLibftdi lib;
    {
        CD2xxLibftdi backend(lib);
        FT_HANDLE h = FT_NO_HANDLE;
        ASSERT_EQ(backend.Open(0, &h), FT_OK);
    }
    EXPECT_EQ(lib.nCloses, 1);
    EXPECT_EQ(lib.nDeinits, 1);
}

TEST_F(LibftdiBackendTest, ClosedOrForeignHandlesReachNothing) {
    unsigned char nPins = 0xAA;
    BYTE data[1] = {0};
    DWORD nWritten = 99;
    for (FT_HANDLE h : {FT_NO_HANDLE, static_cast<FT_HANDLE>(nullptr),
                        reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(77))}) {
        EXPECT_EQ(m_backend.Close(h), FT_INVALID_HANDLE);
        EXPECT_EQ(m_backend.Write(h, data, 1, &nWritten), FT_INVALID_HANDLE);
        EXPECT_EQ(m_backend.SetBaudRate(h, 38400), FT_INVALID_HANDLE);
        EXPECT_EQ(m_backend.ResetDevice(h), FT_INVALID_HANDLE);
        EXPECT_EQ(m_backend.Purge(h, 3), FT_INVALID_HANDLE);
        EXPECT_EQ(m_backend.SetBitMode(h, 0xFF, 1), FT_INVALID_HANDLE);
        EXPECT_EQ(m_backend.GetBitMode(h, &nPins), FT_INVALID_HANDLE);
    }
    EXPECT_EQ(nPins, 0xAA);
    EXPECT_TRUE(m_lib.writes.empty());
    EXPECT_TRUE(m_lib.programmedRates.empty());
    EXPECT_EQ(m_lib.nCloses, 0);
}

// ---------------------------------------------------------------- the pin rate

TEST_F(LibftdiBackendTest, PinRateIsTheVendorsWhateverTheModeWhenItIsSet) {
    FT_HANDLE h = OpenOrFail();
    // The panel's order: rate first, then bit-bang.
    EXPECT_EQ(m_backend.SetBaudRate(h, 38400), FT_OK);
    EXPECT_EQ(m_backend.SetBitMode(h, 0xFF, FT_BITMODE_ASYNC_BITBANG), FT_OK);
    // Set again while in bit-bang mode, where libftdi would scale it by four.
    EXPECT_EQ(m_backend.SetBaudRate(h, 38400), FT_OK);
    EXPECT_EQ(m_backend.SetBaudRate(h, 9601), FT_OK);
    EXPECT_EQ(m_backend.SetBitMode(h, 0x00, FT_BITMODE_RESET), FT_OK);
    EXPECT_EQ(m_backend.SetBaudRate(h, 115200), FT_OK);
    EXPECT_EQ(m_lib.programmedRates, (std::vector<int>{38400, 38400, 9601, 115200}));
    EXPECT_EQ(m_backend.Close(h), FT_OK);
}

TEST_F(LibftdiBackendTest, RatesLibftdiCannotTakeAreRefusedBeforeReachingIt) {
    FT_HANDLE h = OpenOrFail();
    EXPECT_EQ(m_backend.SetBaudRate(h, 0), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(m_backend.SetBaudRate(h, 0x80000000u), FT_INVALID_BAUD_RATE);
    EXPECT_TRUE(m_lib.programmedRates.empty());
    EXPECT_EQ(m_backend.Close(h), FT_OK);
}

// ---------------------------------------------------------------- data and pins

TEST_F(LibftdiBackendTest, WriteReportsWhatWasSentAndNothingOnFailure) {
    FT_HANDLE h = OpenOrFail();
    BYTE pins[6] = {0x14, 0x34, 0x14, 0x13, 0x33, 0x13};
    DWORD nWritten = 0;
    EXPECT_EQ(m_backend.Write(h, pins, 6, &nWritten), FT_OK);
    EXPECT_EQ(nWritten, 6u);
    ASSERT_EQ(m_lib.writes.size(), 1u);
    EXPECT_EQ(m_lib.writes[0], (std::vector<unsigned char>(pins, pins + 6)));

    m_lib.nWriteResult = -1;
    nWritten = 99;
    EXPECT_EQ(m_backend.Write(h, pins, 6, &nWritten), FT_IO_ERROR);
    EXPECT_EQ(nWritten, 0u);

    // Nothing to send is no transfer.
    EXPECT_EQ(m_backend.Write(h, pins, 0, &nWritten), FT_OK);
    EXPECT_EQ(m_lib.writes.size(), 2u);
    EXPECT_EQ(m_backend.Write(h, nullptr, 3, &nWritten), FT_INVALID_PARAMETER);
    EXPECT_EQ(m_backend.Close(h), FT_OK);
}

TEST_F(LibftdiBackendTest, PurgeFlushesWhatTheMaskNames) {
    FT_HANDLE h = OpenOrFail();
    struct Case {
        ULONG nMask;
        std::vector<char> flushes;
    };
    const Case cases[] = {
        {FT_PURGE_RX | FT_PURGE_TX, {'R', 'T'}},
        {FT_PURGE_RX, {'R'}},
        {FT_PURGE_TX, {'T'}},
        {0, {}},
    };
    for (const Case& c : cases) {
        m_lib.flushes.clear();
        EXPECT_EQ(m_backend.Purge(h, c.nMask), FT_OK);
        EXPECT_EQ(m_lib.flushes, c.flushes) << "mask " << c.nMask;
    }
    m_lib.flushes.clear();
    m_lib.nFlushRxResult = -1;
    EXPECT_EQ(m_backend.Purge(h, 3), FT_IO_ERROR);
    EXPECT_EQ(m_lib.flushes, (std::vector<char>{'R'}));
    EXPECT_EQ(m_backend.Close(h), FT_OK);
}

TEST_F(LibftdiBackendTest, GetBitModeReadsThePins) {
    FT_HANDLE h = OpenOrFail();
    UCHAR nValue = 0;
    m_lib.nPins = 0x0E;  // key 0 held
    EXPECT_EQ(m_backend.GetBitMode(h, &nValue), FT_OK);
    EXPECT_EQ(nValue, 0x0E);

    m_lib.nReadPinsResult = -1;
    nValue = 0x5A;
    EXPECT_EQ(m_backend.GetBitMode(h, &nValue), FT_IO_ERROR);
    EXPECT_EQ(nValue, 0x5A);
    EXPECT_EQ(m_backend.Close(h), FT_OK);
}

// --------------------------------------------------- the real library, no device

// True when the real library lists an FTDI chip on this machine (or cannot
// read the bus); the tests that need the bus to be empty say so and step aside.
// Listing opens nothing, so what those tests assert of Open is left to them.
bool RealChipPresent() {
    CD2xxLibftdi backend;
    std::vector<tavik::FtdiChip> chips;
    return backend.ListChips(chips) != FT_OK || !chips.empty();
}

TEST(LibftdiRealTest, NoChipAtADeviceNumberIsNotFound) {
    CD2xxLibftdi backend;
    FT_HANDLE h = FT_NO_HANDLE;
    EXPECT_EQ(backend.Open(1000, &h), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(h, FT_NO_HANDLE);
    EXPECT_EQ(backend.OpenCount(), 0);
}

TEST(LibftdiRealTest, WithoutAChipDeviceZeroIsNotFound) {
    if (RealChipPresent()) GTEST_SKIP() << "an FTDI chip is plugged in here";
    CD2xxLibftdi backend;
    FT_HANDLE h = FT_NO_HANDLE;
    EXPECT_EQ(backend.Open(0, &h), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(h, FT_NO_HANDLE);
    EXPECT_EQ(backend.OpenCount(), 0);
}

TEST(LibftdiRealTest, PanelOpenFailsWithoutAChipAndMakesNoFurtherCall) {
    if (RealChipPresent()) GTEST_SKIP() << "an FTDI chip is plugged in here";
    CD2xxLibftdi backend;
    tavik::CScopedD2xxBackend scoped(&backend);
    CLcdPanel lcd;
    EXPECT_FALSE(lcd.Open(0));
    EXPECT_FALSE(lcd.IsOpened());
    lcd.Close();
    EXPECT_EQ(backend.OpenCount(), 0);
}

}  // namespace
