#include "UsbdevfsBench.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "ChildProcess.h"

namespace tavik_test {

namespace {

constexpr int kUsbMajor = 189;
constexpr int kTtyUsbMajor = 188;
const char kHostController[] = "/sys/devices/pci0000:00/0000:00:14.0";

// Standard and FTDI vendor requests.
constexpr uint8_t kGetDescriptor = 0x06;
constexpr uint8_t kSioReset = 0x00;
constexpr uint8_t kSioModemCtrl = 0x01;
constexpr uint8_t kSioFlowCtrl = 0x02;
constexpr uint8_t kSioBaudRate = 0x03;
constexpr uint8_t kSioData = 0x04;
constexpr uint8_t kSioPollModemStatus = 0x05;
constexpr uint8_t kSioEventChar = 0x06;
constexpr uint8_t kSioErrorChar = 0x07;
constexpr uint8_t kSioSetLatency = 0x09;
constexpr uint8_t kSioGetLatency = 0x0A;
constexpr uint8_t kSioSetBitMode = 0x0B;
constexpr uint8_t kSioReadPins = 0x0C;

// What the chip answers for the modem status: CTS and DSR high, the
// transmitter empty.
const uint8_t kModemStatus[2] = {0x31, 0x60};

std::string Hex2(unsigned n) {
    char sz[8];
    std::snprintf(sz, sizeof sz, "%02x", n & 0xFFu);
    return sz;
}

std::string Hex4(unsigned n) {
    char sz[8];
    std::snprintf(sz, sizeof sz, "%04x", n & 0xFFFFu);
    return sz;
}

std::string Three(int n) {
    char sz[8];
    std::snprintf(sz, sizeof sz, "%03d", n);
    return sz;
}

void Put16(std::vector<uint8_t>& bytes, unsigned n) {
    bytes.push_back(static_cast<uint8_t>(n & 0xFF));
    bytes.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t b : bytes) s += Hex2(b);
    return s;
}

int BusOf(const std::string& port) { return std::atoi(port.c_str()); }

// "1-3.2" -> "/sys/devices/.../usb1/1-3/1-3.2".
std::string SysPathOfPort(const std::string& port) {
    std::string path = std::string(kHostController) + "/usb" + std::to_string(BusOf(port));
    for (size_t i = port.find('-'); i != std::string::npos; i = port.find('.', i + 1)) {
        path += "/" + port.substr(0, port.find('.', i + 1));
    }
    return path;
}

// The device and configuration descriptors, as the kernel's "descriptors"
// attribute holds them (bus order, little-endian).
std::vector<uint8_t> Descriptors(int nClass, int nVendor, int nProduct, int nBcd, bool bSerial,
                                 int nInterfaces, int nPacket, bool bHub) {
    std::vector<uint8_t> d = {18, 1};
    Put16(d, 0x0200);
    d.insert(d.end(), {static_cast<uint8_t>(nClass), 0, 0, bHub ? uint8_t{64} : uint8_t{8}});
    Put16(d, static_cast<unsigned>(nVendor));
    Put16(d, static_cast<unsigned>(nProduct));
    Put16(d, static_cast<unsigned>(nBcd));
    d.insert(d.end(), {1, 2, static_cast<uint8_t>(bSerial ? 3 : 0), 1});
    const int nEndpoints = bHub ? 1 : 2;
    const unsigned nTotal = 9 + static_cast<unsigned>(nInterfaces) * (9 + 7u * nEndpoints);
    d.insert(d.end(), {9, 2});
    Put16(d, nTotal);
    d.insert(d.end(), {static_cast<uint8_t>(nInterfaces), 1, 0, 0xA0, 45});
    for (int i = 0; i < nInterfaces; ++i) {
        const uint8_t nIfClass = bHub ? 9 : 0xFF;
        d.insert(d.end(),
                 {9, 4, static_cast<uint8_t>(i), 0, static_cast<uint8_t>(nEndpoints), nIfClass,
                  static_cast<uint8_t>(bHub ? 0 : 0xFF), static_cast<uint8_t>(bHub ? 0 : 0xFF),
                  static_cast<uint8_t>(bHub ? 0 : 2)});
        if (bHub) {
            d.insert(d.end(), {7, 5, 0x81, 3});
            Put16(d, 2);
            d.push_back(12);
            continue;
        }
        // Port A has endpoints 0x81 and 0x02, port B 0x83 and 0x04.
        d.insert(d.end(), {7, 5, static_cast<uint8_t>(0x81 + 2 * i), 2});
        Put16(d, static_cast<unsigned>(nPacket));
        d.push_back(0);
        d.insert(d.end(), {7, 5, static_cast<uint8_t>(0x02 + 2 * i), 2});
        Put16(d, static_cast<unsigned>(nPacket));
        d.push_back(0);
    }
    return d;
}

// A usb_device as umockdev's record format has it; values end in a newline,
// as the kernel's do.
std::string DeviceText(const std::string& sysPath, const std::string& port, int nDevnum,
                       int nVendor, int nProduct, int nBcd, int nInterfaces, bool bHighSpeed,
                       const std::vector<uint8_t>& descriptors,
                       const std::vector<std::pair<std::string, std::string>>& strings,
                       bool bNode) {
    const int nBus = BusOf(port);
    const int nMinor = (nBus - 1) * 128 + nDevnum - 1;
    const std::string node = "bus/usb/" + Three(nBus) + "/" + Three(nDevnum);
    const size_t nDash = port.find('-');
    std::string text = "P: " + sysPath.substr(4) + "\n";
    if (bNode) text += "N: " + node + "\n";
    text += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: DEVNAME=/dev/" + node +
            "\nE: BUSNUM=" + Three(nBus) + "\nE: DEVNUM=" + Three(nDevnum) +
            "\nE: MAJOR=" + std::to_string(kUsbMajor) + "\nE: MINOR=" + std::to_string(nMinor) +
            "\nE: PRODUCT=" + Hex4(static_cast<unsigned>(nVendor)).substr(1) + "/" +
            Hex4(static_cast<unsigned>(nProduct)) + "/" + Hex4(static_cast<unsigned>(nBcd)) + "\n";
    auto attribute = [&](const std::string& name, const std::string& value) {
        text += "A: " + name + "=" + value + "\\n\n";
    };
    attribute("busnum", std::to_string(nBus));
    attribute("devnum", std::to_string(nDevnum));
    attribute("dev", std::to_string(kUsbMajor) + ":" + std::to_string(nMinor));
    attribute("devpath", nDash == std::string::npos ? "0" : port.substr(nDash + 1));
    attribute("idVendor", Hex4(static_cast<unsigned>(nVendor)));
    attribute("idProduct", Hex4(static_cast<unsigned>(nProduct)));
    attribute("bcdDevice", Hex4(static_cast<unsigned>(nBcd)));
    attribute("bConfigurationValue", "1");
    attribute("bNumConfigurations", "1");
    attribute("bNumInterfaces", " " + std::to_string(nInterfaces));
    attribute("bMaxPower", "90mA");
    attribute("speed", bHighSpeed ? "480" : "12");
    attribute("version", " 2.00");
    for (const auto& [name, value] : strings) {
        if (!value.empty()) attribute(name, value);
    }
    text += "H: descriptors=" + HexBytes(descriptors) + "\n";
    return text;
}

std::string InterfaceText(const std::string& sysPath, const std::string& port, int nInterface,
                          const ChipSpec& spec) {
    std::string text = "P: " + sysPath.substr(4) + "/" + port + ":1." + std::to_string(nInterface) +
                       "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: INTERFACE=255/255/255\n"
                       "E: PRODUCT=403/" +
                       Hex4(static_cast<unsigned>(spec.nProduct)) + "/" +
                       Hex4(static_cast<unsigned>(spec.nBcdDevice)) + "\n";
    auto attribute = [&](const std::string& name, const std::string& value) {
        text += "A: " + name + "=" + value + "\\n\n";
    };
    attribute("bInterfaceNumber", Hex2(static_cast<unsigned>(nInterface)));
    attribute("bAlternateSetting", " 0");
    attribute("bNumEndpoints", "02");
    attribute("bInterfaceClass", "ff");
    attribute("bInterfaceSubClass", "ff");
    attribute("bInterfaceProtocol", "ff");
    attribute("interface", spec.product);
    return text;
}

FtdiFamily FamilyOf(const ChipSpec& spec) {
    if (spec.nBcdDevice >= 0x0700 && spec.nBcdDevice <= 0x0900) return FtdiFamily::H;
    return spec.nInterfaces > 1 ? FtdiFamily::DualPort : FtdiFamily::R;
}

// A USB string descriptor: UTF-16LE of an ASCII text.
std::vector<uint8_t> StringDescriptor(const std::string& text) {
    std::vector<uint8_t> d = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char c : text) d.insert(d.end(), {static_cast<uint8_t>(c), 0});
    return d;
}

}  // namespace

