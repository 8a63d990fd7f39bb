// Which of the chips the D2XX library lists a [panel] device names, and how
// the program then opens it: by serial number where the chip has one, so a
// chip plugged in between the listing and the open cannot take its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d2xx/D2xxDeviceList.h"

namespace {

using tavik::D2xxDeviceInfo;
using tavik::D2xxOpenPlan;

D2xxDeviceInfo Chip(DWORD nProduct, const char* pszSerial, const char* pszDescription,
                    DWORD nFlags = 0) {
    D2xxDeviceInfo chip;
    chip.nId = 0x0403u << 16 | nProduct;
    chip.nFlags = nFlags;
    chip.serial = pszSerial;
    chip.description = pszDescription;
    return chip;
}

const std::vector<D2xxDeviceInfo> kChips = {
    Chip(0x6001, "A50285BI", "FT232R USB UART"),
    Chip(0x6015, "DN01XYZ", "TTL232R-3V3", FT_FLAGS_OPENED),
    Chip(0x6001, "", "FT232R USB UART"),
    // A serial number that is another chip's description: the serial wins.
    Chip(0x6010, "TTL232R-3V3", "Dual RS232"),
    Chip(0x6001, "", "Panel board"),
};

std::string PlanText(const D2xxOpenPlan& plan) {
    switch (plan.how) {
        case D2xxOpenPlan::Number:
            return "number " + std::to_string(plan.nNumber);
        case D2xxOpenPlan::BySerial:
            return "serial " + plan.text;
        case D2xxOpenPlan::ByDescription:
            return "description " + plan.text;
        case D2xxOpenPlan::NotFound:
            return "not found";
        case D2xxOpenPlan::Malformed:
            return "malformed: " + plan.error;
    }
    return "?";
}

TEST(D2xxDeviceListTest, EachFormOpensTheChipItNames) {
    const struct {
        const char* pszDevice;
        const char* pszPlan;
    } cases[] = {
        {"", "number 0"},  // no choice: the first chip, as ever
        {"A50285BI", "serial A50285BI"},
        {"DN01XYZ", "serial DN01XYZ"},  // in use elsewhere: its open will say so
        {"TTL232R-3V3", "serial TTL232R-3V3"},
        {"Dual RS232", "serial TTL232R-3V3"},
        // Two chips of that description: the first, by its serial.
        {"FT232R USB UART", "serial A50285BI"},
        {"Panel board", "description Panel board"},  // no serial to open it by
        {"a50285bi", "not found"},                   // exact, as Linux's
        {"0", "serial A50285BI"},
        {"2", "number 2"},
        {"4", "number 4"},  // no serial: by its number
        {"5", "not found"},
        {"i:0x0403:0x6001", "serial A50285BI"},
        {"i:1027:24577:1", "number 2"},
        {"i:0x0403:0x6001:2", "number 4"},
        {"i:0x0403:0x6001:3", "not found"},
        {"i:0x0403:0x6015", "serial DN01XYZ"},
        {"s:0x0403:0x6015:DN01XYZ", "serial DN01XYZ"},
        {"s:0x0403:0x6001:DN01XYZ", "not found"},
        // No bus addresses or ports in the library's list.
        {"d:001/004", "not found"},
        {"p:1-1.4", "not found"},
        {"i:0x0403", "malformed: 'i:0x0403': i: takes VENDOR:PRODUCT[:N], as in i:0x0403:0x6001"},
        {"i:0x0403:0x6001:x",
         "malformed: 'i:0x0403:0x6001:x': i: takes VENDOR:PRODUCT[:N], N a number from 0"},
        {"i:0x10000:0x6001",
         "malformed: 'i:0x10000:0x6001': i: takes VENDOR:PRODUCT[:N], as in i:0x0403:0x6001"},
        {"s:0x0403:0x6001",
         "malformed: 's:0x0403:0x6001': s: takes VENDOR:PRODUCT:SERIAL, as in "
         "s:0x0403:0x6001:A50285BI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.pszDevice + "'");
        EXPECT_EQ(PlanText(tavik::PlanD2xxOpen(c.pszDevice, kChips)), c.pszPlan);
    }
}

// A library without the list calls still opens a chip by its number; nothing
// else can be found in it.
TEST(D2xxDeviceListTest, WithoutAListOnlyANumberReachesAChip) {
    const struct {
        const char* pszDevice;
        const char* pszPlan;
    } cases[] = {
        {"", "number 0"},
        {"3", "number 3"},
        {"A50285BI", "not found"},
        {"i:0x0403:0x6001", "not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.pszDevice + "'");
        EXPECT_EQ(PlanText(tavik::PlanD2xxOpen(c.pszDevice, {}, false)), c.pszPlan);
    }
}

TEST(D2xxDeviceListTest, TheDialogNamesEachChip) {
    EXPECT_EQ(tavik::D2xxDeviceLine(kChips[0]), "A50285BI: FT232R USB UART");
    EXPECT_EQ(tavik::D2xxDeviceLine(kChips[1]), "DN01XYZ: TTL232R-3V3 (in use)");
    EXPECT_EQ(tavik::D2xxDeviceLine(kChips[2]), "(no serial number): FT232R USB UART");
    // Open, but by this program: the panel it drives now.
    D2xxDeviceInfo ours = kChips[1];
    ours.bOpenHere = true;
    EXPECT_EQ(tavik::D2xxDeviceLine(ours), "DN01XYZ: TTL232R-3V3");
    EXPECT_EQ(tavik::D2xxDeviceText(kChips[0], 0), "A50285BI");
    EXPECT_EQ(tavik::D2xxDeviceText(kChips[2], 2), "2");
}

}  // namespace
