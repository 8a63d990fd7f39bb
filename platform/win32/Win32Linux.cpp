#include <time.h>

#include <cerrno>

#include "win32/Clock.h"
#include "win32/Win32.h"

namespace {
tavik::IClock* g_pClock = nullptr;
}

namespace tavik {
void SetClockForTesting(IClock* pClock) { g_pClock = pClock; }
IClock* GetClockForTesting() { return g_pClock; }
}  // namespace tavik

DWORD timeGetTime() {
    if (g_pClock) return g_pClock->Now();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Truncating to 32 bits gives the same wrap as the Windows counter.
    return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                              static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void Sleep(DWORD dwMilliseconds) {
    if (g_pClock) {
        g_pClock->Sleep(dwMilliseconds);
        return;
    }
    timespec ts{static_cast<time_t>(dwMilliseconds / 1000),
                static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