// The chips of the benches that still stand; what umockdev's worker thread
// calls in for any other is turned away.
std::set<CUsbdevfsChip*>& LiveChips() {
    static std::set<CUsbdevfsChip*> s_chips;
    return s_chips;
}

std::recursive_mutex& CUsbdevfsBench::Lock() {
    static std::recursive_mutex s_mutex;
    return s_mutex;
}

// ---------------------------------------------------------------- the chip

struct CUsbdevfsChip::Client {
    unsigned nGeneration = 0;
    std::deque<UMockdevIoctlData*> reapable;  // completed URBs, owned
    bool bClaimed[4] = {};
};

struct CUsbdevfsChip::Impl {
    sim::CProgramTime time;
    // At the slowest oscillator a panel may have, as tavik-sim's.
    std::unique_ptr<sim::CEmulatedPanel> pPanel = [this] {
        auto p = std::make_unique<sim::CEmulatedPanel>(time);
        p->SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz);
        return p;
    }();
    FT_HANDLE hPanel = nullptr;
    bool bPanelOpen = false;
    bool bPlugged = false;
    unsigned nGeneration = 0;
    int nDevnum = 0;
    std::string attachedNode;  // the node the handler serves
    GObject* pHandler = nullptr;
    Driver drivers[4] = {};
    UMockdevIoctlClient* claimedBy[4] = {};
    bool bRefusesRelease = false;
    uint8_t nLatency = 16;
    int nOpens = 0;
    int nDisconnectClaims = 0;
    size_t nPinBytes = 0;
    std::vector<std::string> log;
    std::vector<long long> openTimes;
    std::map<UMockdevIoctlClient*, Client> clients;
};

CUsbdevfsChip::CUsbdevfsChip(CUsbdevfsBench& bench, const ChipSpec& spec)
    : m_bench(bench), m_spec(spec), m_pImpl(std::make_shared<Impl>()) {
    m_pImpl->nDevnum = spec.nDevnum;
}

sim::CEmulatedPanel& CUsbdevfsChip::Panel() { return *m_pImpl->pPanel; }

std::string CUsbdevfsChip::DevNode() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return "/dev/bus/usb/" + Three(BusOf(m_spec.port)) + "/" + Three(m_pImpl->nDevnum);
}

std::string CUsbdevfsChip::SysPath() const { return SysPathOfPort(m_spec.port); }

Driver CUsbdevfsChip::InterfaceDriver(int nInterface) const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return nInterface >= 0 && nInterface < 4 ? m_pImpl->drivers[nInterface] : Driver::None;
}

int CUsbdevfsChip::Opens() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return m_pImpl->nOpens;
}

int CUsbdevfsChip::DisconnectClaims() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return m_pImpl->nDisconnectClaims;
}

