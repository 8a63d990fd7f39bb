// A stand-in for libftdi1 and the few libusb calls the program makes, so that
// the real, unchanged tavik runs against chips that are not there: the tests
// start it with LD_LIBRARY_PATH naming this library's folder, where it answers
// to both libftdi1.so.2 and libusb-1.0.so.0. Each chip is an emulated panel
// (sim/), so what the program drew can be read back.
//
// TAVIK_FAKE_USB describes the bus, chips separated by ';', each a list of
// key=value separated by ',':
//   bus=1,address=4,ports=1.4,product=0x6001,serial=A50285BI,description=FT232R USB UART
// with vendor=0x0403 and product=0x6001 unless given, and access=denied (the
// chip cannot be opened: no permission) or access=busy (its interface cannot
// be claimed) for chips that refuse.
//
// TAVIK_FAKE_USB_STATE names a file that gets, after every change, one line
// per chip:
//   A50285BI open=1 bitmode=1 driver=detached opens=1 row0=[= Quillomarve = ]
//     row1=[...] violations=0
// (all on one line; first the serial number, or the port for a chip without
// one). driver is "ftdi_sio" while the chip is not open, or after a close that
// let the kernel driver attach again, as libftdi does in
// AUTO_DETACH_REATACH_SIO_MODULE mode.
#include <ftdi.h>
#include <libusb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/EmulatedPanel.h"

namespace {

std::unique_ptr<sim::CEmulatedPanel> MakePanel(sim::ITimeBase& time) {
    auto pPanel = std::make_unique<sim::CEmulatedPanel>(time);
    pPanel->SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz);
    return pPanel;
}

struct Chip {
    int nBus = 1;
    int nAddress = 1;
    std::vector<uint8_t> ports;
    int nVendor = 0x0403;
    int nProduct = 0x6001;
    std::string serial;
    std::string description = "FT232R USB UART";
    std::string access = "ok";

    // In the program's own time, at the slowest oscillator a panel may have.
    sim::CProgramTime time;
    std::unique_ptr<sim::CEmulatedPanel> panel = MakePanel(time);
    FT_HANDLE hPanel = nullptr;
    bool bDetached = false;
    bool bReattach = false;
    int nOpens = 0;
};

bool DefaultIds(int nVendor, int nProduct) {
    return nVendor == 0x0403 && (nProduct == 0x6001 || nProduct == 0x6010 || nProduct == 0x6011 ||
                                 nProduct == 0x6014 || nProduct == 0x6015);
}

std::vector<std::unique_ptr<Chip>> ParseBus(const char* pszText) {
    std::vector<std::unique_ptr<Chip>> chips;
    std::istringstream entries(pszText ? pszText : "");
    for (std::string entry; std::getline(entries, entry, ';');) {
        if (entry.empty()) continue;
        auto pChip = std::make_unique<Chip>();
        std::istringstream fields(entry);
        for (std::string field; std::getline(fields, field, ',');) {
            const size_t nEq = field.find('=');
            if (nEq == std::string::npos) continue;
            const std::string key = field.substr(0, nEq);
            const std::string value = field.substr(nEq + 1);
            const int nValue = static_cast<int>(strtol(value.c_str(), nullptr, 0));
            if (key == "bus") pChip->nBus = nValue;
            if (key == "address") pChip->nAddress = nValue;
            if (key == "vendor") pChip->nVendor = nValue;
            if (key == "product") pChip->nProduct = nValue;
            if (key == "serial") pChip->serial = value;
            if (key == "description") pChip->description = value;
            if (key == "access") pChip->access = value;
            if (key == "ports") {
                std::istringstream ports(value);
                for (std::string port; std::getline(ports, port, '.');) {
                    pChip->ports.push_back(static_cast<uint8_t>(atoi(port.c_str())));
                }
            }
        }
        chips.push_back(std::move(pChip));
    }
    return chips;
}

std::vector<std::unique_ptr<Chip>>& Bus() {
    static std::vector<std::unique_ptr<Chip>> s_chips = ParseBus(getenv("TAVIK_FAKE_USB"));
    return s_chips;
}

std::string NameOf(const Chip& chip) {
    if (!chip.serial.empty()) return chip.serial;
    std::string name = std::to_string(chip.nBus);
    for (size_t i = 0; i < chip.ports.size(); ++i) {
        name += (i == 0 ? "-" : ".") + std::to_string(chip.ports[i]);
    }
    return name;
}

