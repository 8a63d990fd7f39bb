// CSystemFigures: the machine's own figures behind the pages beyond CPU,
// memory and disk: the network, the temperature, the uptime, the load
// average, the clock, each processor's load, the filesystems, the battery,
// the processes and the graphics card. Each reader is made at its figure's
// first read, so that a figure no page shows costs nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "status/FigureSource.h"

class CSystemFigures : public IFigureSource {
public:
    // Reads machine's figures.
    explicit CSystemFigures(const tavik::CMachine& machine = tavik::CMachine());
    ~CSystemFigures() override;
    CSystemFigures(const CSystemFigures&) = delete;
    CSystemFigures& operator=(const CSystemFigures&) = delete;

    // A sensor or interfaces chosen anew start their reader afresh (a
    // network rate starts again at its next second).
    void UseSettings(const CSettings& settings) override;
    // A call less than RATE_SHORTEST_INTERVAL_MS after the last read makes
    // none: it gives the interval before, not a rate over a few milliseconds.
    bool SampleNetwork(uint64_t& received, uint64_t& sent) override;
    // Not known below -40 C or above 150 C, which no CPU's sensor reads.
    bool CpuTemperature(int& tenthsC) override;
    // Not known beyond a century.
    bool Uptime(ULONGLONG& seconds) override;
    bool LoadAverage(tavik::LoadAverages& load) override;
    void LocalTime(SYSTEMTIME& time) override;
    bool CpuLoads(std::vector<int>& percents) override;
    bool FilesystemFill(const std::string& mount, tavik::FilesystemFill& fill) override;
    bool Battery(tavik::BatteryState& state) override;
    bool TopProcesses(bool bByMemory, size_t nCount, std::vector<tavik::ProcessUse>& top) override;
    void Gpu(tavik::GpuFigures& figures) override;

private:
    tavik::CMachine m_machine;
    std::string m_sensor;
    std::vector<std::string> m_interfaces;
    std::unique_ptr<tavik::CNetworkTraffic> m_pNetwork;
    // The network's last read: when, and what it gave.
    bool m_bNetRead = false;
    DWORD m_dwNetReadAt = 0;
    bool m_bNetRate = false;
    uint64_t m_netReceived = 0, m_netSent = 0;
    std::unique_ptr<tavik::CCpuTemperature> m_pTemperature;
    tavik::CUptimeAndLoad m_uptimeAndLoad;
    std::unique_ptr<tavik::CCpuLoads> m_pCpuLoads;
    std::unique_ptr<tavik::CBattery> m_pBattery;
    std::unique_ptr<tavik::CTopProcesses> m_pProcesses;
    std::unique_ptr<tavik::CGpu> m_pGpu;
};
