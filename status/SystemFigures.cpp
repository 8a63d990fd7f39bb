#include "status/SystemFigures.h"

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
    }
}

bool CSystemFigures::SampleNetwork(uint64_t& received, uint64_t& sent) {
    if (!m_pNetwork) m_pNetwork.reset(new tavik::CNetworkTraffic(m_machine, m_interfaces));
    return m_pNetwork->Read(received, sent);
}

bool CSystemFigures::CpuTemperature(int& tenthsC) {
    if (!m_pTemperature) m_pTemperature.reset(new tavik::CCpuTemperature(m_machine, m_sensor));
    return m_pTemperature->Read(tenthsC);
}

bool CSystemFigures::Uptime(ULONGLONG& seconds) { return m_uptimeAndLoad.Uptime(seconds); }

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