// The whole state, written anew (through a rename, so a reader never sees half
// of it) whenever it differs from what was written last.
void WriteState() {
    const char* pszPath = getenv("TAVIK_FAKE_USB_STATE");
    if (pszPath == nullptr || *pszPath == '\0') return;
    std::string text;
    for (const auto& pChip : Bus()) {
        const Chip& c = *pChip;
        text += NameOf(c) + " open=" + (c.panel->IsOpen() ? "1" : "0") +
                " bitmode=" + std::to_string(c.panel->BitMode()) +
                " driver=" + (c.bDetached ? "detached" : "ftdi_sio") +
                " opens=" + std::to_string(c.nOpens) + " row0=[" + c.panel->RowPicture(0) +
                "] row1=[" + c.panel->RowPicture(1) +
                "] violations=" + std::to_string(c.panel->ViolationCount()) + "\n";
    }
    static std::string s_written;
    if (text == s_written) return;
    s_written = text;
    const std::string temporary = std::string(pszPath) + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
    }
    rename(temporary.c_str(), pszPath);
}

Chip* ChipOfDevice(libusb_device* pDev) { return reinterpret_cast<Chip*>(pDev); }

// An open context keeps its chip where libftdi keeps the libusb handle.
Chip* ChipOfContext(ftdi_context* ftdi) {
    return ftdi ? reinterpret_cast<Chip*>(ftdi->usb_dev) : nullptr;
}

