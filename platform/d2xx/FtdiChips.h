// The FTDI chips on the bus as the Linux program sees them: what is known of
// each, which of them a DEVICE text names (tavik --device), and the line
// tavik --list prints for each. Pure: the libftdi backend gathers the facts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "d2xx/UsbSerialPort.h"

namespace tavik {

struct FtdiChip {
    int nVendor = 0;
    int nProduct = 0;
    int nBus = 0;
    int nAddress = 0;  // the device number on its bus; a new one after each replug
    std::string port;  // "1-1.4": the bus, then the hub ports down to the chip
    bool bStringsRead = false;
    bool bNoPermission = false;  // the strings could not be read: the chip may not be opened
    std::string serial;          // "" when the chip has none
    std::string description;     // its USB product string
    UsbSerialPortState held;     // what holds it (read for listing, and before opening)
};

// Which chips a DEVICE text names, in libftdi's description-string forms
// where they fit (ftdi_usb_open_string), plus the port path:
//   d:BUS/DEVICE          bus and device number, as lsusb prints them (d:001/004)
//   p:PORT                the USB port path, as /sys/bus/usb/devices names it
//                         (p:1-1.4): stays the same across replugs into one socket
//   i:VENDOR:PRODUCT      the chips with these USB ids (decimal, 0x hex or 0 octal),
//   i:VENDOR:PRODUCT:N    or only the N-th of them (from 0)
//   s:VENDOR:PRODUCT:SERIAL  the chip with these ids and this serial number
//   anything else         the chip whose serial number is exactly this, or else
//                         the chips whose USB description is exactly this, or
//                         else, for a number, the chip --list numbers so (as
//                         Windows' [panel] device = 1 names FT_Open's chip 1)
// An empty choice (the default) names every chip.
struct DeviceChoice {
    enum Kind { Any, Address, Port, Ids, IdsSerial, SerialOrDescription };
    Kind kind = Any;
    int nBus = 0;
    int nAddress = 0;
    int nVendor = 0;
    int nProduct = 0;
    int nIndex = -1;    // i: with an index; -1: all of them
    std::string text;   // the port, the serial, or the serial-or-description
    std::string given;  // the DEVICE text as given, for messages

    // Whether naming a chip needs its serial number or description.
    bool NeedsStrings() const { return kind == IdsSerial || kind == SerialOrDescription; }
    // Whether it names vendor and product ids, which the search can filter by.
    bool ByIds() const { return kind == Ids || kind == IdsSerial; }
};

// Parses a DEVICE text; false, with what is wrong in error, when it is
// malformed. An empty text is the empty choice.
bool ParseDeviceChoice(const std::string& text, DeviceChoice& choice, std::string& error);

// The chips (indexes into chips, in bus order) that choice names.
std::vector<size_t> SelectChips(const DeviceChoice& choice, const std::vector<FtdiChip>& chips);

// "d:001/004" and "/dev/bus/usb/001/004".
std::string AddressText(const FtdiChip& chip);
std::string DeviceNode(const FtdiChip& chip);
// How messages name a chip: "the FTDI chip A50285BI at 1-1.4".
std::string ChipName(const FtdiChip& chip);

// tavik --list's line for chip number nNumber (what FT_Open's number reaches
// without --device), without the newline:
//   0  A50285BI  "FT232R USB UART"  d:001/004  p:1-1.4  ttyUSB0 (ftdi_sio)
// then, if another program has it, ", in use: " and how that is known.
std::string ListLine(int nNumber, const FtdiChip& chip);

}  // namespace tavik
