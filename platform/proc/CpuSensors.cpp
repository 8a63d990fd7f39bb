#include "proc/CpuSensors.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "proc/ProcFile.h"

namespace {

bool StartsWith(std::string_view s, std::string_view start) {
    return s.size() >= start.size() && s.compare(0, start.size(), start) == 0;
}

// The entries of folder (under the root) named prefix, a number and suffix,
// by number.
std::vector<std::pair<unsigned long, std::string>> Numbered(const tavik::CProcRoot& root,
                                                            const std::string& folder,
                                                            std::string_view prefix,
                                                            std::string_view suffix) {
    std::vector<std::pair<unsigned long, std::string>> entries;
    DIR* pDir = ::opendir(root.Path(folder.c_str()).c_str());
    if (!pDir) return entries;
    while (const dirent* pEntry = ::readdir(pDir)) {
        const std::string_view name = pEntry->d_name;
        if (name.size() <= prefix.size() + suffix.size() || !StartsWith(name, prefix) ||
            name.substr(name.size() - suffix.size()) != suffix)
            continue;
        const std::string_view number =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        entries.emplace_back(std::strtoul(std::string(number).c_str(), nullptr, 10),
                             std::string(name));
    }
    ::closedir(pDir);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A one-line /sys file without its newline; "" when it cannot be read.
std::string ReadName(const tavik::CProcRoot& root, const std::string& path) {
    std::string text;
    if (!root.ReadFile(path.c_str(), text)) return "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The last part of the link at path (under the root); "" when it is no link.
std::string LinkName(const tavik::CProcRoot& root, const std::string& path) {
    char target[4096];
    const ssize_t n = ::readlink(root.Path(path.c_str()).c_str(), target, sizeof target - 1);
    if (n <= 0) return "";
    const std::string_view link(target, static_cast<size_t>(n));
    const size_t slash = link.find_last_of('/');
    return std::string(slash == std::string_view::npos ? link : link.substr(slash + 1));
}

bool NamesTheCpu(std::string_view type) {
    std::string lower(type);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower.find("cpu") != std::string::npos;
}

}  // namespace

namespace tavik {

void ListTemperatureSensors(const CProcRoot& root, std::vector<TemperatureSensor>& sensors) {
    sensors.clear();
    // Each chip's (or zone's) name and what tells it from others of that name.
    struct Source {
        std::string name, which;
        size_t nFirst, nEnd;  // its sensors
    };
    std::vector<Source> chips, zones;
    const std::string hwmon = "/sys/class/hwmon";
    for (const auto& chip : Numbered(root, hwmon, "hwmon", "")) {
        const std::string folder = hwmon + "/" + chip.second;
        const std::string name = ReadName(root, folder + "/name");
        std::string device = LinkName(root, folder + "/device");
        chips.push_back({name, device.empty() ? chip.second : device, sensors.size(), 0});
        for (const auto& input : Numbered(root, folder, "temp", "_input")) {
            const std::string stem = "temp" + std::to_string(input.first);
            TemperatureSensor sensor;
            sensor.kind = TemperatureSensor::Hwmon;
            sensor.chip = name;
            sensor.label = ReadName(root, folder + "/" + stem + "_label");
            sensor.path = folder + "/" + input.second;
            sensor.name = stem;
            sensors.push_back(std::move(sensor));
        }
        chips.back().nEnd = sensors.size();
    }
    const std::string thermal = "/sys/class/thermal";
    for (const auto& zone : Numbered(root, thermal, "thermal_zone", "")) {
        const std::string folder = thermal + "/" + zone.second;
        TemperatureSensor sensor;
        sensor.kind = TemperatureSensor::ThermalZone;
        sensor.chip = ReadName(root, folder + "/type");
        sensor.path = folder + "/temp";
        zones.push_back(
            {sensor.chip, std::to_string(zone.first), sensors.size(), sensors.size() + 1});
        sensors.push_back(std::move(sensor));
    }
    auto shared = [](const std::vector<Source>& sources, const std::string& name) {
        return std::count_if(sources.begin(), sources.end(),
                             [&](const Source& s) { return s.name == name; }) > 1;
    };
    for (const Source& chip : chips) {
        const std::string prefix =
            (shared(chips, chip.name) ? chip.name + "@" + chip.which : chip.name) + "/";
        for (size_t i = chip.nFirst; i < chip.nEnd; ++i) sensors[i].name.insert(0, prefix);
    }
    for (const Source& zone : zones)
        sensors[zone.nFirst].name =
            (shared(zones, zone.name) ? "zone@" + zone.which : std::string("zone")) + "/" +
            zone.name;
}

int ChooseCpuSensor(const std::vector<TemperatureSensor>& sensors) {
    // Lower is better; -1 is no CPU sensor.
    auto rank = [](const TemperatureSensor& sensor) {
        const bool bAmd = sensor.chip == "k10temp" || sensor.chip == "zenpower";
        if (sensor.kind == TemperatureSensor::Hwmon) {
            // Kernels before 3.15 called the package "Physical id 0".
            if (sensor.chip == "coretemp" &&
                (sensor.label == "Package id 0" || sensor.label == "Physical id 0"))
                return 0;
            if (bAmd && sensor.label == "Tdie") return 1;
            if (bAmd && sensor.label == "Tctl") return 2;
            if (sensor.chip == "coretemp") return 4;  // one core's
            if (NamesTheCpu(sensor.chip)) return 5;   // "cpu_thermal" on ARM boards
            return -1;
        }
        if (sensor.chip == "x86_pkg_temp") return 3;
        if (NamesTheCpu(sensor.chip)) return 5;
        return 6;
    };
    int nBest = -1, nBestRank = 7;
    for (size_t i = 0; i < sensors.size(); ++i) {
        const int nRank = rank(sensors[i]);
        if (nRank >= 0 && nRank < nBestRank) {
            nBest = static_cast<int>(i);
            nBestRank = nRank;
        }
    }
    return nBest;
}

int FindSensor(const std::vector<TemperatureSensor>& sensors, const std::string& name) {
    for (size_t i = 0; i < sensors.size(); ++i)
        if (sensors[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace tavik
