// The machine's figures that no counter of the query gives: the time since it
// started, its load average and its temperature sensors, each read from what
// the system itself keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// The units a temperature is shown in.
enum class TemperatureUnit { Celsius, Fahrenheit };
// Tenths of a degree Celsius in tenths of a degree of unit, to the nearest
// (47.1 C is 116.8 F; halves away from zero).
int TenthsInUnit(int tenthsC, TemperatureUnit unit);

// The name that stands for the CPU's sensor, found as CCpuTemperature finds it.
extern const char kCpuSensorName[];  // "cpu"

// One temperature sensor as a user chooses it (see ListTemperatureSensors in
// proc/CpuSensors.h for the Linux names; on Windows each thermal zone is
// zone/INSTANCE, "zone/\_TZ.CPUZ"), its label ("Package id 0", "" where it
// has none) and its reading now.
struct SensorReading {
    std::string name;
    std::string label;
    bool bKnown = false;
    int tenthsC = 0;
    bool bCpu = false;  // the one the name "cpu" reads
};
// Every temperature sensor of machine, in the order the system lists them,
// each read once.
std::vector<SensorReading> ReadTemperatureSensors(const CMachine& machine = CMachine());
// The lines tavik --list-sensors prints, one a sensor: its name, label ("-"
// for none) and reading ("47.5C", "n/a"), in columns, "cpu" after the CPU's.
std::vector<std::string> SensorListLines(const std::vector<SensorReading>& readings);

// A temperature sensor, by the name a user gave it, or the CPU's with the
// name "cpu" (or ""). The CPU's on Linux is from the kernel's hwmon sensors
// or thermal zones, the CPU package's sensor first (coretemp's "Package id
// 0", k10temp's "Tdie" or "Tctl", then the x86_pkg_temp zone, a zone named
// for the CPU, the first zone); on Windows from "\Thermal Zone
// Information(*)\Temperature", in kelvin, the zone named for the CPU first,
// else the first. The sensor is found at the first read and kept while it
// reads; one not there (yet) is looked for again now and then, as a driver
// may come later.
class CCpuTemperature {
public:
    explicit CCpuTemperature(const CMachine& machine = CMachine(),
                             const std::string& sensorName = std::string());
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
