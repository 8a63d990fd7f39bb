// The GPU engines' utilisation as Task Manager adds it up: pure, the same on
// both systems, so that it is tested where the counters are not.
#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "figures/Gpu.h"

namespace {

// The text between from and to in name ("" when either is missing).
std::string_view Between(std::string_view name, std::string_view from, std::string_view to) {
    const size_t start = name.find(from);
    if (start == std::string_view::npos) return {};
    const size_t end = name.find(to, start + from.size());
    if (end == std::string_view::npos) return {};
    return name.substr(start + from.size(), end - start - from.size());
}

}  // namespace

namespace tavik {

bool GpuEngineLoad(const std::vector<GpuEngineValue>& values, int& percent) {
    // Per adapter and engine type: each process's share of each engine of
    // that type, added up.
    std::map<std::pair<std::string_view, std::string_view>, double> sums;
    const std::string_view kType = "_engtype_";
    for (const GpuEngineValue& value : values) {
        const std::string_view name = value.name;
        const size_t type = name.find(kType);
        if (type == std::string_view::npos || type + kType.size() == name.size()) continue;
        const std::string_view engine = name.substr(type + kType.size());
        sums[{Between(name, "luid_", "_phys_"), engine}] += value.percent > 0 ? value.percent : 0;
    }
    if (sums.empty()) return false;
    double most = 0;
    for (const auto& sum : sums) most = std::max(most, sum.second);
    percent = most >= 100 ? 100 : static_cast<int>(most + 0.5);
    return true;
}

}  // namespace tavik