size_t CUsbdevfsChip::PinBytes() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return m_pImpl->nPinBytes;
}

bool CUsbdevfsChip::PanelOpen() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return m_pImpl->bPanelOpen;
}

std::vector<std::string> CUsbdevfsChip::Log() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return m_pImpl->log;
}

std::vector<long long> CUsbdevfsChip::OpenTimes() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return m_pImpl->openTimes;
}

void CUsbdevfsChip::SetDriverRefusesRelease(bool bRefuses) {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    m_pImpl->bRefusesRelease = bRefuses;
}

// What the handler does, with the bench locked. Each returns the ioctl's
// result and sets nErrno.
struct ChipHandlerAccess {
    CUsbdevfsChip& chip;
    CUsbdevfsChip::Impl& d;
    UMockdevIoctlClient* pClient;
    CUsbdevfsChip::Client& client;

    void Log(const std::string& line) { d.log.push_back(line); }
    void Unexpected(const std::string& line) {
        Log(line);
        chip.m_bench.Note(chip.m_spec.port + ": " + line);
    }

    // Port A (0) drives the panel while it is claimed.
    void OpenPanel() {
        if (d.bPanelOpen) return;
        if (d.pPanel->Open(0, &d.hPanel) == FT_OK) d.bPanelOpen = true;
    }
    void ClosePanel() {
        if (!d.bPanelOpen) return;
        d.pPanel->Close(d.hPanel);
        d.bPanelOpen = false;
    }

    int Claim(unsigned nInterface, int& nErrno) {
        if (nInterface >= static_cast<unsigned>(chip.m_spec.nInterfaces)) {
            nErrno = ENOENT;
            return -1;
        }
        if (d.claimedBy[nInterface] == pClient) return 0;
        if (d.drivers[nInterface] != Driver::None) {
            nErrno = EBUSY;
            return -1;
        }
        d.claimedBy[nInterface] = pClient;
        client.bClaimed[nInterface] = true;
        d.drivers[nInterface] = Driver::Usbfs;
        chip.m_bench.SetDriverLink(chip, static_cast<int>(nInterface), "usbfs");
        if (nInterface == 0) OpenPanel();
        return 0;
    }

    int Release(unsigned nInterface, int& nErrno) {
        if (nInterface >= 4 || d.claimedBy[nInterface] != pClient) {
            nErrno = EINVAL;
            return -1;
        }
        d.claimedBy[nInterface] = nullptr;
        client.bClaimed[nInterface] = false;
        d.drivers[nInterface] = Driver::None;
        chip.m_bench.SetDriverLink(chip, static_cast<int>(nInterface), nullptr);
        if (nInterface == 0) ClosePanel();
        return 0;
    }

    // The serial driver lets go of interface 0, unless it will not.
    int DetachSerial(unsigned nInterface, int& nErrno) {
        if (d.drivers[nInterface] == Driver::None) {
            nErrno = ENODATA;
            return -1;
        }
        if (d.drivers[nInterface] == Driver::Serial && d.bRefusesRelease) {
            nErrno = EBUSY;
            return -1;
        }
        if (d.drivers[nInterface] == Driver::Usbfs) {
            // The kernel takes it from whichever program had claimed it.
            d.claimedBy[nInterface] = nullptr;
            d.drivers[nInterface] = Driver::None;
            chip.m_bench.SetDriverLink(chip, static_cast<int>(nInterface), nullptr);
            if (nInterface == 0) ClosePanel();
            return 0;
        }
        chip.m_bench.UnbindSerialDriver(chip);
        return 0;
    }

    int AttachSerial(unsigned nInterface, int& nErrno) {
        if (nInterface != 0 || !chip.m_spec.bSerialDriver) {
            // No driver of this machine takes the interface.
            return 0;
        }
        if (d.drivers[0] != Driver::None) {
            nErrno = EBUSY;
            return -1;
        }
        chip.m_bench.BindSerialDriver(chip);
        return 1;  // device_attach: bound
    }

    // An FTDI vendor request, or a standard one; the data stage's bytes go in
    // and out through data (nLength of them room). Returns the bytes read,
    // or -1 for a stall.
    int Control(uint8_t nType, uint8_t nRequest, uint16_t wValue, uint16_t wIndex, uint8_t* pData,
                int nLength) {
        if (nType == 0x80 && nRequest == kGetDescriptor)
            return GetDescriptor(wValue, pData, nLength);
        if ((nType & 0x60) != 0x40) {
            Unexpected("standard request " + Hex2(nType) + "/" + Hex2(nRequest) + " not answered");
            return -1;
        }
        const unsigned nPort = wIndex & 0xFFu;
        const bool bPortA = chip.m_spec.nInterfaces == 1 || nPort <= 1;
        const bool bIn = (nType & 0x80) != 0;
        // Port B has no panel; what it is told changes nothing here.
        const bool bPanel = bPortA && d.bPanelOpen;
        switch (nRequest) {
            case kSioReset:
                Log("reset " + std::to_string(wValue));
                if (bPanel) {
                    if (wValue == 0) d.pPanel->ResetDevice(d.hPanel);
                    if (wValue == 1) d.pPanel->Purge(d.hPanel, FT_PURGE_RX);
                    if (wValue == 2) d.pPanel->Purge(d.hPanel, FT_PURGE_TX);
                }
                return 0;
            case kSioBaudRate: {
                const FtdiBaud baud = DecodeBaudDivisor(FamilyOf(chip.m_spec), wValue, wIndex);
                const ULONG nBaud = static_cast<ULONG>(baud.dBaud + 0.5);
                Log("baud " + std::to_string(nBaud));
                if (bPanel) d.pPanel->SetBaudRate(d.hPanel, nBaud);
                return 0;
            }
            case kSioSetBitMode:
                Log("bitmode " + Hex2(wValue & 0xFFu) + " " + std::to_string(wValue >> 8));
                if (bPanel) {
                    d.pPanel->SetBitMode(d.hPanel, static_cast<UCHAR>(wValue & 0xFF),
                                         static_cast<UCHAR>(wValue >> 8));
                }
                return 0;
            case kSioReadPins: {
                if (!bIn || nLength < 1) return -1;
                UCHAR nPins = 0xFF;
                if (bPanel) d.pPanel->GetBitMode(d.hPanel, &nPins);
                pData[0] = nPins;
                Log("read pins " + Hex2(nPins));
                return 1;
            }
            case kSioSetLatency:
                d.nLatency = static_cast<uint8_t>(wValue);
                Log("latency " + std::to_string(wValue));
                return 0;
            case kSioGetLatency:
                if (!bIn || nLength < 1) return -1;
                pData[0] = d.nLatency;
                return 1;
            case kSioPollModemStatus: {
                if (!bIn) return -1;
                const int n = nLength < 2 ? nLength : 2;
                std::memcpy(pData, kModemStatus, static_cast<size_t>(n));
                Log("modem status");
                return n;
            }
            case kSioModemCtrl:
            case kSioFlowCtrl:
            case kSioData:
            case kSioEventChar:
            case kSioErrorChar:
                Log("line setting " + Hex2(nRequest) + " " + Hex4(wValue));
                return 0;
            default:
                Unexpected("vendor request " + Hex2(nRequest) + " not known");
                return -1;
        }
    }

