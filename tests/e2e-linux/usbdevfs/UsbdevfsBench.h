// FTDI chips at the kernel's usbdevfs, for running the real tavik, libftdi1,
// libusb and libudev against them: a umockdev testbed (a private /sys, /dev
// and udev that the preloaded libumockdev-preload gives every process started
// from here) holding a root hub, hubs and chips with the attributes and
// descriptors the kernel gives them, and a handler for every ioctl libusb
// sends to a chip's /dev/bus/usb node. Port A of each chip drives an emulated
// panel (sim/), at the pin rate of the baud divisor the chip was sent.
//
// The process that makes a bench must run under the preload itself (see
// RunUnderUmockdev), and keep one bench: the testbed is the process's own.
// Every member may be called from any thread; the ioctls are served on
// umockdev's worker thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FtdiBaudDivisor.h"
#include "sim/EmulatedPanel.h"

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace tavik_test {

struct ChipDesc {
    int nProduct = 0x6001;
    int nBcdDevice = 0x0600;  // FT232R; 0x0500 FT2232C/D, 0x0900 FT232H
    int nInterfaces = 1;
    std::string manufacturer = "FTDI";
    std::string product = "FT232R USB UART";
    std::string serial;  // "" for none
    std::string port;    // "1-1", "1-3.2": where it is plugged
    int nDevnum = 0;
    bool bSerialDriver = false;  // ftdi_sio bound to interface 0 as tty
    std::string tty = "ttyUSB0";
};

// What an interface's driver is.
enum class Driver { None, Serial, Usbfs };

class CUsbdevfsBench;

// One chip. Its counts and log describe what libusb asked of it.
class CUsbdevfsChip {
public:
    // Holds the bench's lock while f runs on the panel.
    template <typename F>
    auto WithPanel(F f);

    const ChipDesc& Desc() const { return m_desc; }
    std::string DevNode() const;  // "/dev/bus/usb/001/004"
    std::string SysPath() const;  // "/sys/devices/.../1-1"
    Driver InterfaceDriver(int nInterface) const;

    int Opens() const;                     // connections to the node
    int DisconnectClaims() const;          // USBDEVFS_DISCONNECT_CLAIM asked for
    size_t PinBytes() const;               // bytes that went to port A's pins
    bool PanelOpen() const;                // port A claimed: the panel's handle is open
    std::vector<std::string> Log() const;  // one line a request, in order
    // Times (ms, NowMs()) at which the node was opened.
    std::vector<long long> OpenTimes() const;

    // The serial driver refuses to let go of interface 0 (a driver that is
    // built in, or that holds the port open for the kernel's own use).
    void SetDriverRefusesRelease(bool bRefuses);

private:
    friend class CUsbdevfsBench;
    friend struct ChipHandlerAccess;
    friend struct HandlerGlue;
    struct Client;
    struct Impl;

    CUsbdevfsChip(CUsbdevfsBench& bench, const ChipDesc& desc);
    sim::CEmulatedPanel& Panel();

    CUsbdevfsBench& m_bench;
    ChipDesc m_desc;
    std::shared_ptr<Impl> m_pImpl;
};

class CUsbdevfsBench {
public:
    CUsbdevfsBench();
    ~CUsbdevfsBench();
    CUsbdevfsBench(const CUsbdevfsBench&) = delete;
    CUsbdevfsBench& operator=(const CUsbdevfsBench&) = delete;

    // A hub at port ("1-3") with device number nDevnum.
    void AddHub(const std::string& port, int nDevnum);
    // Plugs a chip in: the device, its interfaces, ftdi_sio's port if bound,
    // each announced by an "add" uevent.
    CUsbdevfsChip& Plug(const ChipDesc& desc);
    // Pulls it out: its URBs fail with ENODEV from now on, its node goes and
    // udev says "remove"; the panel loses power.
    void Unplug(CUsbdevfsChip& chip);
    // Puts it back in the same port under a new device number.
    void Replug(CUsbdevfsChip& chip, int nDevnum);

    // The node's mode bits (0 makes it unopenable but for a process with
    // CAP_DAC_OVERRIDE).
    void SetNodeMode(const CUsbdevfsChip& chip, unsigned nMode);

    // Whether node ("/dev/ttyUSB0") is in the testbed.
    bool HasNode(const std::string& node) const;

    // Requests the chips did not know, and ioctls they were not made for.
    std::vector<std::string> Unexpected() const;
    // The same, forgotten once read.
    std::vector<std::string> TakeUnexpected();

    // One lock for every bench and chip of the process: umockdev's worker
    // thread may still call in while a bench goes.
    static std::recursive_mutex& Lock();
    std::string RootDir() const;

private:
    friend class CUsbdevfsChip;
    friend struct ChipHandlerAccess;
    friend struct HandlerGlue;
    void AddDevice(CUsbdevfsChip& chip);
    void BindSerialDriver(CUsbdevfsChip& chip);
    void UnbindSerialDriver(CUsbdevfsChip& chip);
    void SetDriverLink(const CUsbdevfsChip& chip, int nInterface, const char* pszDriver);
    void AddFromString(const std::string& text);
    void RemoveDevice(const std::string& sysPath);
    void Note(const std::string& line);

    UMockdevTestbed* m_pTestbed = nullptr;
    std::vector<std::unique_ptr<CUsbdevfsChip>> m_chips;
    std::vector<std::string> m_unexpected;
};

template <typename F>
auto CUsbdevfsChip::WithPanel(F f) {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return f(Panel());
}

// Restarts this program under umockdev's preload (and with the sanitizers
// told that the preload comes first) unless it already runs there. Call
// first thing in main.
void RunUnderUmockdev(int argc, char** argv);

}  // namespace tavik_test
