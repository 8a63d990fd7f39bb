#include "win32/Clock.h"

namespace {

LONGLONG CounterFrequency() {
    static const LONGLONG s_nFrequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return s_nFrequency;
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

// Sleep rounds to the timer tick (15.6 ms unless some program has asked for a
// finer one), and a Sleep shorter than a tick may return early. So the wait
// sleeps in a loop, checked against the performance counter, which neither the
// rounding nor an early return can cut short; sleeping past the deadline only
// makes the wait longer. A wait shorter than a millisecond spins instead: a
// whole tick would be out of all proportion to it, and such waits come only
// from a link that answers faster than the panel's controller works.
void WaitUntilMicroseconds(ULONGLONG qwDeadlineUs) {
    ULONGLONG qwNow = MicrosecondsNow();
    const bool bShort = qwNow + 1000u > qwDeadlineUs;
    while (qwNow < qwDeadlineUs) {
        if (bShort) {
            YieldProcessor();
        } else {
            Sleep(1);
        }
        qwNow = MicrosecondsNow();
    }
}

}  // namespace tavik