    int GetDescriptor(uint16_t wValue, uint8_t* pData, int nLength) {
        std::vector<uint8_t> d2;
        const unsigned nType = wValue >> 8;
        const unsigned nIndex = wValue & 0xFFu;
        const ChipSpec& s = chip.m_spec;
        if (nType == 3) {
            if (nIndex == 0) d2 = {4, 3, 0x09, 0x04};
            if (nIndex == 1) d2 = StringDescriptor(s.manufacturer);
            if (nIndex == 2) d2 = StringDescriptor(s.product);
            if (nIndex == 3 && !s.serial.empty()) d2 = StringDescriptor(s.serial);
        } else if (nType == 1 || nType == 2) {
            const std::vector<uint8_t> all =
                Descriptors(0, 0x0403, s.nProduct, s.nBcdDevice, !s.serial.empty(), s.nInterfaces,
                            FamilyOf(s) == FtdiFamily::H ? 512 : 64, false);
            d2 = nType == 1 ? std::vector<uint8_t>(all.begin(), all.begin() + 18)
                            : std::vector<uint8_t>(all.begin() + 18, all.end());
        }
        Log("get descriptor " + Hex4(wValue));
        if (d2.empty()) return -1;
        const int n = nLength < static_cast<int>(d2.size()) ? nLength : static_cast<int>(d2.size());
        std::memcpy(pData, d2.data(), static_cast<size_t>(n));
        return n;
    }

    // Serves a submitted URB at once; the result waits to be reaped.
    int Submit(UMockdevIoctlData* pUrbData, int& nErrno) {
        auto* pUrb = reinterpret_cast<usbdevfs_urb*>(pUrbData->data);
        if (pUrb->buffer_length < 0 || pUrb->buffer_length > (1 << 20)) {
            nErrno = EINVAL;
            return -1;
        }
        GError* pError = nullptr;
        UMockdevIoctlData* pBuffer =
            umockdev_ioctl_data_resolve(pUrbData, offsetof(usbdevfs_urb, buffer),
                                        static_cast<gsize>(pUrb->buffer_length), &pError);
        if (pError != nullptr) {
            g_error_free(pError);
            nErrno = EFAULT;
            return -1;
        }
        // The resolved buffer is exactly buffer_length long; nothing is
        // copied beyond it.
        uint8_t* pBytes = pBuffer ? pBuffer->data : nullptr;
        const int nSize = pBuffer ? pBuffer->data_len : 0;
        pUrb->status = 0;
        pUrb->actual_length = 0;
        if (pUrb->type == USBDEVFS_URB_TYPE_CONTROL) {
            if (nSize < 8) {
                nErrno = EINVAL;
                if (pBuffer) g_object_unref(pBuffer);
                return -1;
            }
            const uint16_t wValue = static_cast<uint16_t>(pBytes[2] | (pBytes[3] << 8));
            const uint16_t wIndex = static_cast<uint16_t>(pBytes[4] | (pBytes[5] << 8));
            const int wLength = pBytes[6] | (pBytes[7] << 8);
            if (wLength > nSize - 8) {
                nErrno = EINVAL;
                g_object_unref(pBuffer);
                return -1;
            }
            const int n = Control(pBytes[0], pBytes[1], wValue, wIndex, pBytes + 8, wLength);
            if (n < 0) {
                pUrb->status = -EPIPE;
            } else {
                pUrb->actual_length = n;
            }
        } else if (pUrb->type == USBDEVFS_URB_TYPE_BULK) {
            const unsigned nInterface =
                (pUrb->endpoint & 0x0Fu) / 2u - ((pUrb->endpoint & 0x80u) ? 0u : 1u);
            const bool bIn = (pUrb->endpoint & 0x80u) != 0;
            if (nInterface >= static_cast<unsigned>(chip.m_spec.nInterfaces)) {
                nErrno = ENOENT;
                if (pBuffer) g_object_unref(pBuffer);
                return -1;
            }
            // usbfs claims the interface for a program that uses it unclaimed.
            if (!client.bClaimed[nInterface] && Claim(nInterface, nErrno) != 0) {
                if (pBuffer) g_object_unref(pBuffer);
                return -1;
            }
            if (bIn) {
                // Nothing has come in on the serial side: the chip sends its
                // two status bytes.
                const int n = nSize < 2 ? nSize : 2;
                if (n > 0) std::memcpy(pBytes, kModemStatus, static_cast<size_t>(n));
                pUrb->actual_length = n;
                Log("bulk in");
            } else {
                if (nInterface == 0 && d.bPanelOpen && nSize > 0) {
                    DWORD nWritten = 0;
                    d.pPanel->Write(d.hPanel, pBytes, static_cast<DWORD>(nSize), &nWritten);
                    d.nPinBytes += static_cast<size_t>(nSize);
                }
                pUrb->actual_length = nSize;
                Log("bulk out " + std::to_string(nSize));
            }
        } else {
            Unexpected("URB of type " + std::to_string(pUrb->type) + " not served");
            nErrno = EINVAL;
            if (pBuffer) g_object_unref(pBuffer);
            return -1;
        }
        if (pBuffer) g_object_unref(pBuffer);
        g_object_ref(pUrbData);
        client.reapable.push_back(pUrbData);
        return 0;
    }
};

