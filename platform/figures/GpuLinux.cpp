// The graphics card's figures on Linux: NVML where NVIDIA's driver is, else
// the DRM cards' files in /sys.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "figures/Gpu.h"
#include "figures/Nvml.h"
#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"

namespace {

// Reads with no card before /sys is looked at again.
const int kReadsBetweenSearches = 60;

bool IsNumber(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ReadNumber(std::string_view text, uint64_t& value) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    if (!IsNumber(text) || text.size() > 19) return false;
    value = 0;
    for (char c : text) value = value * 10 + static_cast<uint64_t>(c - '0');
    return true;
}

// The entries of folder under root named prefix and a number, by number.
std::vector<std::string> Numbered(const tavik::CProcRoot& root, const std::string& folder,
                                  std::string_view prefix) {
    std::vector<std::pair<unsigned long, std::string>> entries;
    DIR* pDir = ::opendir(root.Path(folder.c_str()).c_str());
    if (pDir) {
        while (const dirent* pEntry = ::readdir(pDir)) {
            const std::string_view name = pEntry->d_name;
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                IsNumber(name.substr(prefix.size())) && name.size() < prefix.size() + 10)
                entries.emplace_back(std::stoul(std::string(name.substr(prefix.size()))),
                                     std::string(name));
        }
        ::closedir(pDir);
    }
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.second);
    return names;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string LinkName(const tavik::CProcRoot& root, const std::string& path) {
    char target[4096];
    const ssize_t n = ::readlink(root.Path(path.c_str()).c_str(), target, sizeof target - 1);
    if (n <= 0) return "";
    const std::string_view link(target, static_cast<size_t>(n));
    const size_t slash = link.find_last_of('/');
    return std::string(slash == std::string_view::npos ? link : link.substr(slash + 1));
}

}  // namespace

namespace tavik {

struct CGpu::State {
    State(const CMachine& machine, const char* pszNvmlPath)
        : root(ProcRootOf(machine)), nvmlPath(pszNvmlPath ? pszNvmlPath : "") {}
    enum LoadKind { NoLoad, BusyPercent, IdleResidency };

    const CProcRoot& root;
    const std::string nvmlPath;
    CNvml nvml;
    // The DRM card read, its files kept open (their paths before them).
    bool bCard = false;
    std::string temperaturePath, loadPath, runtimeStatusPath;
    std::unique_ptr<CProcFile> temperature, load;
    std::unique_ptr<CProcFile> runtimeStatus;  // the device's runtime power state, where kept
    LoadKind loadKind = NoLoad;
    bool bIdleBefore = false;
    uint64_t idleMsBefore = 0;
    DWORD dwTimeBefore = 0;
    int nReadsUntilSearch = 0;
    std::string text;