void CopyString(char* pszTo, int nSize, const std::string& from) {
    if (pszTo != nullptr && nSize > 0)
        snprintf(pszTo, static_cast<size_t>(nSize), "%s", from.c_str());
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- libusb

int libusb_get_device_descriptor(libusb_device* dev, struct libusb_device_descriptor* desc) {
    memset(desc, 0, sizeof *desc);
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->idVendor = static_cast<uint16_t>(ChipOfDevice(dev)->nVendor);
    desc->idProduct = static_cast<uint16_t>(ChipOfDevice(dev)->nProduct);
    return 0;
}

uint8_t libusb_get_bus_number(libusb_device* dev) {
    return static_cast<uint8_t>(ChipOfDevice(dev)->nBus);
}

uint8_t libusb_get_device_address(libusb_device* dev) {
    return static_cast<uint8_t>(ChipOfDevice(dev)->nAddress);
}

int libusb_get_port_numbers(libusb_device* dev, uint8_t* port_numbers, int port_numbers_len) {
    const std::vector<uint8_t>& ports = ChipOfDevice(dev)->ports;
    if (static_cast<int>(ports.size()) > port_numbers_len) return LIBUSB_ERROR_OVERFLOW;
    for (size_t i = 0; i < ports.size(); ++i) port_numbers[i] = ports[i];
    return static_cast<int>(ports.size());
}

// ---------------------------------------------------------------- libftdi

int ftdi_init(struct ftdi_context* ftdi) {
    memset(ftdi, 0, sizeof *ftdi);
    ftdi->module_detach_mode = AUTO_DETACH_SIO_MODULE;
    ftdi->interface = 0;
    ftdi->index = INTERFACE_A;
    return 0;
}

void ftdi_deinit(struct ftdi_context* ftdi) {
    if (ftdi != nullptr) ftdi->usb_dev = nullptr;
}

int ftdi_set_interface(struct ftdi_context* ftdi, enum ftdi_interface interface) {
    if (ftdi == nullptr || interface < INTERFACE_ANY || interface > INTERFACE_D) return -1;
    ftdi->index = interface == INTERFACE_ANY ? INTERFACE_A : interface;
    ftdi->interface = ftdi->index - 1;
    return 0;
}

int ftdi_usb_find_all(struct ftdi_context*, struct ftdi_device_list** devlist, int vendor,
                      int product) {
    *devlist = nullptr;
    struct ftdi_device_list** ppNext = devlist;
    int nFound = 0;
    for (const auto& pChip : Bus()) {
        const bool bMatch = vendor == 0 && product == 0
                                ? DefaultIds(pChip->nVendor, pChip->nProduct)
                                : pChip->nVendor == vendor && pChip->nProduct == product;
        if (!bMatch) continue;
        auto* pEntry = static_cast<ftdi_device_list*>(malloc(sizeof(ftdi_device_list)));
        pEntry->next = nullptr;
        pEntry->dev = reinterpret_cast<libusb_device*>(pChip.get());
        *ppNext = pEntry;
        ppNext = &pEntry->next;
        ++nFound;
    }
    return nFound;
}

void ftdi_list_free(struct ftdi_device_list** devlist) {
    while (*devlist != nullptr) {
        ftdi_device_list* pNext = (*devlist)->next;
        free(*devlist);
        *devlist = pNext;
    }
}

int ftdi_usb_get_strings(struct ftdi_context*, struct libusb_device* dev, char* manufacturer,
                         int mnf_len, char* description, int desc_len, char* serial,
                         int serial_len) {
    const Chip& chip = *ChipOfDevice(dev);
    if (chip.access == "denied") return -4;
    if (serial != nullptr && chip.serial.empty()) return -9;
    CopyString(manufacturer, mnf_len, "FTDI");
    CopyString(description, desc_len, chip.description);
    CopyString(serial, serial_len, chip.serial);
    return 0;
}

int ftdi_usb_open_dev(struct ftdi_context* ftdi, struct libusb_device* dev) {
    Chip& chip = *ChipOfDevice(dev);
    if (chip.access == "denied") return -4;
    if (chip.access == "busy") return -5;
    if (chip.panel->Open(0, &chip.hPanel) != FT_OK) return -5;
    ftdi->usb_dev = reinterpret_cast<libusb_device_handle*>(&chip);
    chip.bDetached = ftdi->module_detach_mode != DONT_DETACH_SIO_MODULE;
    chip.bReattach = ftdi->module_detach_mode == AUTO_DETACH_REATACH_SIO_MODULE;
    ++chip.nOpens;
    WriteState();
    return 0;
}

int ftdi_usb_close(struct ftdi_context* ftdi) {
    Chip* pChip = ChipOfContext(ftdi);
    if (pChip == nullptr) return -3;
    pChip->panel->Close(pChip->hPanel);
    pChip->hPanel = nullptr;
    if (pChip->bReattach) pChip->bDetached = false;
    ftdi->usb_dev = nullptr;
    WriteState();
    return 0;
}

int ftdi_usb_reset(struct ftdi_context* ftdi) {
    Chip* pChip = ChipOfContext(ftdi);
    if (pChip == nullptr) return -2;
    return pChip->panel->ResetDevice(pChip->hPanel) == FT_OK ? 0 : -1;
}

int ftdi_set_baudrate(struct ftdi_context* ftdi, int baudrate) {
    Chip* pChip = ChipOfContext(ftdi);
    if (pChip == nullptr) return -3;
    // As libftdi 1.5: four times the rate while bit-bang mode is on.
    const ULONG nRate = static_cast<ULONG>(ftdi->bitbang_enabled ? baudrate * 4 : baudrate);
    return pChip->panel->SetBaudRate(pChip->hPanel, nRate) == FT_OK ? 0 : -2;
}

int ftdi_tciflush(struct ftdi_context* ftdi) {
    Chip* pChip = ChipOfContext(ftdi);
    if (pChip == nullptr) return -2;
    return pChip->panel->Purge(pChip->hPanel, FT_PURGE_RX) == FT_OK ? 0 : -1;
}

int ftdi_tcoflush(struct ftdi_context* ftdi) {
    Chip* pChip = ChipOfContext(ftdi);
    if (pChip == nullptr) return -2;
    return pChip->panel->Purge(pChip->hPanel, FT_PURGE_TX) == FT_OK ? 0 : -1;
}

int ftdi_set_bitmode(struct ftdi_context* ftdi, unsigned char bitmask, unsigned char mode) {
    Chip* pChip = ChipOfContext(ftdi);
    if (pChip == nullptr) return -2;
    if (pChip->panel->SetBitMode(pChip->hPanel, bitmask, mode) != FT_OK) return -1;
    ftdi->bitbang_enabled = mode == BITMODE_RESET ? 0 : 1;
    ftdi->bitbang_mode = mode;
    WriteState();
    return 0;
}

int ftdi_read_pins(struct ftdi_context* ftdi, unsigned char* pins) {
    Chip* pChip = ChipOfContext(ftdi);
    if (pChip == nullptr) return -2;
    return pChip->panel->GetBitMode(pChip->hPanel, pins) == FT_OK ? 0 : -1;
}

int ftdi_write_data(struct ftdi_context* ftdi, const unsigned char* buf, int size) {
    Chip* pChip = ChipOfContext(ftdi);
    if (pChip == nullptr) return -666;
    DWORD nWritten = 0;
    if (pChip->panel->Write(pChip->hPanel, const_cast<unsigned char*>(buf),
                            static_cast<DWORD>(size), &nWritten) != FT_OK) {
        return -1;
    }
    WriteState();
    return static_cast<int>(nWritten);
}

}  // extern "C"
