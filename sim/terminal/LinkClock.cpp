#include "sim/terminal/LinkClock.h"

#include <time.h>

#include <cerrno>

namespace sim {

namespace {

uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint64_t CLinkClock::NowNs() { return MonotonicNs() + m_qwAheadNs; }

void CLinkClock::WaitUntilNs(uint64_t qwNs) {
    const uint64_t qwNow = NowNs();
    if (qwNs > qwNow) m_qwAheadNs += qwNs - qwNow;
}

void CLinkClock::SleepUs(ULONGLONG qwUs) {
    // The pacing's waits between two instructions (tens of microseconds) are
    // shorter than a wake-up costs: they move the clock on, as the link's time
    // does, and the panel, on the same clock, sees them pass all the same.
    if (qwUs < kLongestAccountedWaitUs) {
        m_qwAheadNs += qwUs * 1000u;
        return;
    }
    // The program's longer waits (the panel's power-up, a clear) pass in real time.
    const uint64_t qwUntil = MonotonicNs() + qwUs * 1000u;
    timespec ts{static_cast<time_t>(qwUntil / 1000000000u),
                static_cast<long>(qwUntil % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace sim
