// What holds a chip's interface, and whether another program has its serial
// port, read from fixture /sys and /proc folders: each way the port is seen
// open elsewhere, and the look-alikes that are not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "UsbFixture.h"
#include "d2xx/UsbSerialPort.h"

namespace {

using tavik::ReadUsbSerialPortState;
using tavik::UsbSerialPortState;
using tavik_test::CUsbFixture;

// The /proc/locks id of a file in the fixture, as the kernel prints it.
std::string LockId(const CUsbFixture& f, const std::string& relPath) {
    struct stat st {};
    stat((f.m_root / relPath).c_str(), &st);
    char sz[64];
    std::snprintf(sz, sizeof sz, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return sz;
}

struct PortCase {
    const char* name;
    std::function<void(CUsbFixture&)> build;
    const char* driver;
    const char* tty;
    const char* holder;
    bool bInUse;
};

const PortCase kCases[] = {
    {"nothing in sysfs", [](CUsbFixture&) {}, "", "", "", false},
    {"no driver bound",
     [](CUsbFixture& f) { f.Write("sys/bus/usb/devices/1-1.4/1-1.4:1.0/bInterfaceNumber", "00"); },
     "", "", "", false},
    {"the serial driver, port closed",
     [](CUsbFixture& f) { f.BindDriver("1-1.4", "ftdi_sio", "ttyUSB0"); }, "ftdi_sio", "ttyUSB0",
     "", false},
    {"the serial driver, port open in another process",
     [](CUsbFixture& f) {
         f.BindDriver("1-1.4", "ftdi_sio", "ttyUSB0");
         f.OpenIn(4242, "minicom", 3, "/dev/ttyUSB0");
     },
     "ftdi_sio", "ttyUSB0", "/dev/ttyUSB0 is open in minicom (process 4242)", true},
    {"another port open, not this one",
     [](CUsbFixture& f) {
         f.BindDriver("1-1.4", "ftdi_sio", "ttyUSB0");
         f.OpenIn(4242, "minicom", 3, "/dev/ttyUSB10");
         f.OpenIn(4243, "bash", 0, "/dev/pts/1");
     },
     "ftdi_sio", "ttyUSB0", "", false},
    {"open in this process only",
     [](CUsbFixture& f) {
         f.BindDriver("1-1.4", "ftdi_sio", "ttyUSB0");
         f.OpenIn(getpid(), "tavik", 5, "/dev/ttyUSB0");
     },
     "ftdi_sio", "ttyUSB0", "", false},
    {"a flock on the port",
     [](CUsbFixture& f) {
         f.BindDriver("1-1.4", "ftdi_sio", "ttyUSB0");
         f.Write("dev/ttyUSB0", "");
         f.Write("proc/4343/comm", "picocom\n");
         f.Write("proc/locks",
                 "1: POSIX  ADVISORY  WRITE 999 00:1a:77 0 EOF\n"
                 "2: FLOCK  ADVISORY  WRITE 4343 " +
                     LockId(f, "dev/ttyUSB0") + " 0 EOF\n");
     },
     "ftdi_sio", "ttyUSB0", "/dev/ttyUSB0 is locked by picocom (process 4343)", true},
    {"locks on other files only",
     [](CUsbFixture& f) {
         f.BindDriver("1-1.4", "ftdi_sio", "ttyUSB0");
         f.Write("dev/ttyUSB0", "");
         f.Write("dev/other", "");
         f.Write("proc/locks",
                 "1: FLOCK  ADVISORY  WRITE 12 " + LockId(f, "dev/other") + " 0 EOF\n");
     },
     "ftdi_sio", "ttyUSB0", "", false},
    {"a UUCP lock file of a live process",
     [](CUsbFixture& f) {
         f.BindDriver("1-1.4", "ftdi_sio", "ttyUSB0");
         f.Write("run/lock/LCK..ttyUSB0", "         1\n");
         f.Write("proc/1/comm", "minicom\n");
     },
     "ftdi_sio", "ttyUSB0",
     "/dev/ttyUSB0 is locked by minicom (process 1) (/run/lock/LCK..ttyUSB0)", true},
    {"a binary lock file in /var/lock",
     [](CUsbFixture& f) {
         f.BindDriver("1-1.4", "ftdi_sio", "ttyUSB0");
         const int nPid = 1;
         f.Write("var/lock/LCK..ttyUSB0", std::string(reinterpret_cast<const char*>(&nPid), 4));
     },
     "ftdi_sio", "ttyUSB0", "/dev/ttyUSB0 is locked by process 1 (/var/lock/LCK..ttyUSB0)", true},
    {"a stale lock file",
     [](CUsbFixture& f) {
         f.BindDriver("1-1.4", "ftdi_sio", "ttyUSB0");
         f.Write("run/lock/LCK..ttyUSB0", "2147483000\n");  // no such process
     },
     "ftdi_sio", "ttyUSB0", "", false},
    {"claimed through libusb by another program",
     [](CUsbFixture& f) { f.BindDriver("1-1.4", "usbfs"); }, "usbfs", "", "", true},
    {"a driver that keeps its port in a tty folder",
     [](CUsbFixture& f) {
         f.BindDriver("1-1.4", "cdc_acm", "tty/ttyACM0");
         f.OpenIn(77, "screen", 4, "/dev/ttyACM0");
     },
     "cdc_acm", "ttyACM0", "/dev/ttyACM0 is open in screen (process 77)", true},
    {"only the second interface has a port",
     [](CUsbFixture& f) {
         const std::string iface = "sys/bus/usb/devices/1-1.4/1-1.4:1.1";
         f.Write(iface + "/ttyUSB1/dev", "188:1\n");
         f.OpenIn(4242, "minicom", 3, "/dev/ttyUSB1");
     },
     "", "", "", false},
};

TEST(UsbSerialPortTest, TellsWhatHoldsTheChipAndWhoHasItsPort) {
    for (const PortCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CUsbFixture fixture;
        c.build(fixture);
        const UsbSerialPortState state = ReadUsbSerialPortState(fixture.Root(), "1-1.4", 0);
        EXPECT_EQ(state.driver, c.driver);
        EXPECT_EQ(state.tty, c.tty);
        EXPECT_EQ(state.holder, c.holder);
        EXPECT_EQ(state.InUse(), c.bInUse);
    }
}

TEST(UsbSerialPortTest, OtherPortsAndNoPortAtAllHoldNothing) {
    CUsbFixture fixture;
    fixture.BindDriver("1-1.4", "ftdi_sio", "ttyUSB0");
    fixture.OpenIn(4242, "minicom", 3, "/dev/ttyUSB0");
    // A chip at 1-1 is not the one at 1-1.4.
    EXPECT_EQ(ReadUsbSerialPortState(fixture.Root(), "1-1", 0).driver, "");
    EXPECT_FALSE(ReadUsbSerialPortState(fixture.Root(), "", 0).InUse());
}

}  // namespace
