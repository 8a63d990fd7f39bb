// The graphics card's figures on Windows: NVML where NVIDIA's driver is, else
// the GPU engines' utilisation counters, which every WDDM 2 driver gives.
#include <algorithm>
#include <vector>

#include "figures/Gpu.h"
#include "figures/Nvml.h"
#include "figures/PdhArray.h"
#include "pdh/Pdh.h"

namespace {

const char kEnginePath[] = "\\GPU Engine(*)\\Utilization Percentage";
// Reads with no counter before it is asked for again.
const int kReadsBetweenSearches = 60;

}  // namespace

namespace tavik {

struct CGpu::State {
    explicit State(const char* pszNvmlPath) : nvmlPath(pszNvmlPath ? pszNvmlPath : "") {}
    ~State() { Close(); }
    void Close() {
        if (hQuery) PdhCloseQuery(hQuery);
        hQuery = nullptr;
        hCounter = nullptr;
    }
    bool Open() {
        if (PdhOpenQueryA(nullptr, 0, &hQuery) != ERROR_SUCCESS) {
            hQuery = nullptr;
            return false;
        }
        if (AddEnglishCounter(hQuery, kEnginePath, 0, &hCounter) == ERROR_SUCCESS) return true;
        Close();
        return false;
    }
    // The engines' load; a rate counter, so known from the second read on.
    bool ReadEngines(int& percent) {
        if (PdhCollectQueryData(hQuery) != ERROR_SUCCESS) return false;
        PDH_FMT_COUNTERVALUE_ITEM_A* pItems = nullptr;
        DWORD dwCount = 0;
        if (GetFormattedArray(hCounter, PDH_FMT_DOUBLE, items, pItems, dwCount) != ERROR_SUCCESS)
            return false;
        values.clear();
        for (DWORD i = 0; i < dwCount; ++i) {
            if (!HasValue(pItems[i])) continue;
            values.push_back(
                {pItems[i].szName ? pItems[i].szName : "", pItems[i].FmtValue.doubleValue});
        }
        return GpuEngineLoad(values, percent);
    }

    const std::string nvmlPath;
    CNvml nvml;
    PDH_HQUERY hQuery = nullptr;
    PDH_HCOUNTER hCounter = nullptr;
    int nReadsUntilSearch = 0;
    std::vector<BYTE> items;  // kept, so that a read allocates nothing once it has room
    std::vector<GpuEngineValue> values;
};

CGpu::CGpu(const CMachine& /*machine*/, const char* pszNvml) : m_pState(new State(pszNvml)) {}
CGpu::~CGpu() = default;

bool CGpu::Read(GpuFigures& figures) {
    State& state = *m_pState;
    figures = GpuFigures();
    if (state.nvml.ReadFigures(state.nvmlPath, figures)) return true;
    if (!state.hQuery) {
        if (state.nReadsUntilSearch > 0) {
            --state.nReadsUntilSearch;
            return false;
        }
        if (!state.Open()) {
            state.nReadsUntilSearch = kReadsBetweenSearches;
            return false;
        }
    }
    figures.bLoad = state.ReadEngines(figures.loadPercent);
    return true;
}

}  // namespace tavik
