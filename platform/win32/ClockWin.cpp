#include "win32/Clock.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

LONGLONG CounterFrequency() {
    static const LONGLONG s_nFrequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return s_nFrequency;
}

// The last stretch of a wait spins: neither kind of timer below promises to
// end a wait sooner than about a millisecond after it was asked for, which
// would stretch a page change by a millisecond per instruction. So the
// controller's tens of microseconds between instructions spin, and a longer
// wait (a clear's 2 ms, the wake-up's) sleeps up to its last millisecond.
const ULONGLONG kSpinBelowUs = 1000;

// The high-resolution waitable timer of Windows 10 1803 and later, made once
// (the panel is driven from the UI thread only); nullptr where Windows has
// none.
HANDLE HighResolutionTimer() {
    static const HANDLE s_hTimer = CreateWaitableTimerExW(
        nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    return s_hTimer;
}

// Sleeps on the timer until about qwUntilUs; false if the timer fails.
bool SleepOnTimer(HANDLE hTimer, ULONGLONG qwNowUs, ULONGLONG qwUntilUs) {
    LARGE_INTEGER due;
    // Relative, in 100 ns units.
    due.QuadPart = -static_cast<LONGLONG>((qwUntilUs - qwNowUs) * 10u);
    return SetWaitableTimer(hTimer, &due, 0, nullptr, nullptr, FALSE) &&
           WaitForSingleObject(hTimer, INFINITE) == WAIT_OBJECT_0;
}

// Without it, Sleep at the finest tick, asked for only for this wait: a finer
// tick for the whole run would cost the whole machine power.
void SleepAtFinestTick(ULONGLONG qwUntilUs) {
    timeBeginPeriod(1);
    for (ULONGLONG qwNow = tavik::MicrosecondsNow(); qwNow + 1000u <= qwUntilUs;
         qwNow = tavik::MicrosecondsNow()) {
        Sleep(static_cast<DWORD>((qwUntilUs - qwNow) / 1000u));
    }
    timeEndPeriod(1);
}

}  // namespace

namespace tavik {

ULONGLONG MicrosecondsNow() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    const LONGLONG nFrequency = CounterFrequency();
    // In two parts, so the count times a million cannot overflow.
    const ULONGLONG qwSeconds = static_cast<ULONGLONG>(count.QuadPart / nFrequency);
    const ULONGLONG qwRest = static_cast<ULONGLONG>(count.QuadPart % nFrequency);
    return qwSeconds * 1000000u + qwRest * 1000000u / static_cast<ULONGLONG>(nFrequency);
}

// Every wait is checked against the performance counter, which neither a
// timer's rounding nor an early return can cut short; a sleep that ends late
// only makes the wait longer, by less than the spun stretch it eats into.
void WaitUntilMicroseconds(ULONGLONG qwDeadlineUs) {
    ULONGLONG qwNow = MicrosecondsNow();
    if (qwNow + kSpinBelowUs < qwDeadlineUs) {
        const ULONGLONG qwSleepUntilUs = qwDeadlineUs - kSpinBelowUs;
        const HANDLE hTimer = HighResolutionTimer();
        bool bSlept = false;
        if (hTimer) {
            bSlept = true;
            while (bSlept && qwNow < qwSleepUntilUs) {
                bSlept = SleepOnTimer(hTimer, qwNow, qwSleepUntilUs);
                qwNow = MicrosecondsNow();
            }
        }
        if (!bSlept) SleepAtFinestTick(qwSleepUntilUs);
        qwNow = MicrosecondsNow();
    }
    while (qwNow < qwDeadlineUs) {
        YieldProcessor();
        qwNow = MicrosecondsNow();
    }
}

}  // namespace tavik
