// A stand-in for NVIDIA's libnvidia-ml.so.1, loaded by its path: one device
// at 61 C and 37 % (none when TAVIK_FAKE_NVML_DEVICES is 0), and a count of
// the starts and shutdowns, so that a test sees NVML left as it found it.
#include <cstdlib>
#include <cstring>

namespace {
int g_nStarted = 0;
int g_nDevice = 0;
}  // namespace

extern "C" {

int nvmlInit_v2() {
    ++g_nStarted;
    return 0;
}
int nvmlShutdown() {
    --g_nStarted;
    return 0;
}
int nvmlDeviceGetCount_v2(unsigned* pnCount) {
    const char* pszDevices = std::getenv("TAVIK_FAKE_NVML_DEVICES");
    *pnCount = pszDevices && std::strcmp(pszDevices, "0") == 0 ? 0u : 1u;
    return 0;
}
int nvmlDeviceGetHandleByIndex_v2(unsigned nIndex, void** ppDevice) {
    if (nIndex != 0) return 2;  // NVML_ERROR_INVALID_ARGUMENT
    *ppDevice = &g_nDevice;
    return 0;
}
int nvmlDeviceGetTemperature(void* pDevice, int nSensor, unsigned* pnDegrees) {
    if (pDevice != &g_nDevice || nSensor != 0 || g_nStarted <= 0) return 2;
    *pnDegrees = 61;
    return 0;
}
struct Utilization {
    unsigned gpu, memory;
};
int nvmlDeviceGetUtilizationRates(void* pDevice, Utilization* pRates) {
    if (pDevice != &g_nDevice || g_nStarted <= 0) return 2;
    pRates->gpu = 37;
    pRates->memory = 12;
    return 0;
}
int FakeNvmlStarted() { return g_nStarted; }
}
