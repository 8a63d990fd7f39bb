// The pages' figures on Windows: the processors' and the network's counters
// through PDH, each reader with a query of its own; the disks and the
// battery from the kernel's calls.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "figures/PageFigures.h"
#include "figures/PdhArray.h"
#include "pdh/Pdh.h"

namespace {

const int kReadsBetweenOpenings = 60;
// More than any link carries (a terabit a second is 125 GB): a count that leapt.
const LONGLONG kMostBytesPerSecond = LONGLONG{1} << 40;

// A query of wildcard counters, opened at the first read and tried again a
// minute of reads after it could not be.
class CWildcardQuery {
public:
    explicit CWildcardQuery(std::vector<const char*> paths)
        : m_paths(std::move(paths)), m_buffers(m_paths.size()) {}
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
        PDH_FMT_COUNTERVALUE_ITEM_A* pItems = nullptr;
        DWORD dwCount = 0;
        if (tavik::GetFormattedArray(m_counters[nCounter], dwFormat, m_buffers[nCounter], pItems,
                                     dwCount) != ERROR_SUCCESS)
            return false;
        items.clear();
        for (DWORD i = 0; i < dwCount; ++i) {
            if ((bEvery || tavik::HasValue(pItems[i])) && pItems[i].szName)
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
    // One a counter, kept, so that a read allocates nothing once it has room;
    // an item's name is in its counter's buffer.
    std::vector<std::vector<BYTE>> m_buffers;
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
    if (!bRate || !state.query.Items(0, PDH_FMT_LONG, state.items, true)) return false;
    // The instances are the processors' numbers and "_Total". One without a
    // value this time keeps its place, its load not known.
    std::vector<std::pair<long, int>> numbered;
    for (const PDH_FMT_COUNTERVALUE_ITEM_A& item : state.items) {
        char* pEnd = nullptr;
        const long nCpu = std::strtol(item.szName, &pEnd, 10);
        if (pEnd == item.szName || *pEnd != '\0') continue;
        const LONG value = item.FmtValue.longValue;
        if (!tavik::HasValue(item))
            numbered.emplace_back(nCpu, -1);
        else
            numbered.emplace_back(nCpu, value < 0     ? 0
                                        : value > 100 ? 100
                                                      : static_cast<int>(value));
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
            if (!tavik::HasValue(item)) return false;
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

// "\Process(*)": the instances are the programs' names, "_Total" and "Idle"
// no programs among them. The array names the processes of one name alike
// ("svchost" each time; only the counters' expanded paths number them,
// "svchost#1"), so a process's figures in the other counters are those of the
// instance of its name that comes as many times after the first. Its
// processor time is of one processor, as on Linux; the working set is what
// the process holds.
struct CTopProcesses::State {
    CWildcardQuery query{{"\\Process(*)\\% Processor Time", "\\Process(*)\\Working Set",
                          "\\Process(*)\\ID Process"}};
    bool bCollected = false;
    std::vector<PDH_FMT_COUNTERVALUE_ITEM_A> cpu, memory, ids;
};

namespace {

// Whether two counters' arrays name the same instances in the same order, as
// one collection of one object gives them.
bool SameInstances(const std::vector<PDH_FMT_COUNTERVALUE_ITEM_A>& a,
                   const std::vector<PDH_FMT_COUNTERVALUE_ITEM_A>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::strcmp(a[i].szName, b[i].szName) != 0) return false;
    return true;
}

// The instance of items that is the nth (from 0) named pszName, with a good value.
const PDH_FMT_COUNTERVALUE_ITEM_A* NthNamed(const std::vector<PDH_FMT_COUNTERVALUE_ITEM_A>& items,
                                            const char* pszName, int n) {
    for (const PDH_FMT_COUNTERVALUE_ITEM_A& item : items) {
        if (std::strcmp(item.szName, pszName) != 0) continue;
        if (n-- == 0) return tavik::HasValue(item) ? &item : nullptr;
    }
    return nullptr;
}

}  // namespace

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
    // By memory the first read has no processor time to give, nor needs one.
    state.cpu.clear();
    if ((bRate && !state.query.Items(0, PDH_FMT_DOUBLE | PDH_FMT_NOCAP100, state.cpu, true)) ||
        !state.query.Items(1, PDH_FMT_LARGE, state.memory, true) ||
        !state.query.Items(2, PDH_FMT_LONG, state.ids, true))
        return false;
    // Matched by place where the arrays are alike, else by name and place among the name's.
    const bool bIdsAlike = SameInstances(state.memory, state.ids);
    const bool bCpuAlike = SameInstances(state.memory, state.cpu);
    std::vector<ProcessUse> all;
    for (size_t i = 0; i < state.memory.size(); ++i) {
        const PDH_FMT_COUNTERVALUE_ITEM_A& item = state.memory[i];
        if (!tavik::HasValue(item)) continue;
        const std::string name = item.szName;
        if (name == "_Total" || name == "Idle") continue;
        int nBefore = 0;
        if (!bIdsAlike || !bCpuAlike)
            for (size_t j = 0; j < i; ++j)
                if (name == state.memory[j].szName) ++nBefore;
        ProcessUse use;
        use.name = name.substr(0, name.find('#'));
        use.residentBytes =
            item.FmtValue.largeValue > 0 ? static_cast<uint64_t>(item.FmtValue.largeValue) : 0;
        const PDH_FMT_COUNTERVALUE_ITEM_A* pId =
            bIdsAlike ? (tavik::HasValue(state.ids[i]) ? &state.ids[i] : nullptr)
                      : NthNamed(state.ids, item.szName, nBefore);
        if (pId) use.nPid = static_cast<unsigned>(pId->FmtValue.longValue);
        const PDH_FMT_COUNTERVALUE_ITEM_A* pCpu =
            bCpuAlike ? (tavik::HasValue(state.cpu[i]) ? &state.cpu[i] : nullptr)
                      : NthNamed(state.cpu, item.szName, nBefore);
        if (pCpu) {
            const double tenths = pCpu->FmtValue.doubleValue * 10.0 + 0.5;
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
