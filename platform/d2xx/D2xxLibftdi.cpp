#include "d2xx/D2xxLibftdi.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "d2xx/UsbSerialPort.h"

namespace tavik {

namespace {

class CSystemLibftdi : public ILibftdi {
public:
    int Init(ftdi_context* ftdi) override { return ftdi_init(ftdi); }
    void Deinit(ftdi_context* ftdi) override { ftdi_deinit(ftdi); }
    int FindAll(ftdi_context* ftdi, ftdi_device_list** ppList, int nVendor, int nProduct) override {
        return ftdi_usb_find_all(ftdi, ppList, nVendor, nProduct);
    }
    void ListFree(ftdi_device_list** ppList) override { ftdi_list_free(ppList); }
    int GetStrings(ftdi_context* ftdi, libusb_device* pDev, char* pszDescription,
                   int nDescriptionSize, char* pszSerial, int nSerialSize) override {
        return ftdi_usb_get_strings(ftdi, pDev, nullptr, 0, pszDescription, nDescriptionSize,
                                    pszSerial, nSerialSize);
    }
    int DeviceIds(libusb_device* pDev, int* pnVendor, int* pnProduct) override {
        libusb_device_descriptor desc{};
        const int nResult = libusb_get_device_descriptor(pDev, &desc);
        if (nResult < 0) return nResult;
        *pnVendor = desc.idVendor;
        *pnProduct = desc.idProduct;
        return 0;
    }
    int BusNumber(libusb_device* pDev) override { return libusb_get_bus_number(pDev); }
    int DeviceAddress(libusb_device* pDev) override { return libusb_get_device_address(pDev); }
    int PortNumbers(libusb_device* pDev, uint8_t* pPorts, int nSize) override {
        return libusb_get_port_numbers(pDev, pPorts, nSize);
    }
    int OpenDev(ftdi_context* ftdi, libusb_device* pDev) override {
        return ftdi_usb_open_dev(ftdi, pDev);
    }
    int Close(ftdi_context* ftdi) override { return ftdi_usb_close(ftdi); }
    int Write(ftdi_context* ftdi, const unsigned char* pBuf, int nSize) override {
        return ftdi_write_data(ftdi, pBuf, nSize);
    }
    int SetBaudrate(ftdi_context* ftdi, int nBaud) override {
        return ftdi_set_baudrate(ftdi, nBaud);
    }
    int Reset(ftdi_context* ftdi) override { return ftdi_usb_reset(ftdi); }
    int FlushRx(ftdi_context* ftdi) override { return ftdi_tciflush(ftdi); }
    int FlushTx(ftdi_context* ftdi) override { return ftdi_tcoflush(ftdi); }
    int SetBitmode(ftdi_context* ftdi, unsigned char nMask, unsigned char nMode) override {
        return ftdi_set_bitmode(ftdi, nMask, nMode);
    }
    int ReadPins(ftdi_context* ftdi, unsigned char* pPins) override {
        return ftdi_read_pins(ftdi, pPins);
    }
};

}  // namespace

ILibftdi& SystemLibftdi() {
    static CSystemLibftdi s_lib;
    return s_lib;
}

// libftdi's failure numbers, per function, as its documentation and source
// (1.5) give them.
FT_STATUS LibftdiStatus(LibftdiCall call, int nResult) {
    if (nResult >= 0) return FT_OK;
    switch (call) {
        case LibftdiCall::Init:
            // -3: libusb could not start, i.e. this machine has no USB to look
            // at, so there is no device; -1, -2: out of memory.
            return nResult == -3 ? FT_DEVICE_NOT_FOUND : FT_INSUFFICIENT_RESOURCES;
        case LibftdiCall::FindAll:
            if (nResult == -3) return FT_INSUFFICIENT_RESOURCES;
            if (nResult == -5 || nResult == -6) return FT_IO_ERROR;  // the bus could not be read
            break;
        case LibftdiCall::OpenDev:
            switch (nResult) {
                case -3:   // configuration busy: another driver holds it
                case -4:   // libusb_open refused: no permission, or gone since listed
                case -5:   // interface claimed by another program or driver
                case -8:   // no permission
                case -11:  // the serial driver would not let go
                    return FT_DEVICE_NOT_OPENED;
                case -6:  // reset failed
                case -7:  // setting the initial baud rate failed
                case -9:  // descriptors unreadable
                case -10:
                case -12:
                    return FT_IO_ERROR;
                default:
                    break;
            }
            break;
        case LibftdiCall::Close:
            if (nResult == -1) return FT_IO_ERROR;  // the interface could not be released
            if (nResult == -3) return FT_INVALID_HANDLE;
            break;
        case LibftdiCall::Write:
            if (nResult == -1) return FT_IO_ERROR;  // bulk transfer failed
            if (nResult == -666) return FT_INVALID_HANDLE;
            break;
        case LibftdiCall::SetBaudrate:
            if (nResult == -1) return FT_INVALID_BAUD_RATE;  // not reachable within 5 %
            if (nResult == -2) return FT_IO_ERROR;
            if (nResult == -3) return FT_INVALID_HANDLE;
            break;
        case LibftdiCall::Reset:
        case LibftdiCall::Flush:
        case LibftdiCall::SetBitmode:
        case LibftdiCall::ReadPins:
            if (nResult == -1) return FT_IO_ERROR;  // the control transfer failed
            if (nResult == -2) return FT_INVALID_HANDLE;
            break;
    }
    return FT_OTHER_ERROR;
}

struct CD2xxLibftdi::Device {
    explicit Device(ILibftdi& lib) : m_lib(lib) {}
    ~Device() {
        if (m_bOpen) m_lib.Close(&m_ctx);
        m_lib.Deinit(&m_ctx);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    ILibftdi& m_lib;
    ftdi_context m_ctx{};  // zeroed, so that deinit after a failed init is safe
    bool m_bOpen = false;
    int m_nBus = 0;  // where the chip is, for the news of it going
    int m_nAddress = 0;
};

CD2xxLibftdi::CD2xxLibftdi(ILibftdi& lib, const CProcRoot& procRoot)
    : m_lib(lib), m_procRoot(procRoot) {}

CD2xxLibftdi::~CD2xxLibftdi() = default;

CD2xxLibftdi::Device* CD2xxLibftdi::Find(FT_HANDLE hDevice) {
    auto it = m_devices.find(reinterpret_cast<uintptr_t>(hDevice));
    return it == m_devices.end() ? nullptr : it->second.get();
}

void CD2xxLibftdi::UseDeviceSetting(const std::string& device) {
    if (m_bChoiceGiven) return;
    DeviceChoice choice;
    std::string error;
    if (!ParseDeviceChoice(device, choice, error)) {
        if (m_report) m_report("[panel] device: " + error + "; the first chip found is driven");
        choice = DeviceChoice();
    }
    if (choice.given == m_choice.given) return;
    m_choice = choice;
    // Another chip: what keeps it from opening is news again.
    m_bOpenedOnce = false;
    m_lastReported.clear();
}

void CD2xxLibftdi::Report(const std::string& text) {
    if (m_bOpenedOnce || text == m_lastReported) return;
    m_lastReported = text;
    if (m_report) m_report(text);
}

// The USB strings of one chip. A chip without a serial number fails the read
// of it (-9); its description is then read alone.
void CD2xxLibftdi::ReadStrings(ftdi_context* ctx, libusb_device* pDev, FtdiChip& chip) {
    char szDescription[128] = "";
    char szSerial[128] = "";
    int nResult =
        m_lib.GetStrings(ctx, pDev, szDescription, sizeof szDescription, szSerial, sizeof szSerial);
    if (nResult == -9) {
        szSerial[0] = '\0';
        nResult = m_lib.GetStrings(ctx, pDev, szDescription, sizeof szDescription, nullptr, 0);
    }
    chip.bStringsRead = nResult >= 0;
    chip.bNoPermission = nResult == -4;
    if (chip.bStringsRead) {
        szDescription[sizeof szDescription - 1] = '\0';
        szSerial[sizeof szSerial - 1] = '\0';
        chip.description = szDescription;
        chip.serial = szSerial;
    }
}

void CD2xxLibftdi::Gather(ftdi_context* ctx, ftdi_device_list* pList, bool bStrings,
                          std::vector<FtdiChip>& chips, std::vector<libusb_device*>& devices) {
    struct Found {
        FtdiChip chip;
        libusb_device* pDev;
        std::vector<uint8_t> ports;
    };
    std::vector<Found> found;
    for (ftdi_device_list* pEntry = pList; pEntry != nullptr; pEntry = pEntry->next) {
        Found f{FtdiChip(), pEntry->dev, {}};
        FtdiChip& chip = f.chip;
        m_lib.DeviceIds(f.pDev, &chip.nVendor, &chip.nProduct);
        chip.nBus = m_lib.BusNumber(f.pDev);
        chip.nAddress = m_lib.DeviceAddress(f.pDev);
        uint8_t ports[16];
        const int nPorts = m_lib.PortNumbers(f.pDev, ports, sizeof ports);
        if (nPorts > 0) {
            f.ports.assign(ports, ports + nPorts);
            chip.port = std::to_string(chip.nBus);
            for (int i = 0; i < nPorts; ++i) {
                chip.port += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
            }
        }
        found.push_back(std::move(f));
    }
    // libusb lists the devices it found last first. Numbered in bus order
    // instead (the bus, then the ports from the root down, then the device
    // number), a chip keeps its number however the bus was enumerated, and
    // the first chip is the one nearest the start of the bus.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.chip.nBus != b.chip.nBus) return a.chip.nBus < b.chip.nBus;
        if (a.ports != b.ports) return a.ports < b.ports;
        return a.chip.nAddress < b.chip.nAddress;
    });
    for (Found& f : found) {
        if (bStrings) ReadStrings(ctx, f.pDev, f.chip);
        chips.push_back(std::move(f.chip));
        devices.push_back(f.pDev);
    }
}

