// The DEVICE texts tavik --device takes, which chips each names, and the lines
// tavik --list prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d2xx/FtdiChips.h"

namespace {

using tavik::DeviceChoice;
using tavik::FtdiChip;

struct ParseCase {
    const char* text;
    DeviceChoice::Kind kind;
    int nBus, nAddress, nVendor, nProduct, nIndex;
    const char* chosenText;  // the port, serial or serial-or-description kept
};

const ParseCase kParseCases[] = {
    {"d:001/004", DeviceChoice::Address, 1, 4, 0, 0, -1, ""},
    {"d:3/17", DeviceChoice::Address, 3, 17, 0, 0, -1, ""},
    // Numbers no chip has are well formed: they name no chip.
    {"d:999/999", DeviceChoice::Address, 999, 999, 0, 0, -1, ""},
    {"d:0/0", DeviceChoice::Address, 0, 0, 0, 0, -1, ""},
    {"d:99999999999/1", DeviceChoice::Address, -1, 1, 0, 0, -1, ""},
    // Empty, as an unset TAVIK_DEVICE: the first chip, as with none given.
    {"", DeviceChoice::Any, 0, 0, 0, 0, -1, ""},
    {"p:1-1.4", DeviceChoice::Port, 0, 0, 0, 0, -1, "1-1.4"},
    {"p:2-3", DeviceChoice::Port, 0, 0, 0, 0, -1, "2-3"},
    {"i:0x0403:0x6001", DeviceChoice::Ids, 0, 0, 0x0403, 0x6001, -1, ""},
    {"i:1027:24597:2", DeviceChoice::Ids, 0, 0, 0x0403, 0x6015, 2, ""},
    {"i:0x403:060001", DeviceChoice::Ids, 0, 0, 0x0403, 0x6001, -1, ""},  // octal, as libftdi
    {"s:0x0403:0x6001:A50285BI", DeviceChoice::IdsSerial, 0, 0, 0x0403, 0x6001, -1, "A50285BI"},
    {"s:0x0403:0x6001:with:colons", DeviceChoice::IdsSerial, 0, 0, 0x0403, 0x6001, -1,
     "with:colons"},
    {"A50285BI", DeviceChoice::SerialOrDescription, 0, 0, 0, 0, -1, "A50285BI"},
    {"FT232R USB UART", DeviceChoice::SerialOrDescription, 0, 0, 0, 0, -1, "FT232R USB UART"},
    {"x:y", DeviceChoice::SerialOrDescription, 0, 0, 0, 0, -1, "x:y"},
};

// Malformed: each is refused with what the form takes.
const char* const kMalformed[] = {
    "d:1",
    "d:1/",
    "d:/4",
    "d:1/4/5",
    "d:-1/4",
    "d: 1/4",
    "p:",
    "p:1",
    "p:1-",
    "p:1-1..4",
    "p:-1",
    "p:1-1:1.0",
    "i:",
    "i:0x0403",
    "i:0x0403:",
    "i:0x0403:0x6001:",
    "i:0x0403:0x6001:x",
    "i:0x10000:0x6001",
    "i:0x0403:08",
    "i:-1:2",
    "s:0x0403:0x6001",
    "s:0x0403:0x6001:",
};

TEST(DeviceChoiceTest, ParsesEachFormAndRefusesMalformedOnes) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        DeviceChoice choice;
        std::string error;
        ASSERT_TRUE(tavik::ParseDeviceChoice(c.text, choice, error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.nBus, c.nBus);
        EXPECT_EQ(choice.nAddress, c.nAddress);
        EXPECT_EQ(choice.nVendor, c.nVendor);
        EXPECT_EQ(choice.nProduct, c.nProduct);
        EXPECT_EQ(choice.nIndex, c.nIndex);
        EXPECT_EQ(choice.text, c.chosenText);
        EXPECT_EQ(choice.given, c.text);
    }
    for (const char* pszText : kMalformed) {
        DeviceChoice choice;
        std::string error;
        EXPECT_FALSE(tavik::ParseDeviceChoice(pszText, choice, error)) << "'" << pszText << "'";
        EXPECT_FALSE(error.empty()) << "'" << pszText << "'";
    }
}

TEST(DeviceChoiceTest, ErrorsShowTheFormWanted) {
    DeviceChoice choice;
    std::string error;
    tavik::ParseDeviceChoice("d:1", choice, error);
    EXPECT_EQ(error, "'d:1': d: takes BUS/DEVICE, as in d:001/004");
    tavik::ParseDeviceChoice("p:x", choice, error);
    EXPECT_EQ(error, "'p:x': p: takes a USB port path, as in p:1-1.4");
}

FtdiChip Chip(int nBus, int nAddress, const std::string& port, int nProduct,
              const std::string& serial, const std::string& description) {
    FtdiChip chip;
    chip.nVendor = 0x0403;
    chip.nProduct = nProduct;
    chip.nBus = nBus;
    chip.nAddress = nAddress;
    chip.port = port;
    chip.bStringsRead = true;
    chip.serial = serial;
    chip.description = description;
    return chip;
}

