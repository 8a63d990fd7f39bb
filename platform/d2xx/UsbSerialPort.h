// What holds an FTDI chip's interface on this machine, and whether another
// program is using it, as far as an unprivileged program can tell. Read from
// /sys and /proc (under the root proc/ProcFile.h keeps), never by opening the serial port:
// opening it would raise DTR, which resets an Arduino.
//
// The serial port counts as open elsewhere when any of these shows it:
// - a process whose descriptors this program may read (its own user's, or all
//   when run as root) has /dev/ttyUSBn open;
// - /proc/locks holds a flock or POSIX lock on /dev/ttyUSBn (picocom,
//   pyserial's exclusive mode, ... lock the port; this is seen across users);
// - a UUCP lock file /run/lock/LCK..ttyUSBn or /var/lock/LCK..ttyUSBn names a
//   live process (minicom, cu).
// A program of another user that neither locks the port nor is visible to this
// one goes unseen. Once the chip is open here, libftdi detaches the serial
// driver and the kernel hangs up such a program's port.
#pragma once

#include <string>

#include "proc/ProcFile.h"

namespace tavik {

struct UsbSerialPortState {
    // The kernel driver bound to the interface: "ftdi_sio", "usbfs" (a program
    // holds it through libusb), "" for none.
    std::string driver;
    std::string tty;     // "ttyUSB0" when the driver made a serial port of it
    std::string holder;  // who has that port open, as a person reads it; "" when nobody seen

    // Another program has the chip: through libusb, or through its serial port.
    bool InUse() const { return driver == "usbfs" || !holder.empty(); }
};

// The state of interface nInterface of the USB device at port ("1-1.4": the bus,
// then the hub ports down to the device, as /sys/bus/usb/devices names it).
// /sys and /proc are read under root.
UsbSerialPortState ReadUsbSerialPortState(const CProcRoot& root, const std::string& port,
                                          int nInterface);

}  // namespace tavik
