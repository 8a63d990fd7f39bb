// NVIDIA's management library, loaded at run time where the driver put it:
// the few calls the GPU figures make, declared here (no header of NVIDIA's).
#pragma once

#include <string>

namespace tavik {

struct GpuFigures;

class CNvml {
public:
    CNvml() = default;
    ~CNvml();
    CNvml(const CNvml&) = delete;
    CNvml& operator=(const CNvml&) = delete;

    // Loads the library (pszPath; null for the system's) and starts NVML;
    // false when either fails, or it has no device.
    bool Open(const char* pszPath);
    bool IsOpen() const { return m_pDevice != nullptr; }
    // The first device's core temperature in degrees Celsius, and its load in
    // percent over the driver's last sample period.
    bool Temperature(unsigned& degrees);
    bool Utilization(unsigned& percent);
    // The first device's figures, the library at path ("" for the system's)
    // loaded on the first call only: its library is there from the driver's
    // installation on. False when NVML is not there, so that the card is read
    // another way.
    bool ReadFigures(const std::string& path, GpuFigures& figures);

private:
    void Close();

    typedef int (*InitFn)();
    typedef int (*ShutdownFn)();
    typedef int (*CountFn)(unsigned*);
    typedef int (*HandleFn)(unsigned, void**);
    typedef int (*TemperatureFn)(void*, int, unsigned*);
    struct Utilization_t {
        unsigned gpu;
        unsigned memory;
    };
    typedef int (*UtilizationFn)(void*, Utilization_t*);

    bool m_bTried = false;
    void* m_hLibrary = nullptr;
    bool m_bStarted = false;
    ShutdownFn m_pShutdown = nullptr;
    TemperatureFn m_pTemperature = nullptr;
    UtilizationFn m_pUtilization = nullptr;
    void* m_pDevice = nullptr;
};

}  // namespace tavik
