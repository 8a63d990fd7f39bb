// What the kernel shows of USB devices in /sys, written in umockdev's record
// format (umockdev_testbed_add_from_string): a device with its attributes,
// binary descriptors and node, an interface; and the descriptors themselves,
// which a chip also answers GET_DESCRIPTOR with.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavik_test {

// Where the emulated buses' root hubs hang.
constexpr char kHostController[] = "/sys/devices/pci0000:00/0000:00:14.0";

std::string Hex2(unsigned n);  // "0a"
std::string Hex4(unsigned n);  // "0403"
std::string Three(int n);      // "004"

int BusOf(const std::string& port);  // "1-3.2" -> 1
// "1-3.2" -> "/sys/devices/.../usb1/1-3/1-3.2".
std::string SysPathOfPort(const std::string& port);

// The device descriptor and the one configuration (bus order, little-endian),
// as the kernel's "descriptors" attribute holds them: a hub with one
// interrupt endpoint, or an FTDI chip with a bulk pair for each port.
std::vector<uint8_t> Descriptors(int nClass, int nVendor, int nProduct, int nBcd, bool bSerial,
                                 int nInterfaces, int nPacket, bool bHub);

// A usb_device, with its node when bNode; values end in a newline, as the
// kernel's do. strings are attribute names and values, the empty ones left out.
std::string DeviceText(const std::string& sysPath, const std::string& port, int nDevnum,
                       int nVendor, int nProduct, int nBcd, int nInterfaces, bool bHighSpeed,
                       const std::vector<uint8_t>& descriptors,
                       const std::vector<std::pair<std::string, std::string>>& strings, bool bNode);

// Interface nInterface of the device at sysPath, vendor-specific class.
std::string InterfaceText(const std::string& sysPath, const std::string& port, int nInterface,
                          int nProduct, int nBcd, const std::string& product);

// A USB string descriptor: UTF-16LE of an ASCII text.
std::vector<uint8_t> StringDescriptor(const std::string& text);

}  // namespace tavik_test
