// Adding counters by their English names on Windows.
#include "pdh/Pdh.h"

namespace tavik {

PDH_STATUS AddEnglishCounter(PDH_HQUERY hQuery, LPCSTR szFullCounterPath, DWORD_PTR dwUserData,
                             PDH_HCOUNTER* phCounter) {
    // Looked up rather than imported, so the program still starts on a pdh.dll
    // without it. The query is open, so pdh.dll is loaded already.
    typedef PDH_STATUS(WINAPI * AddCounterFn)(PDH_HQUERY, LPCSTR, DWORD_PTR, PDH_HCOUNTER*);
    AddCounterFn pfnEnglish = nullptr;
    if (HMODULE hPdh = GetModuleHandleW(L"pdh.dll")) {
        pfnEnglish = reinterpret_cast<AddCounterFn>(
            reinterpret_cast<void*>(GetProcAddress(hPdh, "PdhAddEnglishCounterA")));
    }
    if (pfnEnglish) return pfnEnglish(hQuery, szFullCounterPath, dwUserData, phCounter);
    return PdhAddCounterA(hQuery, szFullCounterPath, dwUserData, phCounter);
}

PDH_STATUS OpenQuery(const CMachine& /*machine*/, PDH_HQUERY* phQuery) {
    return PdhOpenQueryA(nullptr, 0, phQuery);
}

}  // namespace tavik