void CD2xxLibftdi::ReportNoneChosen(const std::vector<FtdiChip>& chips) {
    const std::string matches = "no FTDI chip matches '" + m_choice.given + "'";
    const bool bIds = m_choice.ByIds();
    if (chips.empty()) {
        // Only the chips with the ids named were looked for.
        Report(bIds ? matches + " (none has these ids)" : std::string("no FTDI chip found"));
        return;
    }
    if (m_choice.kind == DeviceChoice::Any) return;  // a device number past the last chip
    int nUnread = 0;
    for (const FtdiChip& chip : chips) nUnread += chip.bNoPermission ? 1 : 0;
    if (m_choice.NeedsStrings() && nUnread > 0) {
        Report(matches + ": no permission to read the serial number and description of " +
               std::to_string(nUnread) + " of the " + std::to_string(chips.size()) +
               " found (the udev rule 60-tavik.rules gives the chips to the tavik group; "
               "see tavik(1))");
        return;
    }
    Report(matches + " ('tavik --list' shows the " + std::to_string(chips.size()) + " found)");
}

FT_STATUS CD2xxLibftdi::Open(int nDevice, FT_HANDLE* pHandle) {
    if (pHandle == nullptr) return FT_INVALID_PARAMETER;
    if (nDevice < 0) return FT_DEVICE_NOT_FOUND;

    auto pDevice = std::make_unique<Device>(m_lib);
    ftdi_context* ctx = &pDevice->m_ctx;
    int nResult = m_lib.Init(ctx);
    if (nResult < 0) {
        if (nResult == -3) Report("no FTDI chip found (USB could not be started)");
        return LibftdiStatus(LibftdiCall::Init, nResult);
    }
    // Let libusb detach the kernel's serial driver on claiming the interface
    // and attach it again on release, so that the chip is a serial port again
    // once the program has closed it.
    ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    if (ftdi_set_interface(ctx, INTERFACE_A) < 0) return FT_OTHER_ERROR;

    const bool bIds = m_choice.ByIds();
    ftdi_device_list* pList = nullptr;
    nResult = m_lib.FindAll(ctx, &pList, bIds ? m_choice.nVendor : 0, bIds ? m_choice.nProduct : 0);
    FT_STATUS status = LibftdiStatus(LibftdiCall::FindAll, nResult);
    if (status == FT_OK) {
        std::vector<FtdiChip> chips;
        std::vector<libusb_device*> devices;
        Gather(ctx, pList, m_choice.NeedsStrings(), chips, devices);
        const std::vector<size_t> chosen = SelectChips(m_choice, chips);
        if (static_cast<size_t>(nDevice) >= chosen.size()) {
            ReportNoneChosen(chips);
            status = FT_DEVICE_NOT_FOUND;
        } else {
            const size_t nChosen = chosen[static_cast<size_t>(nDevice)];
            FtdiChip& chip = chips[nChosen];
            chip.held = ReadUsbSerialPortState(m_procRoot, chip.port, 0);
            if (chip.held.InUse()) {
                // Claiming it would hang up the other program's serial port.
                Report(ChipName(chip) + " is in use: " +
                       (chip.held.holder.empty() ? "another program has claimed it through libusb"
                                                 : chip.held.holder));
                status = FT_DEVICE_NOT_OPENED;
            } else {
                // libusb_open holds its own reference to the device, so the
                // list can go once this returns.
                nResult = m_lib.OpenDev(ctx, devices[nChosen]);
                status = LibftdiStatus(LibftdiCall::OpenDev, nResult);
                pDevice->m_nBus = chip.nBus;
                pDevice->m_nAddress = chip.nAddress;
                if (nResult == -4 || nResult == -8) {
                    Report("no permission to open " + ChipName(chip) + " (" + DeviceNode(chip) +
                           "): the udev rule 60-tavik.rules gives it to the tavik group; "
                           "see tavik(1)");
                } else if (nResult == -3 || nResult == -5 || nResult == -11) {
                    Report(ChipName(chip) +
                           " is in use: its driver or another program would not let go of it");
                } else if (status != FT_OK) {
                    Report(ChipName(chip) + " could not be opened (libftdi error " +
                           std::to_string(nResult) + ")");
                }
            }
        }
    } else {
        Report("the USB bus could not be read (libftdi error " + std::to_string(nResult) + ")");
    }
    // Also after a failure: libftdi may have listed some devices before it.
    m_lib.ListFree(&pList);
    if (status != FT_OK) return status;

    m_bOpenedOnce = true;
    pDevice->m_bOpen = true;
    uintptr_t nHandle = m_nNextHandle++;
    m_devices.emplace(nHandle, std::move(pDevice));
    *pHandle = reinterpret_cast<FT_HANDLE>(nHandle);
    return FT_OK;
}

