// The figures beyond the counters, from /proc and /sys.
#include <string>
#include <vector>

#include "figures/SystemFigures.h"
#include "proc/CpuSensors.h"
#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"

namespace {

// Reads with no sensor before looking for one again: about a minute at one
// read a second, so a machine without sensors costs no folder listing at each.
const int kReadsBetweenSearches = 60;

}  // namespace

namespace tavik {

struct CUptimeAndLoad::State {
    explicit State(const CMachine& machine)
        : uptime(ProcRootOf(machine), "/proc/uptime", CProcFile::Records::One),
          loadavg(ProcRootOf(machine), "/proc/loadavg", CProcFile::Records::One) {}
    CProcFile uptime;
    CProcFile loadavg;
};

CUptimeAndLoad::CUptimeAndLoad(const CMachine& machine) : m_pState(new State(machine)) {}
CUptimeAndLoad::~CUptimeAndLoad() = default;

bool CUptimeAndLoad::Uptime(ULONGLONG& seconds) {
    CProcFile& file = m_pState->uptime;
    uint64_t value = 0;
    if (!file.Read() || !ParseUptime(file.Text(), value)) return false;
    seconds = value;
    return true;
}

bool CUptimeAndLoad::LoadAverage(LoadAverages& load) {
    CProcFile& file = m_pState->loadavg;
    return file.Read() && ParseLoadavg(file.Text(), load);
}

std::vector<SensorReading> ReadTemperatureSensors(const CMachine& machine) {
    const CProcRoot& root = ProcRootOf(machine);
    std::vector<TemperatureSensor> sensors;
    ListTemperatureSensors(root, sensors);
    const int nCpu = ChooseCpuSensor(sensors);
    std::vector<SensorReading> readings;
    std::string text;
    for (size_t i = 0; i < sensors.size(); ++i) {
        SensorReading reading;
        reading.name = sensors[i].name;
        reading.label = sensors[i].label;
        reading.bKnown = root.ReadFile(sensors[i].path.c_str(), text) &&
                         ParseMillidegrees(text, reading.tenthsC);
        reading.bCpu = static_cast<int>(i) == nCpu;
        readings.push_back(std::move(reading));
    }
    return readings;
}

struct CCpuTemperature::State {
    State(const CMachine& machine, const std::string& sensorName)
        : root(ProcRootOf(machine)),
          name(sensorName == kCpuSensorName ? std::string() : sensorName) {}
    const CProcRoot& root;
    const std::string name;  // "" for the CPU's
    std::string path;        // before file, which points into it
    std::unique_ptr<CProcFile> file;
    int nReadsUntilSearch = 0;
};

CCpuTemperature::CCpuTemperature(const CMachine& machine, const std::string& sensorName)
    : m_pState(new State(machine, sensorName)) {}
CCpuTemperature::~CCpuTemperature() = default;

bool CCpuTemperature::Read(int& tenthsC) {
    State& state = *m_pState;
    if (state.file) {
        if (state.file->Read() && ParseMillidegrees(state.file->Text(), tenthsC)) return true;
        // The sensor went (its driver unloaded): look again now.
        state.file.reset();
        state.nReadsUntilSearch = 0;
    }
    if (state.nReadsUntilSearch > 0) {
        --state.nReadsUntilSearch;
        return false;
    }
    std::vector<TemperatureSensor> sensors;
    ListTemperatureSensors(state.root, sensors);
    const int nChosen =
        state.name.empty() ? ChooseCpuSensor(sensors) : FindSensor(sensors, state.name);
    if (nChosen >= 0) {
        state.path = sensors[static_cast<size_t>(nChosen)].path;
        state.file.reset(new CProcFile(state.root, state.path.c_str(), CProcFile::Records::One));
        if (state.file->Read() && ParseMillidegrees(state.file->Text(), tenthsC)) return true;
        state.file.reset();
    }
    state.nReadsUntilSearch = kReadsBetweenSearches;
    return false;
}

}  // namespace tavik
