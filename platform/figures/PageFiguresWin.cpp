// The pages' figures on Windows: the processors' and the network's counters
// through PDH, each reader with a query of its own; the disks and the
// battery from the kernel's calls.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "figures/PageFigures.h"
#include "pdh/Pdh.h"

namespace {

const int kReadsBetweenOpenings = 60;
// More than any link carries (a terabit a second is 125 GB): a count that leapt.
const LONGLONG kMostBytesPerSecond = LONGLONG{1} << 40;

// A query of wildcard counters, opened at the first read and tried again a
// minute of reads after it could not be.
class CWildcardQuery {
public:
    explicit CWildcardQuery(std::vector<const char*> paths) : m_paths(std::move(paths)) {}
    ~CWildcardQuery() { Close(); }
    CWildcardQuery(const CWildcardQuery&) = delete;
    CWildcardQuery& operator=(const CWildcardQuery&) = delete;

    // Collects; false when the query is not open (nor could be) or the
    // collection failed. The first collection after opening gives no rate.
    bool Collect() {
        if (!m_hQuery && !Open()) return false;
        return PdhCollectQueryData(m_hQuery) == ERROR_SUCCESS;
    }
    // The nCounter-th counter's instances with a good value (bEvery: every
    // named one, its status to be looked at).
    bool Items(size_t nCounter, DWORD dwFormat, std::vector<PDH_FMT_COUNTERVALUE_ITEM_A>& items,
               bool bEvery = false) {
        DWORD dwSize = static_cast<DWORD>(m_buffer.size()), dwCount = 0;
        auto* pItems = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_A*>(m_buffer.data());
        PDH_STATUS status =
            PdhGetFormattedCounterArrayA(m_counters[nCounter], dwFormat, &dwSize, &dwCount, pItems);
        if (status == static_cast<PDH_STATUS>(PDH_MORE_DATA)) {
            m_buffer.resize(dwSize);
            pItems = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_A*>(m_buffer.data());
            status = PdhGetFormattedCounterArrayA(m_counters[nCounter], dwFormat, &dwSize, &dwCount,
                                                  pItems);
        }
        if (status != ERROR_SUCCESS) return false;
        items.clear();
        for (DWORD i = 0; i < dwCount; ++i) {
            const DWORD dwState = pItems[i].FmtValue.CStatus;
            if ((bEvery || dwState == PDH_CSTATUS_VALID_DATA || dwState == PDH_CSTATUS_NEW_DATA) &&
                pItems[i].szName)
                items.push_back(pItems[i]);
        }
        return true;
    }

private:
    bool Open() {
        if (m_nReadsUntilOpen > 0) {
            --m_nReadsUntilOpen;
            return false;
        }
        m_nReadsUntilOpen = kReadsBetweenOpenings;
        if (PdhOpenQueryA(nullptr, 0, &m_hQuery) != ERROR_SUCCESS) {
            m_hQuery = nullptr;
            return false;
        }
        for (const char* pszPath : m_paths) {
            PDH_HCOUNTER hCounter = nullptr;
            if (tavik::AddEnglishCounter(m_hQuery, pszPath, 0, &hCounter) != ERROR_SUCCESS) {
                Close();
                return false;
            }
            m_counters.push_back(hCounter);
        }
        return true;
    }
    void Close() {
        if (m_hQuery) PdhCloseQuery(m_hQuery);
        m_hQuery = nullptr;
        m_counters.clear();
    }

    std::vector<const char*> m_paths;
    PDH_HQUERY m_hQuery = nullptr;
    std::vector<PDH_HCOUNTER> m_counters;
    int m_nReadsUntilOpen = 0;
    std::vector<BYTE> m_buffer;  // kept, so that a read allocates nothing once it has room
};

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Adapters whose bytes are a physical adapter's too, or never leave the machine.
bool IsPseudoInterface(const char* pszName) {
    const std::string lower = Lower(pszName);
    for (const char* pszPart : {"loopback", "isatap", "teredo", "6to4", "pseudo-interface"})
        if (lower.find(pszPart) != std::string::npos) return true;
    return false;
}

}  // namespace

