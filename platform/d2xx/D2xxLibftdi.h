// The eight D2XX calls over libftdi1, for the Linux program on a real panel.
//
// Device number n is the n-th FTDI chip in bus order among libftdi's default
// vendor/product ids (0x0403 with 0x6001, 0x6010, 0x6011, 0x6014, 0x6015: the
// FT232R/BM, FT2232, FT4232, FT232H and FT-X families), on its first
// interface; with a choice (tavik --device), the n-th of the chips it names.
// The kernel's serial driver is detached while a device is open and given back
// when it is closed.
//
// A chip that another program has (its serial port open, or claimed through
// libusb; see UsbSerialPort.h) is refused with FT_DEVICE_NOT_OPENED, as the
// vendor's library refuses a device open elsewhere, before anything touches it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d2xx/D2xxBackend.h"
#include "d2xx/FtdiChips.h"
#include "proc/ProcFile.h"

struct ftdi_context;
struct ftdi_device_list;
struct libusb_device;

namespace tavik {

// The libftdi calls the backend makes, behind a seam so that tests can stand
// in for the USB side. Each has the libftdi function's contract and results.
class ILibftdi {
public:
    virtual ~ILibftdi() = default;
    virtual int Init(ftdi_context* ftdi) = 0;     // ftdi_init
    virtual void Deinit(ftdi_context* ftdi) = 0;  // ftdi_deinit
    // ftdi_usb_find_all; 0:0 stands for libftdi's default FTDI ids.
    virtual int FindAll(ftdi_context* ftdi, ftdi_device_list** ppList, int nVendor,
                        int nProduct) = 0;
    virtual void ListFree(ftdi_device_list** ppList) = 0;  // ftdi_list_free
    // ftdi_usb_get_strings without the manufacturer; a null serial is not read.
    virtual int GetStrings(ftdi_context* ftdi, libusb_device* pDev, char* pszDescription,
                           int nDescriptionSize, char* pszSerial, int nSerialSize) = 0;
    // What libusb knows of a listed device without opening it.
    virtual int DeviceIds(libusb_device* pDev, int* pnVendor, int* pnProduct) = 0;
    virtual int BusNumber(libusb_device* pDev) = 0;      // libusb_get_bus_number
    virtual int DeviceAddress(libusb_device* pDev) = 0;  // libusb_get_device_address
    virtual int PortNumbers(libusb_device* pDev, uint8_t* pPorts, int nSize) = 0;
    virtual int OpenDev(ftdi_context* ftdi, libusb_device* pDev) = 0;  // ftdi_usb_open_dev
    virtual int Close(ftdi_context* ftdi) = 0;                         // ftdi_usb_close
    virtual int Write(ftdi_context* ftdi, const unsigned char* pBuf, int nSize) = 0;
    virtual int SetBaudrate(ftdi_context* ftdi, int nBaud) = 0;  // ftdi_set_baudrate
    virtual int Reset(ftdi_context* ftdi) = 0;                   // ftdi_usb_reset
    virtual int FlushRx(ftdi_context* ftdi) = 0;                 // ftdi_tciflush
    virtual int FlushTx(ftdi_context* ftdi) = 0;                 // ftdi_tcoflush
    virtual int SetBitmode(ftdi_context* ftdi, unsigned char nMask, unsigned char nMode) = 0;
    virtual int ReadPins(ftdi_context* ftdi, unsigned char* pPins) = 0;  // ftdi_read_pins
};

// The real library.
ILibftdi& SystemLibftdi();

// Which libftdi call a result came from; each numbers its failures its own way.
enum class LibftdiCall {
    Init,
    FindAll,
    OpenDev,
    Close,
    Write,
    SetBaudrate,
    Reset,
    Flush,
    SetBitmode,
    ReadPins,
};

// The D2XX status nearest to what libftdi reported: FT_OK for a result of 0 or
// more, otherwise "not found", "not opened" (busy, claimed by another program,
// no permission), "bad baud rate", "out of resources" or an I/O error.
FT_STATUS LibftdiStatus(LibftdiCall call, int nResult);

class CD2xxLibftdi : public ID2xxBackend {
public:
    // Why a chip could not be opened, as a person reads it.
    using Reporter = std::function<void(const std::string& text)>;

