// The D2XX calls over libftdi1: what libftdi's failures become, how devices are
// numbered, opened and given back, and that the pin rate is the vendor
// library's whatever the order of the calls. A stand-in for libftdi plays the
// USB side; the real library is used for what needs no device.
#include <ftdi.h>
#include <gtest/gtest.h>

#include <vector>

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

// Behaves as libftdi 1.5 does where the backend depends on it: ftdi_init leaves
// the context in auto-detach mode, ftdi_set_bitmode sets the context's bit-bang
// flag, and ftdi_set_baudrate programs four times the rate asked for while that
// flag is set.
class CFakeLibftdi : public tavik::ILibftdi {
public:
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
    std::vector<char> flushes;  // 'R' or 'T'
    int nInits = 0, nDeinits = 0, nCloses = 0, nLists = 0, nListFrees = 0;

    int Init(ftdi_context* ftdi) override {
        ++nInits;
        ftdi->module_detach_mode = AUTO_DETACH_SIO_MODULE;
        ftdi->bitbang_enabled = 0;
        ftdi->usb_dev = nullptr;
        return nInitResult;
    }
    void Deinit(ftdi_context*) override { ++nDeinits; }
    int FindAll(ftdi_context*, ftdi_device_list** ppList) override {
        *ppList = nullptr;
        ftdi_device_list** ppNext = ppList;
        for (int i = 0; i < nDevices; ++i) {
            *ppNext = new ftdi_device_list{nullptr, reinterpret_cast<libusb_device*>(0x1000 + i)};
            ppNext = &(*ppNext)->next;
            ++nLists;
        }
        return nFindResult != 0 ? nFindResult : nDevices;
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
};

class LibftdiBackendTest : public ::testing::Test {
protected:
    FT_HANDLE OpenOrFail(int nDevice = 0) {
        FT_HANDLE h = FT_NO_HANDLE;
        EXPECT_EQ(m_backend.Open(nDevice, &h), FT_OK);
        return h;
    }

    CFakeLibftdi m_lib;
    CD2xxLibftdi m_backend{m_lib};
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
        CD2xxLibftdi backend(lib);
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

// True when the real library finds an FTDI chip on this machine; the tests that
// need the bus to be empty say so and step aside.
bool RealChipPresent() {
    CD2xxLibftdi backend;
    FT_HANDLE h = FT_NO_HANDLE;
    FT_STATUS status = backend.Open(0, &h);
    if (status == FT_OK) backend.Close(h);
    return status != FT_DEVICE_NOT_FOUND;
}

TEST(LibftdiRealTest, NoChipAtADeviceNumberIsNotFound) {
    CD2xxLibftdi backend;
    FT_HANDLE h = FT_NO_HANDLE;
    EXPECT_EQ(backend.Open(1000, &h), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(h, FT_NO_HANDLE);
    EXPECT_EQ(backend.OpenCount(), 0);
}

TEST(LibftdiRealTest, WithoutAChipDeviceZeroIsNotFound) {
    if (RealChipPresent()) GTEST_SKIP() << "an FTDI chip is plugged in (or busy) here";
    CD2xxLibftdi backend;
    FT_HANDLE h = FT_NO_HANDLE;
    EXPECT_EQ(backend.Open(0, &h), FT_DEVICE_NOT_FOUND);
}

TEST(LibftdiRealTest, PanelOpenFailsWithoutAChipAndMakesNoFurtherCall) {
    if (RealChipPresent()) GTEST_SKIP() << "an FTDI chip is plugged in (or busy) here";
    CD2xxLibftdi backend;
    tavik::CScopedD2xxBackend scoped(&backend);
    CLcdPanel lcd;
    EXPECT_FALSE(lcd.Open(0));
    EXPECT_FALSE(lcd.IsOpened());
    lcd.Close();
    EXPECT_EQ(backend.OpenCount(), 0);
}

}  // namespace
