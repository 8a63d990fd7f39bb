#include "UsbSysfsText.h"

#include <cstdio>
#include <cstdlib>

namespace tavik_test {

namespace {

constexpr int kUsbMajor = 189;

void Put16(std::vector<uint8_t>& bytes, unsigned n) {
    bytes.push_back(static_cast<uint8_t>(n & 0xFF));
    bytes.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t b : bytes) s += Hex2(b);
    return s;
}

// An attribute's value as the record format holds it: umockdev reads it back
// with g_strcompress, so a backslash and the control characters (a device's
// strings may hold any) are written as escapes; then the newline the
// kernel ends each value with.
std::string AttributeLine(const std::string& name, const std::string& value) {
    std::string line = "A: " + name + "=";
    for (unsigned char c : value) {
        if (c == '\\') {
            line += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char sz[8];
            std::snprintf(sz, sizeof sz, "\\%03o", c);
            line += sz;
        } else {
            line += static_cast<char>(c);
        }
    }
    return line + "\\n\n";
}

}  // namespace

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

// A usb_device as umockdev's record format has it.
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
        text += AttributeLine(name, value);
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
                          int nProduct, int nBcd, const std::string& product) {
    std::string text = "P: " + sysPath.substr(4) + "/" + port + ":1." + std::to_string(nInterface) +
                       "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: INTERFACE=255/255/255\n"
                       "E: PRODUCT=403/" +
                       Hex4(static_cast<unsigned>(nProduct)) + "/" +
                       Hex4(static_cast<unsigned>(nBcd)) + "\n";
    auto attribute = [&](const std::string& name, const std::string& value) {
        text += AttributeLine(name, value);
    };
    attribute("bInterfaceNumber", Hex2(static_cast<unsigned>(nInterface)));
    attribute("bAlternateSetting", " 0");
    attribute("bNumEndpoints", "02");
    attribute("bInterfaceClass", "ff");
    attribute("bInterfaceSubClass", "ff");
    attribute("bInterfaceProtocol", "ff");
    attribute("interface", product);
    return text;
}

// A USB string descriptor: UTF-16LE of an ASCII text.
std::vector<uint8_t> StringDescriptor(const std::string& text) {
    std::vector<uint8_t> d = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char c : text) d.insert(d.end(), {static_cast<uint8_t>(c), 0});
    return d;
}

}  // namespace tavik_test