    // What holds a chip is read from /sys and /proc under procRoot, which
    // outlives the backend.
    explicit CD2xxLibftdi(ILibftdi& lib = SystemLibftdi(),
                          const CProcRoot& procRoot = MachineProcRoot());
    // Closes every device still open, as FT_Close would.
    ~CD2xxLibftdi() override;
    CD2xxLibftdi(const CD2xxLibftdi&) = delete;
    CD2xxLibftdi& operator=(const CD2xxLibftdi&) = delete;

    // The chips Open numbers; every chip until this is called. A choice so
    // made (tavik --device, TAVIK_DEVICE) stands over the settings'.
    void SetChoice(const DeviceChoice& choice) {
        m_choice = choice;
        m_bChoiceGiven = true;
    }
    // The settings' [panel] device, unless SetChoice was called; one that is
    // no DEVICE is told of, and the first chip is driven.
    void UseDeviceSetting(const std::string& device) override;
    // Told why an Open failed: no chip, none that the choice names, in use,
    // no permission. A reason is not said again until another has been, and
    // nothing more is said once a chip has been opened.
    void SetReporter(Reporter report) { m_report = std::move(report); }

    // Every chip with libftdi's default ids, in bus order (the bus, then the
    // port path), with its strings and what holds it. FT_OK also when there
    // is none.
    FT_STATUS ListChips(std::vector<FtdiChip>& chips);

    FT_STATUS Open(int nDevice, FT_HANDLE* pHandle) override;
    FT_STATUS Close(FT_HANDLE hDevice) override;
    FT_STATUS Write(FT_HANDLE hDevice, LPVOID pBuffer, DWORD nBytes, LPDWORD pnWritten) override;
    FT_STATUS SetBaudRate(FT_HANDLE hDevice, ULONG nBaud) override;
    FT_STATUS ResetDevice(FT_HANDLE hDevice) override;
    FT_STATUS Purge(FT_HANDLE hDevice, ULONG nMask) override;
    FT_STATUS SetBitMode(FT_HANDLE hDevice, UCHAR nMask, UCHAR nMode) override;
    FT_STATUS GetBitMode(FT_HANDLE hDevice, PUCHAR pValue) override;

    int OpenCount() const { return static_cast<int>(m_devices.size()); }
    // The chips Open numbers now.
    const DeviceChoice& Choice() const { return m_choice; }
    // Whether a chip open now is the one at nBus, nAddress (lsusb's numbers).
    bool HoldsChip(int nBus, int nAddress) const;

private:
    struct Device;
    Device* Find(FT_HANDLE hDevice);
    // The chips of list, gathered into chips (and their libusb devices into devices).
    void Gather(ftdi_context* ctx, ftdi_device_list* pList, bool bStrings,
                std::vector<FtdiChip>& chips, std::vector<libusb_device*>& devices);
    void ReadStrings(ftdi_context* ctx, libusb_device* pDev, FtdiChip& chip);
    void ReportNoneChosen(const std::vector<FtdiChip>& chips);
    void Report(const std::string& text);

    ILibftdi& m_lib;
    const CProcRoot& m_procRoot;
    DeviceChoice m_choice;
    bool m_bChoiceGiven = false;
    Reporter m_report;
    std::string m_lastReported;
    bool m_bOpenedOnce = false;
    // Handles are serial numbers, never reused, so a stale handle kept by a
    // caller after a failed close can never reach a device opened later.
    std::map<uintptr_t, std::unique_ptr<Device>> m_devices;
    uintptr_t m_nNextHandle = 1;
};

}  // namespace tavik
