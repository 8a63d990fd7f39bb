#include "figures/PdhArray.h"

namespace tavik {

PDH_STATUS GetFormattedArray(PDH_HCOUNTER hCounter, DWORD dwFormat, std::vector<BYTE>& buffer,
                             PDH_FMT_COUNTERVALUE_ITEM_A*& pItems, DWORD& dwCount) {
    dwCount = 0;
    pItems = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_A*>(buffer.data());
    DWORD dwSize = static_cast<DWORD>(buffer.size());
    if (dwSize) {
        const PDH_STATUS status =
            PdhGetFormattedCounterArrayA(hCounter, dwFormat, &dwSize, &dwCount, pItems);
        if (status != static_cast<PDH_STATUS>(PDH_MORE_DATA) &&
            status != static_cast<PDH_STATUS>(PDH_INVALID_ARGUMENT))
            return status;
    }
    // More instances than the buffer holds (or none kept yet): asked with no
    // buffer, PDH says what it needs. Both calls format the same collection.
    dwSize = 0;
    dwCount = 0;
    PDH_STATUS status =
        PdhGetFormattedCounterArrayA(hCounter, dwFormat, &dwSize, &dwCount, nullptr);
    if (status != static_cast<PDH_STATUS>(PDH_MORE_DATA)) return status;
    buffer.resize(dwSize);
    pItems = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_A*>(buffer.data());
    return PdhGetFormattedCounterArrayA(hCounter, dwFormat, &dwSize, &dwCount, pItems);
}

}  // namespace tavik
