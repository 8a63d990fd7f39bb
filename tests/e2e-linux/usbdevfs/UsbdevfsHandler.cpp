// The ioctls libusb sends to an emulated chip's /dev/bus/usb node, served as
// the kernel's usbfs and the chip would serve them: interfaces claimed and
// released, the serial driver detached and bound again, URBs completed at
// once (so that a poll, which a testbed's node always passes, never finds
// one pending), FTDI's vendor requests and the standard descriptor reads.
// Port A's requests and bulk bytes go on to the chip's emulated panel.
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ChildProcess.h"
#include "UsbSysfsText.h"
#include "UsbdevfsChipState.h"

namespace tavik_test {

namespace {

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

}  // namespace

struct ChipHandlerAccess {
    CUsbdevfsChip& chip;
    CUsbdevfsChip::Impl& d;
    UMockdevIoctlClient* pClient;
    CUsbdevfsChip::Client& client;

    void Log(const std::string& line) { d.log.push_back(line); }
    void Unexpected(const std::string& line) {
        Log(line);
        chip.m_bench.Note(chip.m_desc.port + ": " + line);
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
        if (nInterface >= static_cast<unsigned>(chip.m_desc.nInterfaces)) {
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
        if (nInterface != 0 || !chip.m_desc.bSerialDriver) {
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
        const bool bPortA = chip.m_desc.nInterfaces == 1 || nPort <= 1;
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
                const FtdiBaud baud = DecodeBaudDivisor(FamilyOf(chip.m_desc), wValue, wIndex);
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
        const ChipDesc& s = chip.m_desc;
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
            if (nInterface >= static_cast<unsigned>(chip.m_desc.nInterfaces)) {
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
                if (nInterface >= static_cast<unsigned>(a.chip.m_desc.nInterfaces)) {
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
                if (nInterface >= static_cast<unsigned>(a.chip.m_desc.nInterfaces) ||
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
                if (nInterface < 0 || nInterface >= a.chip.m_desc.nInterfaces) {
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

}  // namespace

GType tavik_test::ChipHandlerType() {
    static GType s_type = g_type_register_static_simple(
        UMOCKDEV_TYPE_IOCTL_BASE, "TavikChipHandler", sizeof(TavikChipHandlerClass), ClassInit,
        sizeof(TavikChipHandler), nullptr, static_cast<GTypeFlags>(0));
    return s_type;
}