// ---------------------------------------------------------------- the handler

}  // namespace tavik_test

extern "C" {
struct TavikChipHandler {
    UMockdevIoctlBase parent;
    tavik_test::CUsbdevfsChip* pChip;
};
struct TavikChipHandlerClass {
    UMockdevIoctlBaseClass parent;
};
}

namespace tavik_test {

namespace {

void OnClientGone(gpointer pData, GObject* pObject);

}  // namespace

struct HandlerGlue {
    static void Connected(CUsbdevfsChip& chip, UMockdevIoctlClient* pClient) {
        std::lock_guard<std::recursive_mutex> lock(chip.m_bench.Lock());
        CUsbdevfsChip::Impl& d = *chip.m_pImpl;
        CUsbdevfsChip::Client& client = d.clients[pClient];
        client.nGeneration = d.nGeneration;
        ++d.nOpens;
        d.openTimes.push_back(NowMs());
        d.log.push_back("open");
        // umockdev 0.17 says nothing when a client goes (its "connected" is
        // never notified), but lets go of it once its stream has closed.
        g_object_weak_ref(G_OBJECT(pClient), OnClientGone, &chip);
    }

    // The node was closed (or its process ended): its claims go, as the
    // kernel releases them; no driver is bound again.
    static void Vanished(CUsbdevfsChip& chip, UMockdevIoctlClient* pClient) {
        std::lock_guard<std::recursive_mutex> lock(chip.m_bench.Lock());
        CUsbdevfsChip::Impl& d = *chip.m_pImpl;
        auto it = d.clients.find(pClient);
        if (it == d.clients.end()) return;
        ChipHandlerAccess access{chip, d, pClient, it->second};
        for (unsigned i = 0; i < 4; ++i) {
            int nErrno = 0;
            if (it->second.bClaimed[i] && it->second.nGeneration == d.nGeneration && d.bPlugged) {
                access.Release(i, nErrno);
            }
        }
        for (UMockdevIoctlData* pData : it->second.reapable) g_object_unref(pData);
        d.clients.erase(it);
        d.log.push_back("close");
    }

    static gboolean Ioctl(CUsbdevfsChip& chip, UMockdevIoctlClient* pClient) {
        std::lock_guard<std::recursive_mutex> lock(chip.m_bench.Lock());
        CUsbdevfsChip::Impl& d = *chip.m_pImpl;
        CUsbdevfsChip::Client& client = d.clients[pClient];
        ChipHandlerAccess access{chip, d, pClient, client};
        const gulong nRequest = umockdev_ioctl_client_get_request(pClient);
        UMockdevIoctlData* pArg = umockdev_ioctl_client_get_arg(pClient);
        int nErrno = 0;
        long nResult = Serve(access, nRequest, pArg, nErrno);
        umockdev_ioctl_client_complete(pClient, nResult, nResult < 0 ? nErrno : 0);
        return TRUE;
    }

    // The structure an ioctl's argument points at, or nullptr.
    static UMockdevIoctlData* Argument(UMockdevIoctlData* pArg, size_t nSize, int& nErrno) {
        GError* pError = nullptr;
        UMockdevIoctlData* pData = umockdev_ioctl_data_resolve(pArg, 0, nSize, &pError);
        if (pError != nullptr) g_error_free(pError);
        if (pData == nullptr || pData->data_len < static_cast<gint>(nSize)) {
            if (pData) g_object_unref(pData);
            nErrno = EFAULT;
            return nullptr;
        }
        return pData;
    }

