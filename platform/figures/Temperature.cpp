// What both systems share of the temperatures: the units and the sensor list's
// lines.
#include <algorithm>
#include <climits>

#include "figures/SystemFigures.h"

namespace tavik {

const char kCpuSensorName[] = "cpu";

int TenthsInUnit(int tenthsC, TemperatureUnit unit) {
    if (unit == TemperatureUnit::Celsius) return tenthsC;
    // F = C * 9 / 5 + 32, in tenths; 64 bits, so no reading overflows.
    const long long nNinths = static_cast<long long>(tenthsC) * 9;
    const long long nRounded = nNinths >= 0 ? (nNinths + 2) / 5 : -((-nNinths + 2) / 5);
    const long long nTenthsF = nRounded + 320;
    return nTenthsF > INT_MAX ? INT_MAX : nTenthsF < INT_MIN ? INT_MIN : static_cast<int>(nTenthsF);
}

std::vector<std::string> SensorListLines(const std::vector<SensorReading>& readings) {
    size_t nName = 0, nLabel = 1;
    for (const SensorReading& r : readings) {
        nName = std::max(nName, r.name.size());
        nLabel = std::max(nLabel, r.label.size());
    }
    std::vector<std::string> lines;
    for (const SensorReading& r : readings) {
        std::string line = r.name + std::string(nName + 2 - r.name.size(), ' ');
        const std::string label = r.label.empty() ? "-" : r.label;
        line += label + std::string(nLabel + 2 - label.size(), ' ');
        if (r.bKnown) {
            const int nAbs = r.tenthsC < 0 ? -r.tenthsC : r.tenthsC;
            line += (r.tenthsC < 0 ? "-" : "") + std::to_string(nAbs / 10) + "." +
                    std::to_string(nAbs % 10) + "C";
        } else {
            line += "n/a";
        }
        if (r.bCpu) line += "  cpu";
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tavik
