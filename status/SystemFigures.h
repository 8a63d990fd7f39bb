// CSystemFigures: the machine's own figures behind the pages beyond CPU,
// memory and disk: the network counters of a query of its own (so that the
// three counters' collections stay as they are), the CPU's temperature, the
// uptime, the load average and the clock.
#pragma once

#include <vector>

#include "pdh/Pdh.h"
#include "status/FigureSource.h"

// Which of a wildcard counter's instances a rate may be summed from: those
// with a good value, and of those not a loopback (older Windows list one).
struct NetworkInstance {
    const char* pszName;
    bool bValid;
    uint64_t bytesPerSecond;
};
// The instances' sum into bytesPerSecond; false when any has no good value or
// one past what any link carries (a count that leapt), so that no made-up
// rate is shown: the next interval starts afresh.
bool SumNetworkInstances(const std::vector<NetworkInstance>& instances, uint64_t& bytesPerSecond);

class CSystemFigures : public IFigureSource {
public:
    // Reads machine's figures.
    explicit CSystemFigures(const tavik::CMachine& machine = tavik::CMachine());
    ~CSystemFigures() override;
    CSystemFigures(const CSystemFigures&) = delete;
    CSystemFigures& operator=(const CSystemFigures&) = delete;

    // The network query opens at the first call; one that cannot open (no
    // such counters) is tried again about a minute of calls later. A call
    // less than RATE_SHORTEST_INTERVAL_MS after the last collection makes
    // none: it gives the interval before.
    bool SampleNetwork(uint64_t& received, uint64_t& sent) override;
    // Not known below -40 C or above 150 C, which no CPU's sensor reads.
    bool CpuTemperature(int& tenthsC) override;
    // Not known beyond a century.
    bool Uptime(ULONGLONG& seconds) override;
    bool LoadAverage(tavik::LoadAverages& load) override;
    void LocalTime(SYSTEMTIME& time) override;

private:
    bool OpenNetwork();
    void CloseNetwork();
    bool ReadInstances(PDH_HCOUNTER hCounter, uint64_t& bytesPerSecond);

    PDH_HQUERY m_hNetQuery = nullptr;
    PDH_HCOUNTER m_hReceived = nullptr;
    PDH_HCOUNTER m_hSent = nullptr;
    int m_nCallsUntilOpen = 0;
    bool m_bNetCollected = false;  // since the query opened
    DWORD m_dwNetCollected = 0;
    std::vector<BYTE> m_items;  // kept, so that a read allocates nothing once it has room
    std::vector<NetworkInstance> m_instances;
    tavik::CMachine m_machine;
    tavik::CCpuTemperature m_temperature;
    tavik::CUptimeAndLoad m_uptimeAndLoad;
};