namespace tavik {

// --- Each processor's load -------------------------------------------------------

struct CCpuLoads::State {
    CWildcardQuery query{{"\\Processor(*)\\% Processor Time"}};
    bool bCollected = false;
    std::vector<PDH_FMT_COUNTERVALUE_ITEM_A> items;
};

CCpuLoads::CCpuLoads(const CMachine& /*machine*/) : m_pState(new State) {}
CCpuLoads::~CCpuLoads() = default;

bool CCpuLoads::Read(std::vector<int>& percents) {
    State& state = *m_pState;
    if (!state.query.Collect()) {
        state.bCollected = false;
        return false;
    }
    const bool bRate = state.bCollected;
    state.bCollected = true;
    if (!bRate || !state.query.Items(0, PDH_FMT_LONG, state.items)) return false;
    // The instances are the processors' numbers and "_Total".
    std::vector<std::pair<long, int>> numbered;
    for (const PDH_FMT_COUNTERVALUE_ITEM_A& item : state.items) {
        char* pEnd = nullptr;
        const long nCpu = std::strtol(item.szName, &pEnd, 10);
        if (pEnd == item.szName || *pEnd != '\0') continue;
        const LONG value = item.FmtValue.longValue;
        numbered.emplace_back(nCpu, value < 0 ? 0 : value > 100 ? 100 : static_cast<int>(value));
    }
    if (numbered.empty()) return false;
    std::sort(numbered.begin(), numbered.end());
    percents.clear();
    for (const auto& cpu : numbered) percents.push_back(cpu.second);
    return true;
}

// --- The network -----------------------------------------------------------------

struct CNetworkTraffic::State {
    explicit State(std::vector<std::string> chosenNames) : chosen(std::move(chosenNames)) {}
    CWildcardQuery query{
        {"\\Network Interface(*)\\Bytes Received/sec", "\\Network Interface(*)\\Bytes Sent/sec"}};
    const std::vector<std::string> chosen;
    bool bCollected = false;
    std::vector<PDH_FMT_COUNTERVALUE_ITEM_A> items;

    bool Counts(const char* pszName) const {
        if (chosen.empty()) return !IsPseudoInterface(pszName);
        return std::find(chosen.begin(), chosen.end(), pszName) != chosen.end();
    }
    bool Sum(size_t nCounter, uint64_t& bytesPerSecond) {
        if (!query.Items(nCounter, PDH_FMT_LARGE, items, true)) return false;
        LONGLONG sum = 0;
        bool bAny = false;
        for (const PDH_FMT_COUNTERVALUE_ITEM_A& item : items) {
            if (!Counts(item.szName)) continue;
            // One counted adapter without a value this time spoils the
            // second: a sum without it would show a dip that never was.
            const DWORD dwState = item.FmtValue.CStatus;
            if (dwState != PDH_CSTATUS_VALID_DATA && dwState != PDH_CSTATUS_NEW_DATA) return false;
            const LONGLONG value = item.FmtValue.largeValue;
            if (value < 0 || value > kMostBytesPerSecond) return false;
            sum += value;
            bAny = true;
        }
        if (!bAny || sum > kMostBytesPerSecond) return false;
        bytesPerSecond = static_cast<uint64_t>(sum);
        return true;
    }
};

CNetworkTraffic::CNetworkTraffic(const CMachine& /*machine*/, std::vector<std::string> interfaces)
    : m_pState(new State(std::move(interfaces))) {}
CNetworkTraffic::~CNetworkTraffic() = default;

bool CNetworkTraffic::Read(uint64_t& received, uint64_t& sent) {
    State& state = *m_pState;
    if (!state.query.Collect()) {
        state.bCollected = false;
        return false;
    }
    const bool bRate = state.bCollected;
    state.bCollected = true;
    uint64_t receivedNow = 0, sentNow = 0;
    if (!bRate || !state.Sum(0, receivedNow) || !state.Sum(1, sentNow)) return false;
    received = receivedNow;
    sent = sentNow;
    return true;
}

// --- Filesystems -----------------------------------------------------------------

bool ReadFilesystemFill(const std::string& mountPoint, FilesystemFill& fill,
                        const CMachine& /*machine*/) {
    std::string drive = mountPoint;
    if (drive.empty()) {
        char szWindows[MAX_PATH];
        const UINT nLength = GetSystemWindowsDirectoryA(szWindows, MAX_PATH);
        if (nLength < 3 || nLength >= MAX_PATH) return false;
        drive.assign(szWindows, 3);  // "C:\"
    }
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExA(drive.c_str(), &available, &total, &free)) return false;
    // Byte counts, as blocks of one byte: the quota a user has is what is available.
    fill = FillOf(1, total.QuadPart, free.QuadPart, available.QuadPart);
    return true;
}

