// The chips the D2XX library lists, and which of them a DEVICE text names
// ([panel] device = ... in the settings): the forms tavik --device takes on
// Linux where the library can tell them apart:
//   i:VENDOR:PRODUCT      the first chip with these USB ids (decimal, 0x hex,
//   i:VENDOR:PRODUCT:N    or 0 octal), or the N-th of them (from 0)
//   s:VENDOR:PRODUCT:SERIAL  the chip with these ids and this serial number
//   anything else         the chip whose serial number is exactly this, else
//                         the first whose description is exactly this, else,
//                         for a number, the chip FT_Open numbers so
// An empty text is the first chip, as without a choice. The library gives no
// bus address or port, so Linux's d: and p: name no chip here.
// Pure: the loader gathers the list.
#pragma once

#include <string>
#include <vector>

#include "d2xx/D2xx.h"

namespace tavik {

struct D2xxDeviceInfo {
    DWORD nFlags = 0;  // FT_FLAGS_OPENED: in use elsewhere
    DWORD nType = 0;   // the vendor's chip type number
    DWORD nId = 0;     // VENDOR << 16 | PRODUCT
    DWORD nLocation = 0;
    std::string serial;       // "" when the chip has none
    std::string description;  // its USB product string
    // The library gave its handle: this program has it open (FT_FLAGS_OPENED
    // without it is another program).
    bool bOpenHere = false;
};

// How to open the chip a DEVICE text names.
struct D2xxOpenPlan {
    enum How {
        Number,         // FT_Open(nNumber)
        BySerial,       // FT_OpenEx(text, FT_OPEN_BY_SERIAL_NUMBER)
        ByDescription,  // FT_OpenEx(text, FT_OPEN_BY_DESCRIPTION): a chip without a serial
        NotFound,       // no chip listed is the one named
        Malformed,      // the text is no DEVICE; error says why
    };
    How how = Number;
    int nNumber = 0;
    std::string text;
    std::string error;
};

// The plan for device in the chips listed. A chip with a serial number is
// opened by it, so that a chip plugged in between the listing and the open
// cannot take its place; one without, by the description it was named by,
// else by its number. bListed: the library
// could list the chips at all (an older one cannot): without a list only a
// number, or an empty text, can be acted on.
D2xxOpenPlan PlanD2xxOpen(const std::string& device, const std::vector<D2xxDeviceInfo>& chips,
                          bool bListed = true);

// What the settings dialog shows for a listed chip:
//   A50285BI: FT232R USB UART (in use)
// "in use" when another program has it open.
std::string D2xxDeviceLine(const D2xxDeviceInfo& chip);

// The DEVICE text that names the chip best: its serial number, else its
// number in the list.
std::string D2xxDeviceText(const D2xxDeviceInfo& chip, int nNumber);

// The chip the program opens from now on: the one device names, as the
// settings give it ("" for the first chip). On Windows FT_Open(0) then opens
// it; on Linux the installed backend is told, which keeps a chip that
// --device or TAVIK_DEVICE named. A device that names no chip leaves none to
// open.
void UseDeviceSetting(const std::string& device);

#ifdef _WIN32
// The chips the library lists, in FT_Open's numbering; false when it cannot
// list them (none loaded, or one too old to).
bool ListD2xxDevices(std::vector<D2xxDeviceInfo>& chips);
#endif

}  // namespace tavik
