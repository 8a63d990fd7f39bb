// A clock that moves only when told to, or when slept on: behind the program's
// time (timeGetTime, Sleep, the fine clock) and the emulated panel's alike, so
// that a test runs both in one time of its own.
#pragma once

#include <cstdint>

#include "sim/TimeBase.h"
#include "win32/Clock.h"

namespace tavik_test {

class CFakeClock : public tavik::IClock, public sim::ITimeBase {
public:
    explicit CFakeClock(DWORD dwStartMs = 0) : m_qwNowUs(uint64_t{dwStartMs} * 1000u) {}

    // The program's side: sleeps move the clock and are counted.
    ULONGLONG NowUs() override { return m_qwNowUs; }
    void SleepUs(ULONGLONG qwUs) override {
        m_qwSleptUs += qwUs;
        ++m_nSleeps;
        m_qwNowUs += qwUs;
    }
    bool RunsByItself() const override { return false; }
    ULONGLONG SuspendedUs() override { return m_qwSuspendedUs; }

    // The emulated panel's side: a call held up on the link moves the clock on
    // to its return, which is no sleep of the program's.
    uint64_t NowNs() override { return m_qwNowUs * 1000u; }
    void WaitUntilNs(uint64_t qwNs) override {
        const uint64_t qwUs = (qwNs + 999u) / 1000u;
        if (qwUs > m_qwNowUs) m_qwNowUs = qwUs;
    }

    DWORD NowMs() const { return static_cast<DWORD>(m_qwNowUs / 1000u); }
    void Advance(DWORD dwMs) { m_qwNowUs += uint64_t{dwMs} * 1000u; }
    void AdvanceUs(uint64_t qwUs) { m_qwNowUs += qwUs; }
    DWORD SleptMs() const { return static_cast<DWORD>(m_qwSleptUs / 1000u); }
    // The machine sleeps for dwMs: the wall moves on, the program's time does not.
    void Suspend(DWORD dwMs) { m_qwSuspendedUs += uint64_t{dwMs} * 1000u; }

    uint64_t m_qwNowUs;
    uint64_t m_qwSleptUs = 0;  // total microseconds slept
    int m_nSleeps = 0;         // number of sleeps
    uint64_t m_qwSuspendedUs = 0;
};

}  // namespace tavik_test