bool CD2xxLibftdi::HoldsChip(int nBus, int nAddress) const {
    for (const auto& device : m_devices) {
        if (device.second->m_nBus == nBus && device.second->m_nAddress == nAddress) return true;
    }
    return false;
}

FT_STATUS CD2xxLibftdi::ListChips(std::vector<FtdiChip>& chips) {
    chips.clear();
    ftdi_context ctx{};
    int nResult = m_lib.Init(&ctx);
    if (nResult < 0) {
        m_lib.Deinit(&ctx);
        // No USB on this machine: no chip either.
        return nResult == -3 ? FT_OK : LibftdiStatus(LibftdiCall::Init, nResult);
    }
    ftdi_device_list* pList = nullptr;
    nResult = m_lib.FindAll(&ctx, &pList, 0, 0);
    const FT_STATUS status = LibftdiStatus(LibftdiCall::FindAll, nResult);
    if (status == FT_OK) {
        std::vector<libusb_device*> devices;
        Gather(&ctx, pList, true, chips, devices);
        for (FtdiChip& chip : chips) chip.held = ReadUsbSerialPortState(m_procRoot, chip.port, 0);
    }
    m_lib.ListFree(&pList);
    m_lib.Deinit(&ctx);
    return status;
}

FT_STATUS CD2xxLibftdi::Close(FT_HANDLE hDevice) {
    auto it = m_devices.find(reinterpret_cast<uintptr_t>(hDevice));
    if (it == m_devices.end()) return FT_INVALID_HANDLE;
    // The libusb handle is closed whatever the release reports (a device
    // unplugged cannot be released), so the handle ends here in every case; a
    // caller that tries again gets FT_INVALID_HANDLE.
    Device& device = *it->second;
    int nResult = m_lib.Close(&device.m_ctx);
    device.m_bOpen = false;
    m_devices.erase(it);
    return LibftdiStatus(LibftdiCall::Close, nResult);
}

