#include "d2xx/FtdiChips.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tavik {

namespace {

// A number as libftdi's ftdi_usb_open_string reads one (strtoul, base 0), up
// to the next ':' or the end; false unless it is all digits and at most nMax.
bool ReadNumber(const char*& p, unsigned long nMax, int& nValue) {
    if (*p < '0' || *p > '9') return false;
    char* pEnd = nullptr;
    errno = 0;
    const unsigned long n = std::strtoul(p, &pEnd, 0);
    if (errno != 0 || pEnd == p || n > nMax || (*pEnd != '\0' && *pEnd != ':')) return false;
    nValue = static_cast<int>(n);
    p = pEnd;
    return true;
}

bool IsPortPath(const std::string& s) {
    // BUS-PORT[.PORT...]: numbers joined by one '-' and then dots.
    size_t nDash = s.find('-');
    if (nDash == std::string::npos || nDash == 0) return false;
    bool bDigitBefore = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            bDigitBefore = true;
        } else if ((c == '-' && i == nDash) || (c == '.' && i > nDash)) {
            if (!bDigitBefore) return false;
            bDigitBefore = false;
        } else {
            return false;
        }
    }
    return bDigitBefore;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

bool ParseDeviceChoice(const std::string& text, DeviceChoice& choice, std::string& error) {
    choice = DeviceChoice();
    error.clear();
    // Empty, as an unset TAVIK_DEVICE or a blank line in the service's
    // settings: the first chip, the same as giving none.
    if (text.empty()) return true;
    choice.given = text;
    const std::string rest = text.size() >= 2 && text[1] == ':' ? text.substr(2) : std::string();
    const char* p = rest.c_str();
    switch (text.size() >= 2 && text[1] == ':' ? text[0] : '\0') {
        case 'd': {
            // Decimal, as lsusb and /dev/bus/usb write them, leading zeros or not.
            // Any number is a well-formed one: a bus or device number no chip
            // has (d:999/999) names no chip, as one that is not plugged in.
            const size_t nSlash = rest.find('/');
            const std::string bus = rest.substr(0, nSlash);
            const std::string address = nSlash == std::string::npos ? "" : rest.substr(nSlash + 1);
            auto decimal = [](const std::string& s, int& nValue) {
                if (s.empty() || s.find_first_not_of("0123456789") != s.npos) return false;
                errno = 0;
                const unsigned long n = std::strtoul(s.c_str(), nullptr, 10);
                // Past what an int holds: no chip's number either.
                nValue = errno != 0 || n > 0x7FFFFFFFul ? -1 : static_cast<int>(n);
                return true;
            };
            if (!decimal(bus, choice.nBus) || !decimal(address, choice.nAddress)) {
                error = "'" + text + "': d: takes BUS/DEVICE, as in d:001/004";
                return false;
            }
            choice.kind = DeviceChoice::Address;
            return true;
        }
        case 'p':
            if (!IsPortPath(rest)) {
                error = "'" + text + "': p: takes a USB port path, as in p:1-1.4";
                return false;
            }
            choice.kind = DeviceChoice::Port;
            choice.text = rest;
            return true;
        case 'i':
            if (!ReadNumber(p, 0xFFFF, choice.nVendor) || *p++ != ':' ||
                !ReadNumber(p, 0xFFFF, choice.nProduct) ||
                (*p == ':' && !ReadNumber(++p, 0x7FFFFFFF, choice.nIndex)) || *p != '\0') {
                error = "'" + text + "': i: takes VENDOR:PRODUCT or VENDOR:PRODUCT:INDEX, " +
                        "as in i:0x0403:0x6001:0";
                return false;
            }
            choice.kind = DeviceChoice::Ids;
            return true;
        case 's':
            if (!ReadNumber(p, 0xFFFF, choice.nVendor) || *p++ != ':' ||
                !ReadNumber(p, 0xFFFF, choice.nProduct) || *p++ != ':' || *p == '\0') {
                error = "'" + text + "': s: takes VENDOR:PRODUCT:SERIAL, as in " +
                        "s:0x0403:0x6001:A50285BI";
                return false;
            }
            choice.kind = DeviceChoice::IdsSerial;
            choice.text = p;
            return true;
        default:
            choice.kind = DeviceChoice::SerialOrDescription;
            choice.text = text;
            return true;
    }
}