    static long Serve(ChipHandlerAccess& a, gulong nRequest, UMockdevIoctlData* pArg, int& nErrno) {
        CUsbdevfsChip::Impl& d = a.d;
        // A chip pulled out answers nothing but that it is gone.
        if (!d.bPlugged || a.client.nGeneration != d.nGeneration) {
            a.Log("ioctl " + Hex4(static_cast<unsigned>(_IOC_NR(nRequest))) + " after unplug");
            nErrno = ENODEV;
            return -1;
        }
        switch (nRequest) {
            case USBDEVFS_GET_CAPABILITIES: {
                UMockdevIoctlData* pData = Argument(pArg, sizeof(uint32_t), nErrno);
                if (!pData) return -1;
                const uint32_t nCaps = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                       USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                       USBDEVFS_CAP_BULK_SCATTER_GATHER |
                                       USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
                std::memcpy(pData->data, &nCaps, sizeof nCaps);
                g_object_unref(pData);
                return 0;
            }
            case USBDEVFS_CLAIMINTERFACE:
            case USBDEVFS_RELEASEINTERFACE: {
                UMockdevIoctlData* pData = Argument(pArg, sizeof(unsigned), nErrno);
                if (!pData) return -1;
                unsigned nInterface = 0;
                std::memcpy(&nInterface, pData->data, sizeof nInterface);
                g_object_unref(pData);
                const bool bClaim = nRequest == USBDEVFS_CLAIMINTERFACE;
                const int n = bClaim ? a.Claim(nInterface, nErrno) : a.Release(nInterface, nErrno);
                a.Log(std::string(bClaim ? "claim " : "release ") + std::to_string(nInterface) +
                      (n < 0 ? " refused" : ""));
                return n;
            }
            case USBDEVFS_DISCONNECT_CLAIM: {
                UMockdevIoctlData* pData =
                    Argument(pArg, sizeof(usbdevfs_disconnect_claim), nErrno);
                if (!pData) return -1;
                auto* pClaim = reinterpret_cast<usbdevfs_disconnect_claim*>(pData->data);
                pClaim->driver[sizeof pClaim->driver - 1] = '\0';
                const unsigned nInterface = pClaim->interface;
                const std::string except =
                    (pClaim->flags & USBDEVFS_DISCONNECT_CLAIM_EXCEPT_DRIVER) ? pClaim->driver : "";
                g_object_unref(pData);
                ++d.nDisconnectClaims;
                int n = 0;
                if (nInterface >= static_cast<unsigned>(a.chip.m_spec.nInterfaces)) {
                    nErrno = ENOENT;
                    n = -1;
                } else if (d.claimedBy[nInterface] == a.pClient) {
                    n = 0;
                } else if (d.drivers[nInterface] == Driver::Usbfs && except == "usbfs") {
                    nErrno = EBUSY;  // another program's claim is left alone
                    n = -1;
                } else if (d.drivers[nInterface] != Driver::None &&
                           a.DetachSerial(nInterface, nErrno) != 0) {
                    n = -1;
                } else {
                    n = a.Claim(nInterface, nErrno);
                }
                a.Log("disconnect-claim " + std::to_string(nInterface) + (n < 0 ? " refused" : ""));
                return n;
            }
            case USBDEVFS_GETDRIVER: {
                UMockdevIoctlData* pData = Argument(pArg, sizeof(usbdevfs_getdriver), nErrno);
                if (!pData) return -1;
                auto* pGet = reinterpret_cast<usbdevfs_getdriver*>(pData->data);
                const unsigned nInterface = pGet->interface;
                long n = 0;
                if (nInterface >= static_cast<unsigned>(a.chip.m_spec.nInterfaces) ||
                    d.drivers[nInterface] == Driver::None) {
                    nErrno = ENODATA;
                    n = -1;
                } else {
                    const char* pszName =
                        d.drivers[nInterface] == Driver::Serial ? "ftdi_sio" : "usbfs";
                    std::snprintf(pGet->driver, sizeof pGet->driver, "%s", pszName);
                }
                g_object_unref(pData);
                a.Log("getdriver " + std::to_string(nInterface));
                return n;
            }
            case USBDEVFS_IOCTL: {
                UMockdevIoctlData* pData = Argument(pArg, sizeof(usbdevfs_ioctl), nErrno);
                if (!pData) return -1;
                auto* pCommand = reinterpret_cast<usbdevfs_ioctl*>(pData->data);
                const int nInterface = pCommand->ifno;
                const int nCode = pCommand->ioctl_code;
                g_object_unref(pData);
                if (nInterface < 0 || nInterface >= a.chip.m_spec.nInterfaces) {
                    nErrno = EINVAL;
                    return -1;
                }
                const unsigned nIf = static_cast<unsigned>(nInterface);
                if (nCode == static_cast<int>(USBDEVFS_DISCONNECT)) {
                    const int n = a.DetachSerial(nIf, nErrno);
                    a.Log("disconnect " + std::to_string(nIf) + (n < 0 ? " refused" : ""));
                    return n;
                }
                if (nCode == static_cast<int>(USBDEVFS_CONNECT)) {
                    const int n = a.AttachSerial(nIf, nErrno);
                    a.Log("connect " + std::to_string(nIf) + (n < 0 ? " refused" : ""));
                    return n;
                }
                a.Unexpected("driver ioctl " + Hex4(static_cast<unsigned>(nCode)) + " not served");
                nErrno = ENOTTY;
                return -1;
            }
            case USBDEVFS_SUBMITURB: {
                UMockdevIoctlData* pData = Argument(pArg, sizeof(usbdevfs_urb), nErrno);
                if (!pData) return -1;
                const int n = a.Submit(pData, nErrno);
                g_object_unref(pData);
                return n;
            }
            case USBDEVFS_REAPURB:
            case USBDEVFS_REAPURBNDELAY: {
                if (a.client.reapable.empty()) {
                    // Everything is served at submission: nothing is ever pending.
                    nErrno = EAGAIN;
                    return -1;
                }
                UMockdevIoctlData* pData = Argument(pArg, sizeof(void*), nErrno);
                if (!pData) return -1;
                UMockdevIoctlData* pUrb = a.client.reapable.front();
                a.client.reapable.pop_front();
                umockdev_ioctl_data_set_ptr(pData, 0, pUrb);
                g_object_unref(pUrb);
                g_object_unref(pData);
                return 0;
            }
            case USBDEVFS_DISCARDURB:
                // Completed at submission: there is never one to discard.
                nErrno = EINVAL;
                a.Log("discard");
                return -1;
            default:
                a.Unexpected("ioctl " + Hex4(static_cast<unsigned>(nRequest >> 16)) + ":" +
                             Hex4(static_cast<unsigned>(nRequest & 0xFFFF)) + " not served");
                nErrno = ENOTTY;
                return -1;
        }
    }
};

namespace {

void OnClientGone(gpointer pData, GObject* pObject) {
    std::lock_guard<std::recursive_mutex> lock(CUsbdevfsBench::Lock());
    auto* pChip = static_cast<CUsbdevfsChip*>(pData);
    if (LiveChips().count(pChip) == 0) return;  // its bench has gone
    HandlerGlue::Vanished(*pChip, reinterpret_cast<UMockdevIoctlClient*>(pObject));
}

}  // namespace

}  // namespace tavik_test