FT_STATUS CD2xxLibftdi::Write(FT_HANDLE hDevice, LPVOID pBuffer, DWORD nBytes, LPDWORD pnWritten) {
    Device* pDevice = Find(hDevice);
    if (pDevice == nullptr) return FT_INVALID_HANDLE;
    if (pnWritten != nullptr) *pnWritten = 0;
    if (nBytes == 0) return FT_OK;
    if (pBuffer == nullptr || nBytes > static_cast<DWORD>(INT_MAX)) return FT_INVALID_PARAMETER;
    int nResult = m_lib.Write(&pDevice->m_ctx, static_cast<const unsigned char*>(pBuffer),
                              static_cast<int>(nBytes));
    if (nResult >= 0 && pnWritten != nullptr) *pnWritten = static_cast<DWORD>(nResult);
    return LibftdiStatus(LibftdiCall::Write, nResult);
}

// The pin rate. In bit-bang mode the chip clocks its pins from the same
// baud-rate divisor as its serial port; FTDI's bit-bang note (AN232R-01, "Bit
// Bang Modes for the FT232R and FT245R") puts that clock at 16 times the baud
// rate set. At the panel's 38400 the divisor is 3 MHz / 38400 = 78.125, and the
// pins can change up to 38400 x 16 = 614,400 times a second. The vendor's
// FT_SetBaudRate programs that divisor in either mode. libftdi's
// ftdi_set_baudrate does too in serial mode, but once bit-bang is on it asks
// for four times the rate (38400 -> 153,600, divisor 19.53), so the pins would
// run four times as fast as under the vendor's library whenever the rate is
// set after the mode. Hiding the bit-bang flag from it for this one call gives
// the vendor's divisor at every rate, in every order of calls.
FT_STATUS CD2xxLibftdi::SetBaudRate(FT_HANDLE hDevice, ULONG nBaud) {
    Device* pDevice = Find(hDevice);
    if (pDevice == nullptr) return FT_INVALID_HANDLE;
    if (nBaud == 0 || nBaud > static_cast<ULONG>(INT_MAX)) return FT_INVALID_BAUD_RATE;
    ftdi_context* ctx = &pDevice->m_ctx;
    unsigned char bBitbang = ctx->bitbang_enabled;
    ctx->bitbang_enabled = 0;
    int nResult = m_lib.SetBaudrate(ctx, static_cast<int>(nBaud));
    ctx->bitbang_enabled = bBitbang;
    return LibftdiStatus(LibftdiCall::SetBaudrate, nResult);
}

