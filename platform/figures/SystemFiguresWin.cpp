// The figures beyond the counters, from Windows: the tick count, and the
// thermal zones' counter.
#include <string>
#include <vector>

#include "figures/SystemFigures.h"
#include "pdh/Pdh.h"

namespace {

const char kThermalZonePath[] = "\\Thermal Zone Information(*)\\Temperature";
// Reads with no sensor before the counter is asked for again.
const int kReadsBetweenSearches = 60;

bool NamesTheCpu(const char* pszName) {
    std::string lower = pszName ? pszName : "";
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.find("cpu") != std::string::npos;
}

}  // namespace

namespace tavik {

struct CUptimeAndLoad::State {};
CUptimeAndLoad::CUptimeAndLoad(const CMachine& /*machine*/) {}
CUptimeAndLoad::~CUptimeAndLoad() = default;

// GetTickCount64 counts the time the machine slept, as /proc/uptime does.
bool CUptimeAndLoad::Uptime(ULONGLONG& seconds) {
    seconds = GetTickCount64() / 1000;
    return true;
}

bool CUptimeAndLoad::LoadAverage(LoadAverages&) { return false; }

struct CCpuTemperature::State {
    PDH_HQUERY hQuery = nullptr;
    PDH_HCOUNTER hCounter = nullptr;
    int nReadsUntilSearch = 0;
    std::vector<BYTE> items;  // kept, so that a read allocates nothing once it has room

    void Close() {
        if (hQuery) PdhCloseQuery(hQuery);
        hQuery = nullptr;
        hCounter = nullptr;
    }
    bool Open() {
        if (PdhOpenQueryA(nullptr, 0, &hQuery) != ERROR_SUCCESS) {
            hQuery = nullptr;
            return false;
        }
        if (AddEnglishCounter(hQuery, kThermalZonePath, 0, &hCounter) == ERROR_SUCCESS) return true;
        Close();
        return false;
    }
    // The zone named for the CPU, else the first, in kelvin.
    bool ReadKelvin(LONG& kelvin) {
        if (PdhCollectQueryData(hQuery) != ERROR_SUCCESS) return false;
        DWORD dwSize = static_cast<DWORD>(items.size()), dwCount = 0;
        auto* pItems = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_A*>(items.data());
        PDH_STATUS status =
            PdhGetFormattedCounterArrayA(hCounter, PDH_FMT_LONG, &dwSize, &dwCount, pItems);
        if (status == static_cast<PDH_STATUS>(PDH_MORE_DATA)) {
            items.resize(dwSize);
            pItems = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_A*>(items.data());
            status =
                PdhGetFormattedCounterArrayA(hCounter, PDH_FMT_LONG, &dwSize, &dwCount, pItems);
        }
        if (status != ERROR_SUCCESS) return false;
        const PDH_FMT_COUNTERVALUE_ITEM_A* pChosen = nullptr;
        for (DWORD i = 0; i < dwCount; ++i) {
            const DWORD dwState = pItems[i].FmtValue.CStatus;
            if (dwState != PDH_CSTATUS_VALID_DATA && dwState != PDH_CSTATUS_NEW_DATA) continue;
            if (!pChosen || (NamesTheCpu(pItems[i].szName) && !NamesTheCpu(pChosen->szName)))
                pChosen = &pItems[i];
        }
        if (!pChosen || pChosen->FmtValue.longValue <= 0) return false;
        kelvin = pChosen->FmtValue.longValue;
        return true;
    }
};

CCpuTemperature::CCpuTemperature(const CMachine& /*machine*/) : m_pState(new State) {}
CCpuTemperature::~CCpuTemperature() { m_pState->Close(); }

bool CCpuTemperature::Read(int& tenthsC) {
    State& state = *m_pState;
    if (!state.hQuery) {
        if (state.nReadsUntilSearch > 0) {
            --state.nReadsUntilSearch;
            return false;
        }
        if (!state.Open()) {
            state.nReadsUntilSearch = kReadsBetweenSearches;
            return false;
        }
    }
    LONG kelvin = 0;
    if (!state.ReadKelvin(kelvin)) return false;
    // 0 C is 273.15 K.
    tenthsC = static_cast<int>((static_cast<long long>(kelvin) * 100 - 27315) / 10);
    return true;
}

}  // namespace tavik
