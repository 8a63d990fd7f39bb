// The graphics card's temperature and load, where the machine gives them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win32/Machine.h"
#include "win32/Win32.h"

namespace tavik {

struct GpuFigures {
    bool bTemperature = false;
    int tenthsC = 0;  // tenths of a degree Celsius
    bool bLoad = false;
    int loadPercent = 0;
};

// The first graphics card that gives a figure. NVIDIA's through NVML, its
// library loaded at run time where the driver installed it
// (libnvidia-ml.so.1; nvml.dll in the system folder on Windows). Else, on
// Linux, the DRM cards in /sys/class/drm: the temperature from their hwmon
// (amdgpu's "edge", nouveau's, xe's), the load from amdgpu's
// gpu_busy_percent, or from the time i915's and xe's GT spent idle (rc6 and
// gtidle residency) since the read before; on Windows the load from "\GPU
// Engine(*)\Utilization Percentage", summed per engine type as Task
// Manager does. A figure the card does not give is not known.
class CGpu {
public:
    // pszNvml: where NVML's library is; null for the system's.
    explicit CGpu(const CMachine& machine = CMachine(), const char* pszNvml = nullptr);
    ~CGpu();
    CGpu(const CGpu&) = delete;
    CGpu& operator=(const CGpu&) = delete;

    // False when no card gives any figure (now: one may come later, and is
    // looked for again now and then).
    bool Read(GpuFigures& figures);

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

// One instance of "\GPU Engine(*)\Utilization Percentage", as Windows names
// them: "pid_1234_luid_0x00000000_0x0000D1B5_phys_0_eng_0_engtype_3D".
struct GpuEngineValue {
    std::string name;
    double percent;
};
// The load Task Manager shows for the busiest adapter: the instances summed
// per adapter (luid) and engine type, the busiest of those sums, at most
// 100; false when there is no instance with an engine type.
bool GpuEngineLoad(const std::vector<GpuEngineValue>& values, int& percent);

}  // namespace tavik
