// The figures beyond the counters, from Windows: the tick count, and the
// thermal zones' counter.
#include <string>
#include <vector>

#include "figures/PdhArray.h"
#include "figures/SystemFigures.h"
#include "pdh/Pdh.h"

namespace {

const char kThermalZonePath[] = "\\Thermal Zone Information(*)\\Temperature";
// Reads with no sensor before the counter is asked for again.
const int kReadsBetweenSearches = 60;

// A zone's instance as a user names it: zone/INSTANCE, as on Linux.
std::string ZoneName(const char* pszInstance) {
    return std::string("zone/") + (pszInstance ? pszInstance : "");
}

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

namespace {

// The zones' counter: one query for it alone, so that its collections leave
// the pages' counters alone.
class CThermalZones {
public:
    CThermalZones() = default;
    ~CThermalZones() { Close(); }
    CThermalZones(const CThermalZones&) = delete;
    CThermalZones& operator=(const CThermalZones&) = delete;

    bool IsOpen() const { return m_hQuery != nullptr; }
    void Close() {
        if (m_hQuery) PdhCloseQuery(m_hQuery);
        m_hQuery = nullptr;
        m_hCounter = nullptr;
    }
    bool Open() {
        if (PdhOpenQueryA(nullptr, 0, &m_hQuery) != ERROR_SUCCESS) {
            m_hQuery = nullptr;
            return false;
        }
        if (AddEnglishCounter(m_hQuery, kThermalZonePath, 0, &m_hCounter) == ERROR_SUCCESS)
            return true;
        Close();
        return false;
    }
    // Collects, and gives the zones' items; false when there are none to give.
    bool Read(const PDH_FMT_COUNTERVALUE_ITEM_A*& pItems, DWORD& dwCount) {
        if (PdhCollectQueryData(m_hQuery) != ERROR_SUCCESS) return false;
        PDH_FMT_COUNTERVALUE_ITEM_A* pBuffer = nullptr;
        const PDH_STATUS status =
            GetFormattedArray(m_hCounter, PDH_FMT_LONG, m_items, pBuffer, dwCount);
        pItems = pBuffer;
        return status == ERROR_SUCCESS;
    }

private:
    PDH_HQUERY m_hQuery = nullptr;
    PDH_HCOUNTER m_hCounter = nullptr;
    std::vector<BYTE> m_items;  // kept, so that a read allocates nothing once it has room
};

bool IsGood(const PDH_FMT_COUNTERVALUE_ITEM_A& item) {
    return tavik::HasValue(item) && item.FmtValue.longValue > 0;
}

// 0 C is 273.15 K.
int KelvinToTenthsC(LONG kelvin) {
    return static_cast<int>((static_cast<long long>(kelvin) * 100 - 27315) / 10);
}

// The zone named for the CPU, else the first.
const PDH_FMT_COUNTERVALUE_ITEM_A* ChooseCpuZone(const PDH_FMT_COUNTERVALUE_ITEM_A* pItems,
                                                 DWORD dwCount) {
    const PDH_FMT_COUNTERVALUE_ITEM_A* pChosen = nullptr;
    for (DWORD i = 0; i < dwCount; ++i) {
        if (!IsGood(pItems[i])) continue;
        if (!pChosen || (NamesTheCpu(pItems[i].szName) && !NamesTheCpu(pChosen->szName)))
            pChosen = &pItems[i];
    }
    return pChosen;
}

}  // namespace

std::vector<SensorReading> ReadTemperatureSensors(const CMachine& /*machine*/) {
    std::vector<SensorReading> readings;
    CThermalZones zones;
    const PDH_FMT_COUNTERVALUE_ITEM_A* pItems = nullptr;
    DWORD dwCount = 0;
    if (!zones.Open() || !zones.Read(pItems, dwCount)) return readings;
    const PDH_FMT_COUNTERVALUE_ITEM_A* pCpu = ChooseCpuZone(pItems, dwCount);
    for (DWORD i = 0; i < dwCount; ++i) {
        SensorReading reading;
        reading.name = ZoneName(pItems[i].szName);
        reading.bKnown = IsGood(pItems[i]);
        if (reading.bKnown) reading.tenthsC = KelvinToTenthsC(pItems[i].FmtValue.longValue);
        reading.bCpu = &pItems[i] == pCpu;
        readings.push_back(reading);
    }
    return readings;
}

struct CCpuTemperature::State {
    std::string name;  // "" for the CPU's
    CThermalZones zones;
    int nReadsUntilSearch = 0;
};

CCpuTemperature::CCpuTemperature(const CMachine& /*machine*/, const std::string& sensorName)
    : m_pState(new State) {
    m_pState->name = sensorName == kCpuSensorName ? std::string() : sensorName;
}
CCpuTemperature::~CCpuTemperature() = default;

bool CCpuTemperature::Read(int& tenthsC) {
    State& state = *m_pState;
    if (!state.zones.IsOpen()) {
        if (state.nReadsUntilSearch > 0) {
            --state.nReadsUntilSearch;
            return false;
        }
        if (!state.zones.Open()) {
            state.nReadsUntilSearch = kReadsBetweenSearches;
            return false;
        }
    }
    const PDH_FMT_COUNTERVALUE_ITEM_A* pItems = nullptr;
    DWORD dwCount = 0;
    if (!state.zones.Read(pItems, dwCount)) return false;
    const PDH_FMT_COUNTERVALUE_ITEM_A* pChosen = nullptr;
    if (state.name.empty()) {
        pChosen = ChooseCpuZone(pItems, dwCount);
    } else {
        for (DWORD i = 0; i < dwCount && !pChosen; ++i)
            if (ZoneName(pItems[i].szName) == state.name && IsGood(pItems[i])) pChosen = &pItems[i];
    }
    if (!pChosen) return false;
    tenthsC = KelvinToTenthsC(pChosen->FmtValue.longValue);
    return true;
}

}  // namespace tavik