namespace {

gboolean HandleIoctl(UMockdevIoctlBase* pBase, UMockdevIoctlClient* pClient) {
    std::lock_guard<std::recursive_mutex> lock(tavik_test::CUsbdevfsBench::Lock());
    auto* pHandler = reinterpret_cast<TavikChipHandler*>(pBase);
    if (tavik_test::LiveChips().count(pHandler->pChip) == 0) {
        umockdev_ioctl_client_complete(pClient, -1, ENODEV);
        return TRUE;
    }
    return tavik_test::HandlerGlue::Ioctl(*pHandler->pChip, pClient);
}

void ClientConnected(UMockdevIoctlBase* pBase, UMockdevIoctlClient* pClient) {
    std::lock_guard<std::recursive_mutex> lock(tavik_test::CUsbdevfsBench::Lock());
    auto* pHandler = reinterpret_cast<TavikChipHandler*>(pBase);
    if (tavik_test::LiveChips().count(pHandler->pChip) == 0) return;
    tavik_test::HandlerGlue::Connected(*pHandler->pChip, pClient);
}

void ClassInit(gpointer pClass, gpointer) {
    auto* pBaseClass = static_cast<UMockdevIoctlBaseClass*>(pClass);
    pBaseClass->handle_ioctl = HandleIoctl;
    pBaseClass->client_connected = ClientConnected;
}

GType ChipHandlerType() {
    static GType s_type = g_type_register_static_simple(
        UMOCKDEV_TYPE_IOCTL_BASE, "TavikChipHandler", sizeof(TavikChipHandlerClass), ClassInit,
        sizeof(TavikChipHandler), nullptr, static_cast<GTypeFlags>(0));
    return s_type;
}

}  // namespace

namespace tavik_test {

// ---------------------------------------------------------------- the bench

CUsbdevfsBench::CUsbdevfsBench() {
    m_pTestbed = umockdev_testbed_new();
    // The root hub of bus 1, with its node: libusb looks for usbfs in
    // /dev/bus/usb, which must be the testbed's, not this machine's.
    AddFromString(DeviceText(
        std::string(kHostController) + "/usb1", "1", 1, 0x1d6b, 0x0002, 0x0601, 1, true,
        Descriptors(9, 0x1d6b, 0x0002, 0x0601, false, 1, 0, true),
        {{"manufacturer", "Linux xHCI Host Controller"}, {"product", "xHCI Host Controller"}},
        true));
}

CUsbdevfsBench::~CUsbdevfsBench() {
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        for (const auto& pChip : m_chips) {
            LiveChips().erase(pChip.get());
            for (auto& [pClient, client] : pChip->m_pImpl->clients) {
                for (UMockdevIoctlData* pData : client.reapable) g_object_unref(pData);
            }
            pChip->m_pImpl->clients.clear();
        }
    }
    // Without the lock: the worker thread may be waiting for it.
    g_object_unref(m_pTestbed);
    for (const auto& pChip : m_chips) g_object_unref(pChip->m_pImpl->pHandler);
}

std::string CUsbdevfsBench::RootDir() const {
    gchar* psz = umockdev_testbed_get_root_dir(m_pTestbed);
    std::string root = psz;
    g_free(psz);
    return root;
}

void CUsbdevfsBench::AddFromString(const std::string& text) {
    GError* pError = nullptr;
    if (!umockdev_testbed_add_from_string(m_pTestbed, text.c_str(), &pError)) {
        Note(std::string("testbed: ") + (pError ? pError->message : "?"));
        if (pError) g_error_free(pError);
    }
}

void CUsbdevfsBench::Note(const std::string& line) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    m_unexpected.push_back(line);
}

std::vector<std::string> CUsbdevfsBench::Unexpected() const {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return m_unexpected;
}

void CUsbdevfsBench::AddHub(const std::string& port, int nDevnum) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    AddFromString(DeviceText(SysPathOfPort(port), port, nDevnum, 0x05e3, 0x0608, 0x6060, 1, true,
                             Descriptors(9, 0x05e3, 0x0608, 0x6060, false, 1, 0, true),
                             {{"product", "USB2.0 Hub"}}, false));
}

CUsbdevfsChip& CUsbdevfsBench::Plug(const ChipSpec& spec) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    m_chips.push_back(std::unique_ptr<CUsbdevfsChip>(new CUsbdevfsChip(*this, spec)));
    CUsbdevfsChip& chip = *m_chips.back();
    LiveChips().insert(&chip);
    auto* pHandler = static_cast<TavikChipHandler*>(g_object_new(ChipHandlerType(), nullptr));
    pHandler->pChip = &chip;
    chip.m_pImpl->pHandler = G_OBJECT(pHandler);
    AddDevice(chip);
    return chip;
}

void CUsbdevfsBench::AddDevice(CUsbdevfsChip& chip) {
    CUsbdevfsChip::Impl& d = *chip.m_pImpl;
    const ChipSpec& s = chip.m_spec;
    ++d.nGeneration;
    d.bPlugged = true;
    for (Driver& driver : d.drivers) driver = Driver::None;
    for (auto& claimed : d.claimedBy) claimed = nullptr;
    // The handler first, so that the node serves from its first "add" on.
    d.attachedNode = chip.DevNode();
    GError* pError = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_pTestbed, d.attachedNode.c_str(),
                                       UMOCKDEV_IOCTL_BASE(d.pHandler), &pError)) {
        Note("attach: " + std::string(pError ? pError->message : "?"));
        if (pError) g_error_free(pError);
    }
    const bool bHigh = FamilyOf(s) == FtdiFamily::H;
    std::string text = DeviceText(
        chip.SysPath(), s.port, d.nDevnum, 0x0403, s.nProduct, s.nBcdDevice, s.nInterfaces, bHigh,
        Descriptors(0, 0x0403, s.nProduct, s.nBcdDevice, !s.serial.empty(), s.nInterfaces,
                    bHigh ? 512 : 64, false),
        {{"manufacturer", s.manufacturer}, {"product", s.product}, {"serial", s.serial}}, true);
    for (int i = 0; i < s.nInterfaces; ++i)
        text += "\n" + InterfaceText(chip.SysPath(), s.port, i, s);
    AddFromString(text);
    if (s.bSerialDriver) BindSerialDriver(chip);
}

