#include "status/SystemFigures.h"

#include <string>

#include "status/CounterSource.h"

namespace {

const char kReceivedPath[] = "\\Network Interface(*)\\Bytes Received/sec";
const char kSentPath[] = "\\Network Interface(*)\\Bytes Sent/sec";
// Calls with no network counters before they are asked for again.
const int kCallsBetweenOpenings = 60;
// More than any link carries (a terabit a second is 125 GB): a count that leapt.
const uint64_t kMostBytesPerSecond = 1ull << 40;
// What a CPU's sensor can read, in tenths of a degree: past this it is a
// driver's fault or a sensor unwired, not a temperature.
const int kColdestTenthsC = -400;
const int kHottestTenthsC = 1500;
// No machine has run for a century: a longer uptime is a clock gone wrong.
const ULONGLONG kLongestUptimeSeconds = 100ull * 36525 * 864;

bool IsLoopback(const char* pszName) {
    std::string lower = pszName ? pszName : "";
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.find("loopback") != std::string::npos;
}

}  // namespace

bool SumNetworkInstances(const std::vector<NetworkInstance>& instances, uint64_t& bytesPerSecond) {
    uint64_t sum = 0;
    for (const NetworkInstance& instance : instances) {
        if (IsLoopback(instance.pszName)) continue;
        if (!instance.bValid || instance.bytesPerSecond > kMostBytesPerSecond) return false;
        sum += instance.bytesPerSecond;
    }
    if (sum > kMostBytesPerSecond) return false;
    bytesPerSecond = sum;
    return true;
}

CSystemFigures::CSystemFigures(const tavik::CMachine& machine)
    : m_machine(machine), m_temperature(machine), m_uptimeAndLoad(machine) {}

CSystemFigures::~CSystemFigures() { CloseNetwork(); }

bool CSystemFigures::OpenNetwork() {
    if (tavik::OpenQuery(m_machine, &m_hNetQuery) != ERROR_SUCCESS) {
        m_hNetQuery = nullptr;
        return false;
    }
    if (tavik::AddEnglishCounter(m_hNetQuery, kReceivedPath, 0, &m_hReceived) == ERROR_SUCCESS &&
        tavik::AddEnglishCounter(m_hNetQuery, kSentPath, 0, &m_hSent) == ERROR_SUCCESS)
        return true;
    CloseNetwork();
    return false;
}

void CSystemFigures::CloseNetwork() {
    if (m_hNetQuery) PdhCloseQuery(m_hNetQuery);
    m_hNetQuery = nullptr;
    m_bNetCollected = false;
    m_hReceived = nullptr;
    m_hSent = nullptr;
}

bool CSystemFigures::ReadInstances(PDH_HCOUNTER hCounter, uint64_t& bytesPerSecond) {
    DWORD dwSize = static_cast<DWORD>(m_items.size()), dwCount = 0;
    auto* pItems = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_A*>(m_items.data());
    PDH_STATUS status =
        PdhGetFormattedCounterArrayA(hCounter, PDH_FMT_LARGE, &dwSize, &dwCount, pItems);
    if (status == static_cast<PDH_STATUS>(PDH_MORE_DATA)) {
        m_items.resize(dwSize);
        pItems = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_A*>(m_items.data());
        status = PdhGetFormattedCounterArrayA(hCounter, PDH_FMT_LARGE, &dwSize, &dwCount, pItems);
    }
    if (status != ERROR_SUCCESS) return false;
    m_instances.clear();
    for (DWORD i = 0; i < dwCount; ++i) {
        const PDH_FMT_COUNTERVALUE& value = pItems[i].FmtValue;
        const bool bValid =
            (value.CStatus == PDH_CSTATUS_VALID_DATA || value.CStatus == PDH_CSTATUS_NEW_DATA) &&
            value.largeValue >= 0;
        m_instances.push_back(
            {pItems[i].szName, bValid, bValid ? static_cast<uint64_t>(value.largeValue) : 0});
    }
    return SumNetworkInstances(m_instances, bytesPerSecond);
}

bool CSystemFigures::SampleNetwork(uint64_t& received, uint64_t& sent) {
    if (!m_hNetQuery) {
        if (m_nCallsUntilOpen > 0) {
            --m_nCallsUntilOpen;
            return false;
        }
        if (!OpenNetwork()) {
            m_nCallsUntilOpen = kCallsBetweenOpenings;
            return false;
        }
    }
    // Not over a few milliseconds: the interval before stands then.
    const DWORD dwNow = timeGetTime();
    if (!m_bNetCollected || dwNow - m_dwNetCollected >= RATE_SHORTEST_INTERVAL_MS) {
        if (PdhCollectQueryData(m_hNetQuery) != ERROR_SUCCESS) return false;
        m_bNetCollected = true;
        m_dwNetCollected = dwNow;
    }
    uint64_t receivedNow = 0, sentNow = 0;
    if (!ReadInstances(m_hReceived, receivedNow) || !ReadInstances(m_hSent, sentNow)) return false;
    received = receivedNow;
    sent = sentNow;
    return true;
}

bool CSystemFigures::CpuTemperature(int& tenthsC) {
    int nRead = 0;
    if (!m_temperature.Read(nRead) || nRead < kColdestTenthsC || nRead > kHottestTenthsC)
        return false;
    tenthsC = nRead;
    return true;
}

bool CSystemFigures::Uptime(ULONGLONG& seconds) {
    ULONGLONG read = 0;
    if (!m_uptimeAndLoad.Uptime(read) || read > kLongestUptimeSeconds) return false;
    seconds = read;
    return true;
}

bool CSystemFigures::LoadAverage(tavik::LoadAverages& load) {
    return m_uptimeAndLoad.LoadAverage(load);
}

void CSystemFigures::LocalTime(SYSTEMTIME& time) { GetLocalTime(&time); }