TEST(DeviceChoiceTest, SelectsTheChipsEachFormNames) {
    std::vector<FtdiChip> chips = {
        Chip(1, 4, "1-1.4", 0x6001, "A50285BI", "FT232R USB UART"),
        Chip(1, 7, "1-2", 0x6015, "DN01XYZ", "TTL232R-3V3"),
        Chip(2, 3, "2-1.1.2", 0x6001, "", "FT232R USB UART"),
        // A serial number that is another chip's description: the serial wins.
        Chip(2, 9, "2-4", 0x6010, "TTL232R-3V3", "Dual RS232"),
    };
    FtdiChip unread = Chip(3, 2, "3-1", 0x6001, "", "");
    unread.bStringsRead = false;
    chips.push_back(unread);

    const struct {
        const char* device;
        std::vector<size_t> expected;
    } cases[] = {
        {"", {0, 1, 2, 3, 4}},  // no choice: every chip
        {"A50285BI", {0}},
        {"FT232R USB UART", {0, 2}},
        {"TTL232R-3V3", {3}},
        {"Dual RS232", {3}},
        {"d:001/007", {1}},
        {"d:2/3", {2}},
        {"d:3/2", {4}},  // its strings unread: the address still names it
        {"d:1/5", {}},
        {"d:999/999", {}},
        {"p:2-1.1.2", {2}},
        {"p:2-1", {}},
        {"i:0x0403:0x6001", {0, 2, 4}},
        {"i:0x0403:0x6001:1", {2}},
        {"i:0x0403:0x6001:3", {}},
        {"s:0x0403:0x6015:DN01XYZ", {1}},
        {"s:0x0403:0x6001:DN01XYZ", {}},
        {"nothing", {}},
        // A number that is no serial or description: the chip --list numbers so.
        {"1", {1}},
        {"4", {4}},
        {"5", {}},
        {"01", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.device + "'");
        DeviceChoice choice;
        std::string error;
        ASSERT_TRUE(tavik::ParseDeviceChoice(c.device, choice, error)) << error;
        EXPECT_EQ(tavik::SelectChips(choice, chips), c.expected);
    }
}

TEST(ChipListTest, OneLineForEachChipWithWhatHoldsIt) {
    FtdiChip serialPort = Chip(1, 4, "1-1.4", 0x6001, "A50285BI", "FT232R USB UART");
    serialPort.held = {"ftdi_sio", "ttyUSB0", ""};
    FtdiChip inUse = serialPort;
    inUse.held.holder = "/dev/ttyUSB0 is open in minicom (process 4242)";
    FtdiChip claimed = Chip(1, 7, "1-2", 0x6015, "", "TTL232R-3V3");
    claimed.held = {"usbfs", "", ""};
    FtdiChip unread = Chip(2, 3, "2-1", 0x6001, "", "");
    unread.bStringsRead = false;
    unread.bNoPermission = true;
    unread.held = {"ftdi_sio", "ttyUSB1", ""};
    FtdiChip free = Chip(12, 104, "12-3.1", 0x6014, "FTX1", "Single RS232-HS");

    const struct {
        int nNumber;
        FtdiChip chip;
        const char* line;
    } cases[] = {
        {0, serialPort, "0  A50285BI  \"FT232R USB UART\"  d:001/004  p:1-1.4  ttyUSB0 (ftdi_sio)"},
        {0, inUse,
         "0  A50285BI  \"FT232R USB UART\"  d:001/004  p:1-1.4  ttyUSB0 (ftdi_sio), in use: "
         "/dev/ttyUSB0 is open in minicom (process 4242)"},
        {1, claimed, "1  -  \"TTL232R-3V3\"  d:001/007  p:1-2  claimed through libusb, in use"},
        {2, unread,
         "2  ?  ?  d:002/003  p:2-1  ttyUSB1 (ftdi_sio); no permission to read its strings "
         "(see the udev rule)"},
        {3, free, "3  FTX1  \"Single RS232-HS\"  d:012/104  p:12-3.1  no driver"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavik::ListLine(c.nNumber, c.chip), c.line);
    }
}

TEST(ChipListTest, MessagesNameTheChipBySerialAndPort) {
    EXPECT_EQ(tavik::ChipName(Chip(1, 4, "1-1.4", 0x6001, "A50285BI", "x")),
              "the FTDI chip A50285BI at 1-1.4");
    EXPECT_EQ(tavik::ChipName(Chip(1, 4, "1-1.4", 0x6001, "", "x")), "the FTDI chip at 1-1.4");
    EXPECT_EQ(tavik::DeviceNode(Chip(1, 4, "1-1.4", 0x6001, "", "x")), "/dev/bus/usb/001/004");
}

}  // namespace