// --- The processes that use most ------------------------------------------------

// "\Process(*)": the instances are the programs' names, "#1" after the second
// of a name; "_Total" and "Idle" are no programs. Its processor time is of one
// processor, as on Linux; the working set is what the process holds.
struct CTopProcesses::State {
    CWildcardQuery query{{"\\Process(*)\\% Processor Time", "\\Process(*)\\Working Set",
                          "\\Process(*)\\ID Process"}};
    bool bCollected = false;
    std::vector<PDH_FMT_COUNTERVALUE_ITEM_A> cpu, memory, ids;
};

CTopProcesses::CTopProcesses(const CMachine& /*machine*/) : m_pState(new State) {}
CTopProcesses::~CTopProcesses() = default;

bool CTopProcesses::Read(By by, size_t nCount, std::vector<ProcessUse>& top) {
    State& state = *m_pState;
    if (!state.query.Collect()) {
        state.bCollected = false;
        return false;
    }
    const bool bRate = state.bCollected;
    state.bCollected = true;
    if (by == ByCpu && !bRate) return false;
    if (!state.query.Items(0, PDH_FMT_DOUBLE | PDH_FMT_NOCAP100, state.cpu) ||
        !state.query.Items(1, PDH_FMT_LARGE, state.memory) ||
        !state.query.Items(2, PDH_FMT_LONG, state.ids))
        return false;
    std::vector<ProcessUse> all;
    for (const PDH_FMT_COUNTERVALUE_ITEM_A& item : state.memory) {
        const std::string name = item.szName;
        if (name == "_Total" || name == "Idle") continue;
        ProcessUse use;
        use.name = name.substr(0, name.find('#'));
        use.residentBytes =
            item.FmtValue.largeValue > 0 ? static_cast<uint64_t>(item.FmtValue.largeValue) : 0;
        for (const PDH_FMT_COUNTERVALUE_ITEM_A& id : state.ids)
            if (name == id.szName) use.nPid = static_cast<unsigned>(id.FmtValue.longValue);
        for (const PDH_FMT_COUNTERVALUE_ITEM_A& cpu : state.cpu) {
            if (name != cpu.szName) continue;
            const double tenths = cpu.FmtValue.doubleValue * 10.0 + 0.5;
            use.cpuTenths = tenths <= 0 ? 0 : tenths >= 1e9 ? 1000000000 : static_cast<int>(tenths);
        }
        all.push_back(use);
    }
    std::sort(all.begin(), all.end(), [by](const ProcessUse& a, const ProcessUse& b) {
        if (by == ByCpu && a.cpuTenths != b.cpuTenths) return a.cpuTenths > b.cpuTenths;
        if (by == ByMemory && a.residentBytes != b.residentBytes)
            return a.residentBytes > b.residentBytes;
        return a.nPid < b.nPid;
    });
    if (all.size() > nCount) all.resize(nCount);
    top = std::move(all);
    return true;
}

// --- The battery -----------------------------------------------------------------

struct CBattery::State {};
CBattery::CBattery(const CMachine& /*machine*/) {}
CBattery::~CBattery() = default;

bool CBattery::Read(BatteryState& state) {
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status)) return false;
    // 128: no battery; 255: not known; a life of 255: not known.
    if (status.BatteryFlag == 128 || status.BatteryFlag == 255 || status.BatteryLifePercent > 100)
        return false;
    state.percent = status.BatteryLifePercent;
    if (status.BatteryFlag & 8)
        state.status = BatteryState::Charging;
    else if (status.ACLineStatus == 0)
        state.status = BatteryState::Discharging;
    else if (status.BatteryLifePercent == 100)
        state.status = BatteryState::Full;
    else if (status.ACLineStatus == 1)
        state.status = BatteryState::NotCharging;
    else
        state.status = BatteryState::Unknown;
    return true;
}

}  // namespace tavik
