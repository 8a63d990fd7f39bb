#include <time.h>

#include <cerrno>

#include "win32/Clock.h"
#include "win32/Win32.h"

namespace {

tavik::IClock* g_pClock = nullptr;

ULONGLONG Microseconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000000u +
           static_cast<ULONGLONG>(ts.tv_nsec) / 1000u;
}

ULONGLONG MonotonicMicroseconds() { return Microseconds(CLOCK_MONOTONIC); }

ULONGLONG SystemSuspendedMicroseconds() {
    // Boot time counts the sleep, monotonic time does not; the small gap
    // between the two readings only ever adds.
    const ULONGLONG qwMonotonic = MonotonicMicroseconds();
    const ULONGLONG qwBoot = Microseconds(CLOCK_BOOTTIME);
    return qwBoot > qwMonotonic ? qwBoot - qwMonotonic : 0;
}

void SleepMonotonicUntil(ULONGLONG qwDeadlineUs) {
    timespec ts{static_cast<time_t>(qwDeadlineUs / 1000000u),
                static_cast<long>(qwDeadlineUs % 1000000u) * 1000L};
    // Absolute, so a signal's interruption does not stretch the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace

namespace tavik {

void SetClock(IClock* pClock) { g_pClock = pClock; }
IClock* GetClock() { return g_pClock; }

ULONGLONG IClock::SuspendedUs() { return SystemSuspendedMicroseconds(); }

ULONGLONG SuspendedMicroseconds() {
    return g_pClock ? g_pClock->SuspendedUs() : SystemSuspendedMicroseconds();
}

ULONGLONG MicrosecondsNow() { return g_pClock ? g_pClock->NowUs() : MonotonicMicroseconds(); }

void WaitUntilMicroseconds(ULONGLONG qwDeadlineUs) {
    if (g_pClock) {
        // A clock may come back early: the rest is slept again.
        for (ULONGLONG qwNow = g_pClock->NowUs(); qwNow < qwDeadlineUs; qwNow = g_pClock->NowUs())
            g_pClock->SleepUs(qwDeadlineUs - qwNow);
        return;
    }
    SleepMonotonicUntil(qwDeadlineUs);
}

}  // namespace tavik

// Truncating to 32 bits gives the same wrap as the Windows counter.
DWORD timeGetTime() {
    const ULONGLONG qwUs = g_pClock ? g_pClock->NowUs() : MonotonicMicroseconds();
    return static_cast<DWORD>(qwUs / 1000u);
}

void Sleep(DWORD dwMilliseconds) {
    const ULONGLONG qwUs = static_cast<ULONGLONG>(dwMilliseconds) * 1000u;
    if (g_pClock) {
        tavik::WaitUntilMicroseconds(g_pClock->NowUs() + qwUs);
        return;
    }
    SleepMonotonicUntil(MonotonicMicroseconds() + qwUs);
}
