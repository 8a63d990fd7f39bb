#include "status/SystemFigures.h"

#include "status/CounterSource.h"

namespace {

// What a CPU's sensor can read, in tenths of a degree: past this it is a
// driver's fault or a sensor unwired, not a temperature.
const int kColdestTenthsC = -400;
const int kHottestTenthsC = 1500;
// No machine has run for a century: a longer uptime is a clock gone wrong.
const ULONGLONG kLongestUptimeSeconds = 100ull * 36525 * 864;

}  // namespace

CSystemFigures::CSystemFigures(const tavik::CMachine& machine)
    : m_machine(machine), m_uptimeAndLoad(machine) {}

CSystemFigures::~CSystemFigures() = default;

void CSystemFigures::UseSettings(const CSettings& settings) {
    if (settings.temperatureSensor != m_sensor) {
        m_sensor = settings.temperatureSensor;
        m_pTemperature.reset();
    }
    if (settings.networkInterfaces != m_interfaces) {
        m_interfaces = settings.networkInterfaces;
        m_pNetwork.reset();
        m_bNetRead = false;
    }
}

bool CSystemFigures::SampleNetwork(uint64_t& received, uint64_t& sent) {
    if (!m_pNetwork) m_pNetwork.reset(new tavik::CNetworkTraffic(m_machine, m_interfaces));
    const DWORD dwNow = timeGetTime();
    if (!m_bNetRead || dwNow - m_dwNetReadAt >= RATE_SHORTEST_INTERVAL_MS) {
        m_bNetRead = true;
        m_dwNetReadAt = dwNow;
        m_bNetRate = m_pNetwork->Read(m_netReceived, m_netSent);
    }
    if (!m_bNetRate) return false;
    received = m_netReceived;
    sent = m_netSent;
    return true;
}

bool CSystemFigures::CpuTemperature(int& tenthsC) {
    if (!m_pTemperature) m_pTemperature.reset(new tavik::CCpuTemperature(m_machine, m_sensor));
    int nRead = 0;
    if (!m_pTemperature->Read(nRead) || nRead < kColdestTenthsC || nRead > kHottestTenthsC)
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

bool CSystemFigures::CpuLoads(std::vector<int>& percents) {
    if (!m_pCpuLoads) m_pCpuLoads.reset(new tavik::CCpuLoads(m_machine));
    if (!m_pCpuLoads->Read(percents)) return false;
    for (int& nPercent : percents)
        if (nPercent < 0) nPercent = FIGURE_UNKNOWN;
    return true;
}

bool CSystemFigures::FilesystemFill(const std::string& mount, tavik::FilesystemFill& fill) {
    return tavik::ReadFilesystemFill(mount, fill, m_machine);
}

bool CSystemFigures::Battery(tavik::BatteryState& state) {
    if (!m_pBattery) m_pBattery.reset(new tavik::CBattery(m_machine));
    return m_pBattery->Read(state);
}

bool CSystemFigures::TopProcesses(bool bByMemory, size_t nCount,
                                  std::vector<tavik::ProcessUse>& top) {
    if (!m_pProcesses) m_pProcesses.reset(new tavik::CTopProcesses(m_machine));
    return m_pProcesses->Read(
        bByMemory ? tavik::CTopProcesses::ByMemory : tavik::CTopProcesses::ByCpu, nCount, top);
}

void CSystemFigures::Gpu(tavik::GpuFigures& figures) {
    if (!m_pGpu) m_pGpu.reset(new tavik::CGpu(m_machine));
    figures = tavik::GpuFigures();
    if (!m_pGpu->Read(figures)) figures = tavik::GpuFigures();
}