std::vector<size_t> SelectChips(const DeviceChoice& choice, const std::vector<FtdiChip>& chips) {
    std::vector<size_t> selected;
    auto pick = [&](auto matches) {
        for (size_t i = 0; i < chips.size(); ++i) {
            if (matches(chips[i])) selected.push_back(i);
        }
    };
    switch (choice.kind) {
        case DeviceChoice::Any:
            pick([](const FtdiChip&) { return true; });
            break;
        case DeviceChoice::Address:
            pick([&](const FtdiChip& c) {
                return c.nBus == choice.nBus && c.nAddress == choice.nAddress;
            });
            break;
        case DeviceChoice::Port:
            pick([&](const FtdiChip& c) { return c.port == choice.text; });
            break;
        case DeviceChoice::Ids:
            pick([&](const FtdiChip& c) {
                return c.nVendor == choice.nVendor && c.nProduct == choice.nProduct;
            });
            if (choice.nIndex >= 0) {
                const size_t nIndex = static_cast<size_t>(choice.nIndex);
                selected = nIndex < selected.size() ? std::vector<size_t>{selected[nIndex]}
                                                    : std::vector<size_t>{};
            }
            break;
        case DeviceChoice::IdsSerial:
            pick([&](const FtdiChip& c) {
                return c.nVendor == choice.nVendor && c.nProduct == choice.nProduct &&
                       c.bStringsRead && c.serial == choice.text;
            });
            break;
        case DeviceChoice::SerialOrDescription:
            // A serial number names one chip; a description may name several.
            pick([&](const FtdiChip& c) { return c.bStringsRead && c.serial == choice.text; });
            if (selected.empty()) {
                pick([&](const FtdiChip& c) {
                    return c.bStringsRead && c.description == choice.text;
                });
            }
            if (selected.empty() && !choice.text.empty() && choice.text.size() <= 9 &&
                choice.text.find_first_not_of("0123456789") == std::string::npos) {
                const size_t nNumber = std::strtoul(choice.text.c_str(), nullptr, 10);
                if (nNumber < chips.size()) selected.push_back(nNumber);
            }
            break;
    }
    return selected;
}

std::string AddressText(const FtdiChip& chip) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "d:%03d/%03d", chip.nBus, chip.nAddress);
    return sz;
}

std::string DeviceNode(const FtdiChip& chip) {
    char sz[48];
    std::snprintf(sz, sizeof sz, "/dev/bus/usb/%03d/%03d", chip.nBus, chip.nAddress);
    return sz;
}

std::string ChipName(const FtdiChip& chip) {
    std::string name = "the FTDI chip";
    if (chip.bStringsRead && !chip.serial.empty()) name += " " + chip.serial;
    return name + " at " + (chip.port.empty() ? AddressText(chip) : chip.port);
}

std::string ListLine(int nNumber, const FtdiChip& chip) {
    std::string line = std::to_string(nNumber) + "  ";
    if (!chip.bStringsRead) {
        line += "?  ?";
    } else {
        line += (chip.serial.empty() ? std::string("-") : chip.serial) + "  " +
                Quoted(chip.description);
    }
    line += "  " + AddressText(chip) + "  p:" + (chip.port.empty() ? "?" : chip.port) + "  ";
    const UsbSerialPortState& held = chip.held;
    if (held.driver.empty()) {
        line += "no driver";
    } else if (held.driver == "usbfs") {
        line += "claimed through libusb, in use";
    } else if (held.tty.empty()) {
        line += "held by " + held.driver;
    } else {
        line += held.tty + " (" + held.driver + ")";
    }
    if (!held.holder.empty()) line += ", in use: " + held.holder;
    if (chip.bNoPermission) line += "; no permission to read its strings (see the udev rule)";
    return line;
}

}  // namespace tavik
