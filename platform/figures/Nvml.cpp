#include "figures/Nvml.h"

#include <algorithm>

#include "figures/Gpu.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

const int kNvmlSuccess = 0;
const int kTemperatureGpu = 0;  // NVML_TEMPERATURE_GPU: the core's sensor

#ifdef _WIN32
#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif
// The system folder only, where the driver puts nvml.dll: never the
// program's folder, the current one or PATH.
void* LoadLibraryAt(const char* pszPath) {
    return pszPath ? LoadLibraryExA(pszPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                   : LoadLibraryExA("nvml.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}
void* Symbol(void* hLibrary, const char* pszName) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(hLibrary), pszName));
}
void FreeLibraryAt(void* hLibrary) { FreeLibrary(static_cast<HMODULE>(hLibrary)); }
#else
// The driver's library, by its soname, as the dynamic loader finds it.
void* LoadLibraryAt(const char* pszPath) {
    return dlopen(pszPath ? pszPath : "libnvidia-ml.so.1", RTLD_NOW | RTLD_LOCAL);
}
void* Symbol(void* hLibrary, const char* pszName) { return dlsym(hLibrary, pszName); }
void FreeLibraryAt(void* hLibrary) { dlclose(hLibrary); }
#endif

template <typename Fn>
Fn Function(void* hLibrary, const char* pszName) {
    return reinterpret_cast<Fn>(Symbol(hLibrary, pszName));
}

}  // namespace

namespace tavik {

CNvml::~CNvml() { Close(); }

bool CNvml::Open(const char* pszPath) {
    Close();
    m_hLibrary = LoadLibraryAt(pszPath);
    if (!m_hLibrary) return false;
    // The _v2 calls are those of every driver since 2012.
    const auto pInit = Function<InitFn>(m_hLibrary, "nvmlInit_v2");
    m_pShutdown = Function<ShutdownFn>(m_hLibrary, "nvmlShutdown");
    const auto pCount = Function<CountFn>(m_hLibrary, "nvmlDeviceGetCount_v2");
    const auto pHandle = Function<HandleFn>(m_hLibrary, "nvmlDeviceGetHandleByIndex_v2");
    m_pTemperature = Function<TemperatureFn>(m_hLibrary, "nvmlDeviceGetTemperature");
    m_pUtilization = Function<UtilizationFn>(m_hLibrary, "nvmlDeviceGetUtilizationRates");
    if (!pInit || !m_pShutdown || !pCount || !pHandle || !m_pTemperature || !m_pUtilization ||
        pInit() != kNvmlSuccess) {
        Close();
        return false;
    }
    m_bStarted = true;
    unsigned nCount = 0;
    void* pDevice = nullptr;
    if (pCount(&nCount) != kNvmlSuccess || nCount == 0 || pHandle(0, &pDevice) != kNvmlSuccess ||
        !pDevice) {
        Close();
        return false;
    }
    m_pDevice = pDevice;
    return true;
}

bool CNvml::Temperature(unsigned& degrees) {
    return m_pDevice && m_pTemperature(m_pDevice, kTemperatureGpu, &degrees) == kNvmlSuccess;
}

bool CNvml::Utilization(unsigned& percent) {
    Utilization_t rates{};
    if (!m_pDevice || m_pUtilization(m_pDevice, &rates) != kNvmlSuccess) return false;
    percent = rates.gpu;
    return true;
}

void CNvml::Close() {
    if (m_bStarted) m_pShutdown();
    m_bStarted = false;
    m_pDevice = nullptr;
    if (m_hLibrary) FreeLibraryAt(m_hLibrary);
    m_hLibrary = nullptr;
}

bool CNvml::ReadFigures(const std::string& path, GpuFigures& figures) {
    if (!m_bTried) {
        m_bTried = true;
        Open(path.empty() ? nullptr : path.c_str());
    }
    if (!IsOpen()) return false;
    unsigned degrees = 0, percent = 0;
    if (Temperature(degrees)) {
        figures.bTemperature = true;
        figures.tenthsC = static_cast<int>(degrees) * 10;
    }
    if (Utilization(percent)) {
        figures.bLoad = true;
        figures.loadPercent = static_cast<int>(std::min(percent, 100u));
    }
    return true;
}

}  // namespace tavik