FT_STATUS CD2xxLibftdi::ResetDevice(FT_HANDLE hDevice) {
    Device* pDevice = Find(hDevice);
    if (pDevice == nullptr) return FT_INVALID_HANDLE;
    return LibftdiStatus(LibftdiCall::Reset, m_lib.Reset(&pDevice->m_ctx));
}

FT_STATUS CD2xxLibftdi::Purge(FT_HANDLE hDevice, ULONG nMask) {
    Device* pDevice = Find(hDevice);
    if (pDevice == nullptr) return FT_INVALID_HANDLE;
    // The vendor's RX is what the chip has received for the host, TX what the
    // host has queued for the chip: libftdi's tciflush and tcoflush. (Its older
    // purge_rx/purge_tx calls have the two the other way round.)
    if (nMask & FT_PURGE_RX) {
        FT_STATUS status = LibftdiStatus(LibftdiCall::Flush, m_lib.FlushRx(&pDevice->m_ctx));
        if (status != FT_OK) return status;
    }
    if (nMask & FT_PURGE_TX) {
        return LibftdiStatus(LibftdiCall::Flush, m_lib.FlushTx(&pDevice->m_ctx));
    }
    return FT_OK;
}

FT_STATUS CD2xxLibftdi::SetBitMode(FT_HANDLE hDevice, UCHAR nMask, UCHAR nMode) {
    Device* pDevice = Find(hDevice);
    if (pDevice == nullptr) return FT_INVALID_HANDLE;
    return LibftdiStatus(LibftdiCall::SetBitmode, m_lib.SetBitmode(&pDevice->m_ctx, nMask, nMode));
}

// The instantaneous pin levels, read from the chip, not from the bytes
// received in bit-bang mode.
FT_STATUS CD2xxLibftdi::GetBitMode(FT_HANDLE hDevice, PUCHAR pValue) {
    Device* pDevice = Find(hDevice);
    if (pDevice == nullptr) return FT_INVALID_HANDLE;
    if (pValue == nullptr) return FT_INVALID_PARAMETER;
    unsigned char nPins = 0;
    FT_STATUS status =
        LibftdiStatus(LibftdiCall::ReadPins, m_lib.ReadPins(&pDevice->m_ctx, &nPins));
    if (status == FT_OK) *pValue = nPins;
    return status;
}

}  // namespace tavik