    // The card's first temperature input of its hwmon; amdgpu's "edge", the
    // board's, rather than its junction's or memory's.
    std::string TemperatureOf(const std::string& device) {
        std::string first;
        for (const std::string& hwmon : Numbered(root, device + "/hwmon", "hwmon")) {
            const std::string folder = device + "/hwmon/" + hwmon;
            for (int n = 1; n <= 8; ++n) {
                const std::string input = folder + "/temp" + std::to_string(n) + "_input";
                if (!root.Exists(input)) continue;
                if (first.empty()) first = input;
                if (root.ReadFile((folder + "/temp" + std::to_string(n) + "_label").c_str(),
                                  text) &&
                    Trimmed(text) == "edge")
                    return input;
            }
        }
        return first;
    }
    // Where the card's load is, and how it is given.
    LoadKind LoadOf(const std::string& card, const std::string& device, std::string& path) {
        const std::string driver = LinkName(root, device + "/driver");
        const char* const kIdle[] = {"/gt/gt0/rc6_residency_ms", "/power/rc6_residency_ms"};
        if (root.Exists(device + "/gpu_busy_percent")) {
            path = device + "/gpu_busy_percent";
            return BusyPercent;
        }
        if (driver == "i915") {
            for (const char* pszIdle : kIdle) {
                if (!root.Exists(card + pszIdle)) continue;
                path = card + pszIdle;
                return IdleResidency;
            }
        }
        if (driver == "xe" && root.Exists(device + "/tile0/gt0/gtidle/idle_residency_ms")) {
            path = device + "/tile0/gt0/gtidle/idle_residency_ms";
            return IdleResidency;
        }
        return NoLoad;
    }
    void Search() {
        bCard = false;
        temperature.reset();
        load.reset();
        runtimeStatus.reset();
        for (const std::string& name : Numbered(root, "/sys/class/drm", "card")) {
            const std::string card = "/sys/class/drm/" + name;
            const std::string device = card + "/device";
            temperaturePath = TemperatureOf(device);
            loadKind = LoadOf(card, device, loadPath);
            if (temperaturePath.empty() && loadKind == NoLoad) continue;
            if (!temperaturePath.empty())
                temperature.reset(
                    new CProcFile(root, temperaturePath.c_str(), CProcFile::Records::One));
            if (loadKind != NoLoad)
                load.reset(new CProcFile(root, loadPath.c_str(), CProcFile::Records::One));
            runtimeStatusPath = device + "/power/runtime_status";
            if (root.Exists(runtimeStatusPath))
                runtimeStatus.reset(
                    new CProcFile(root, runtimeStatusPath.c_str(), CProcFile::Records::One));
            bIdleBefore = false;
            bCard = true;
            return;
        }
    }
    // The kernel has put the card to sleep (as it does a laptop's second GPU
    // while nothing draws on it). Its power state is the PM core's to tell,
    // without waking it.
    bool Asleep() {
        return runtimeStatus && runtimeStatus->Read() &&
               Trimmed(std::string(runtimeStatus->Text())) == "suspended";
    }
    bool ReadLoad(int& percent) {
        uint64_t value = 0;
        if (!load || !load->Read() || !ReadNumber(load->Text(), value)) return false;
        if (loadKind == BusyPercent) {
            percent = static_cast<int>(std::min<uint64_t>(value, 100));
            return true;
        }
        // Busy is what was not idle since the read before.
        const DWORD dwNow = timeGetTime();
        const bool bHad = bIdleBefore && value >= idleMsBefore && dwNow != dwTimeBefore;
        const uint64_t idle = value - idleMsBefore;
        const DWORD dwMs = dwNow - dwTimeBefore;
        bIdleBefore = true;
        idleMsBefore = value;
        dwTimeBefore = dwNow;
        if (!bHad) return false;
        percent = idle >= dwMs ? 0 : static_cast<int>(100 - idle * 100 / dwMs);
        return true;
    }
};

CGpu::CGpu(const CMachine& machine, const char* pszNvml) : m_pState(new State(machine, pszNvml)) {}
CGpu::~CGpu() = default;

bool CGpu::Read(GpuFigures& figures) {
    State& state = *m_pState;
    figures = GpuFigures();
    if (state.nvml.ReadFigures(state.nvmlPath, figures)) return true;
    if (!state.bCard) {
        if (state.nReadsUntilSearch > 0) {
            --state.nReadsUntilSearch;
            return false;
        }
        state.Search();
        if (!state.bCard) {
            state.nReadsUntilSearch = kReadsBetweenSearches;
            return false;
        }
    }
    // A read of a sleeping card's sensors or load wakes it, and a read a
    // second would keep it awake: asleep, it is idle, and its temperature is
    // not known. The idle count starts again once it wakes.
    if (state.Asleep()) {
        figures.bLoad = true;
        figures.loadPercent = 0;
        state.bIdleBefore = false;
        return true;
    }
    figures.bTemperature = state.temperature && state.temperature->Read() &&
                           ParseMillidegrees(state.temperature->Text(), figures.tenthsC);
    figures.bLoad = state.ReadLoad(figures.loadPercent);
    return true;
}

}  // namespace tavik
