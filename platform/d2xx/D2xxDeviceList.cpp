/*
 * Turns a DEVICE text and the gathered chip list into a plan for opening one chip, without calling
 * the library itself. PlanD2xxOpen takes the i: and s: forms first and compares them by USB ids;
 * other texts are tried as a serial number, then a description, then a list number. A match goes
 * through Reach, which prefers the serial number to the list position. Text that cannot be parsed
 * yields Malformed with a message, and a well-formed one without a match yields NotFound.
 */
#include "d2xx/D2xxDeviceList.h"

#include <cerrno>
#include <cstdlib>

namespace tavik {

namespace {

// A number as Linux's --device reads one (strtoul, base 0) up to the next ':'
// or the end; false unless it is all digits and at most nMax.
bool ReadNumber(const char*& p, unsigned long nMax, unsigned long& nValue) {
    // strtoul would skip leading blanks and accept a sign, so the first character must be a digit.
    if (*p < '0' || *p > '9') return false;
    char* pEnd = nullptr;
    errno = 0;
    const unsigned long n = std::strtoul(p, &pEnd, 0);
    // Base 0 reads "08" as octal 0 and stops at the 8, which is refused here. On failure p and
    // nValue stay as they were.
    if (errno != 0 || pEnd == p || n > nMax || (*pEnd != '\0' && *pEnd != ':')) return false;
    nValue = n;
    p = pEnd;
    return true;
}

bool IsDecimal(const std::string& s) {
    // Nine digits at most, so 999999999 still fits the int that FT_Open takes.
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

D2xxOpenPlan Malformed(const std::string& device, const char* pszWhy) {
    D2xxOpenPlan plan;
    plan.how = D2xxOpenPlan::Malformed;
    plan.error = "'" + device + "': " + pszWhy;
    return plan;
}

// Opens chip nChip of the list, by its serial when it has one.
D2xxOpenPlan Reach(const std::vector<D2xxDeviceInfo>& chips, size_t nChip) {
    D2xxOpenPlan plan;
    if (!chips[nChip].serial.empty()) {
        plan.how = D2xxOpenPlan::BySerial;
        plan.text = chips[nChip].serial;
    } else {
        plan.how = D2xxOpenPlan::Number;
        plan.nNumber = static_cast<int>(nChip);
    }
    return plan;
}

D2xxOpenPlan NotFound() {
    D2xxOpenPlan plan;
    plan.how = D2xxOpenPlan::NotFound;
    return plan;
}

}  // namespace

D2xxOpenPlan PlanD2xxOpen(const std::string& device, const std::vector<D2xxDeviceInfo>& chips,
                          bool bListed) {
    // The default plan is FT_Open(0), given even when the list is empty.
    if (device.empty()) return D2xxOpenPlan();
    const bool bIds =
        device.size() >= 2 && device[1] == ':' && (device[0] == 'i' || device[0] == 's');
    if (bIds) {
        const char* p = device.c_str() + 2;
        unsigned long nVendor = 0, nProduct = 0, nIndex = 0;
        if (!ReadNumber(p, 0xFFFF, nVendor) || *p++ != ':' || !ReadNumber(p, 0xFFFF, nProduct))
            return Malformed(device, device[0] == 'i'
                                         ? "i: takes VENDOR:PRODUCT[:N], as in i:0x0403:0x6001"
                                         : "s: takes VENDOR:PRODUCT:SERIAL, as in "
                                           "s:0x0403:0x6001:A50285BI");
        // Both ids are capped at 0xFFFF, so they cannot overlap: 0x0403 and 0x6001 give
        // 0x04036001.
        const DWORD nId = static_cast<DWORD>(nVendor << 16 | nProduct);
        std::string serial;
        if (device[0] == 'i') {
            // Without :N the index stays 0, the first match.
            if (*p == ':' && !ReadNumber(++p, 0x7FFFFFFF, nIndex))
                return Malformed(device, "i: takes VENDOR:PRODUCT[:N], N a number from 0");
            if (*p != '\0')
                return Malformed(device, "i: takes VENDOR:PRODUCT[:N], as in i:0x0403:0x6001");
        } else {
            if (*p != ':' || p[1] == '\0')
                return Malformed(device,
                                 "s: takes VENDOR:PRODUCT:SERIAL, as in "
                                 "s:0x0403:0x6001:A50285BI");
            // Everything after the third colon is the serial number, further colons included.
            serial = p + 1;
        }
        unsigned long nSeen = 0;
        for (size_t i = 0; i < chips.size(); ++i) {
            if (chips[i].nId != nId) continue;
            // nSeen counts only chips with the right ids: for N = 1 the first compares 0 and is
            // passed over, the second compares 1 and is taken.
            if (device[0] == 's' ? chips[i].serial == serial : nSeen++ == nIndex)
                return Reach(chips, i);
        }
        return NotFound();
    }
    // All serial numbers are tried before any description, so a later chip's serial wins over an
    // earlier chip's description.
    for (size_t i = 0; i < chips.size(); ++i)
        if (!chips[i].serial.empty() && chips[i].serial == device) return Reach(chips, i);
    for (size_t i = 0; i < chips.size(); ++i) {
        if (chips[i].description != device) continue;
        D2xxOpenPlan plan = Reach(chips, i);
        if (plan.how == D2xxOpenPlan::Number) {
            plan.how = D2xxOpenPlan::ByDescription;
            plan.text = device;
        }
        return plan;
    }
    // Comes last, so an all-digit serial number is not mistaken for a position. Base 10 here:
    // "010" is chip 10, not 8.
    if (IsDecimal(device)) {
        const size_t nNumber = std::strtoul(device.c_str(), nullptr, 10);
        // An older library lists nothing, yet opens by number.
        if (!bListed) {
            D2xxOpenPlan plan;
            plan.nNumber = static_cast<int>(nNumber);
            return plan;
        }
        if (nNumber < chips.size()) return Reach(chips, nNumber);
    }
    return NotFound();
}

std::string D2xxDeviceLine(const D2xxDeviceInfo& chip) {
    std::string line = chip.serial.empty() ? std::string("(no serial number)") : chip.serial;
    line += ": " + chip.description;
    if ((chip.nFlags & FT_FLAGS_OPENED) && !chip.bOpenHere) line += " (in use)";
    return line;
}

std::string D2xxDeviceText(const D2xxDeviceInfo& chip, int nNumber) {
    return chip.serial.empty() ? std::to_string(nNumber) : chip.serial;
}

}  // namespace tavik
