// The machine's figures that no counter of the query gives: the time since it
// started, its load average and its CPU's temperature, each read from what the
// system itself keeps.
#pragma once

#include <cstdint>
#include <memory>

#include "win32/Machine.h"
#include "win32/Win32.h"

namespace tavik {

// The load averages over 1, 5 and 15 minutes, in hundredths.
struct LoadAverages {
    uint32_t one = 0;
    uint32_t five = 0;
    uint32_t fifteen = 0;
};

// The machine's uptime and load average, on Linux from /proc/uptime and
// /proc/loadavg, each kept open.
class CUptimeAndLoad {
public:
    explicit CUptimeAndLoad(const CMachine& machine = CMachine());
    ~CUptimeAndLoad();
    CUptimeAndLoad(const CUptimeAndLoad&) = delete;
    CUptimeAndLoad& operator=(const CUptimeAndLoad&) = delete;

    // Whole seconds since the machine started, its sleep included
    // (GetTickCount64 on Windows). False when it cannot be read.
    bool Uptime(ULONGLONG& seconds);
    // Windows keeps no load average: false there, always.
    bool LoadAverage(LoadAverages& load);

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

// The CPU's temperature. On Linux from the kernel's hwmon sensors or thermal
// zones, the CPU package's sensor first (coretemp's "Package id 0", k10temp's
// "Tdie" or "Tctl", then the x86_pkg_temp zone, a zone named for the CPU, the
// first zone); on Windows from "\Thermal Zone Information(*)\Temperature",
// in kelvin, the zone named for the CPU first, else the first. The sensor is
// found at the first read and kept while it reads; a machine without one is
// looked at again now and then, as a driver may come later.
class CCpuTemperature {
public:
    explicit CCpuTemperature(const CMachine& machine = CMachine());
    ~CCpuTemperature();
    CCpuTemperature(const CCpuTemperature&) = delete;
    CCpuTemperature& operator=(const CCpuTemperature&) = delete;

    // Tenths of a degree Celsius; false where there is no sensor to read.
    bool Read(int& tenthsC);

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

}  // namespace tavik