std::string InterfacePath(const CUsbdevfsChip& chip, int nInterface) {
    return chip.SysPath() + "/" + chip.Spec().port + ":1." + std::to_string(nInterface);
}

void CUsbdevfsBench::SetDriverLink(const CUsbdevfsChip& chip, int nInterface,
                                   const char* pszDriver) {
    const std::string link = RootDir() + InterfacePath(chip, nInterface) + "/driver";
    unlink(link.c_str());
    if (pszDriver == nullptr) return;
    const std::string target = "../../../../../../bus/usb/drivers/" + std::string(pszDriver);
    if (symlink(target.c_str(), link.c_str()) != 0) Note("driver link: " + link);
}

// ftdi_sio takes interface 0 and makes a serial port of it. Its node is a
// plain file: nothing here talks to the port, and umockdev keeps a pty made
// for a node to the end of the testbed, so it could not be made again.
void CUsbdevfsBench::BindSerialDriver(CUsbdevfsChip& chip) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    chip.m_pImpl->drivers[0] = Driver::Serial;
    SetDriverLink(chip, 0, "ftdi_sio");
    const std::string serial = InterfacePath(chip, 0) + "/" + chip.m_spec.tty;
    const std::string minor = chip.m_spec.tty.substr(6);
    AddFromString("P: " + serial.substr(4) +
                  "\nE: SUBSYSTEM=usb-serial\nE: DRIVER=ftdi_sio\nA: port_number=0\\n\n\n"
                  "P: " +
                  serial.substr(4) + "/tty/" + chip.m_spec.tty + "\nN: " + chip.m_spec.tty + "=00" +
                  "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + chip.m_spec.tty +
                  "\nE: MAJOR=" + std::to_string(kTtyUsbMajor) + "\nE: MINOR=" + minor +
                  "\nA: dev=" + std::to_string(kTtyUsbMajor) + ":" + minor + "\\n\n");
}

void CUsbdevfsBench::RemoveDevice(const std::string& sysPath) {
    umockdev_testbed_uevent(m_pTestbed, sysPath.c_str(), "remove");
    umockdev_testbed_remove_device(m_pTestbed, sysPath.c_str());
}

void CUsbdevfsBench::UnbindSerialDriver(CUsbdevfsChip& chip) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    const std::string serial = InterfacePath(chip, 0) + "/" + chip.m_spec.tty;
    RemoveDevice(serial + "/tty/" + chip.m_spec.tty);
    RemoveDevice(serial);
    chip.m_pImpl->drivers[0] = Driver::None;
    SetDriverLink(chip, 0, nullptr);
}

void CUsbdevfsBench::Unplug(CUsbdevfsChip& chip) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    CUsbdevfsChip::Impl& d = *chip.m_pImpl;
    if (!d.bPlugged) return;
    d.bPlugged = false;
    d.log.push_back("unplugged");
    if (d.bPanelOpen) d.bPanelOpen = false;  // the handle dies with the cable
    d.pPanel->Unplug();
    // The children go before the device, each with its "remove".
    if (d.drivers[0] == Driver::Serial) {
        const std::string serial = InterfacePath(chip, 0) + "/" + chip.m_spec.tty;
        RemoveDevice(serial + "/tty/" + chip.m_spec.tty);
        RemoveDevice(serial);
    }
    for (int i = chip.m_spec.nInterfaces - 1; i >= 0; --i) RemoveDevice(InterfacePath(chip, i));
    RemoveDevice(chip.SysPath());
    GError* pError = nullptr;
    umockdev_testbed_detach_ioctl(m_pTestbed, d.attachedNode.c_str(), &pError);
    if (pError) g_error_free(pError);
}

void CUsbdevfsBench::Replug(CUsbdevfsChip& chip, int nDevnum) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    CUsbdevfsChip::Impl& d = *chip.m_pImpl;
    if (d.bPlugged) return;
    d.nDevnum = nDevnum;
    d.pPanel->Replug();
    d.log.push_back("replugged");
    AddDevice(chip);
}

bool CUsbdevfsBench::HasNode(const std::string& node) const {
    return access((RootDir() + node).c_str(), F_OK) == 0;
}

void CUsbdevfsBench::SetNodeMode(const CUsbdevfsChip& chip, unsigned nMode) {
    const std::string node = RootDir() + chip.DevNode();
    if (chmod(node.c_str(), nMode) != 0) Note("chmod " + node);
}

// ---------------------------------------------------------------- the preload

void RunUnderUmockdev(int argc, char** argv) {
    (void)argc;
    // Not umockdev_in_mock_environment(): it says no until a testbed is
    // there, and keeps that answer.
    const char* pszPreload = std::getenv("LD_PRELOAD");
    if (pszPreload && std::strstr(pszPreload, "libumockdev-preload")) return;
    std::string preload = "libumockdev-preload.so.0";
    if (pszPreload && *pszPreload) preload += std::string(":") + pszPreload;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // The sanitizers' runtime then no longer comes first; that is as meant.
    for (const char* pszName : {"ASAN_OPTIONS"}) {
        const char* pszOld = std::getenv(pszName);
        std::string value = "verify_asan_link_order=0";
        if (pszOld && *pszOld) value = std::string(pszOld) + ":" + value;
        setenv(pszName, value.c_str(), 1);
    }
    execv("/proc/self/exe", argv);
    std::perror("execv /proc/self/exe");
    std::exit(127);
}

}  // namespace tavik_test
