// The program's fine clock: microseconds for the panel's pacing, beside the
// millisecond timeGetTime the timers run on. On Linux both come from one clock
// source, which a test or the emulated panel's view may put in place.
#pragma once

#include "win32/Win32.h"

namespace tavik {

// Microseconds since an arbitrary start, from a monotonic clock
// (QueryPerformanceCounter on Windows). 64 bits: it does not wrap.
ULONGLONG MicrosecondsNow();

// Returns once MicrosecondsNow() has reached qwDeadlineUs, at once if it has.
// It sleeps rather than spins, except for a wait too short for the system to
// sleep (see the Windows side).
void WaitUntilMicroseconds(ULONGLONG qwDeadlineUs);

#ifndef _WIN32
// Where timeGetTime, Sleep and the two calls above get their time on Linux.
class IClock {
public:
    virtual ~IClock() = default;
    virtual ULONGLONG NowUs() = 0;
    // Suspends the caller for qwUs, or less when something has come for the
    // message loop meanwhile (a test's script posted a message): the loop,
    // which waits here for its next timer, then serves it at once. Sleep and
    // WaitUntilMicroseconds sleep again for the rest.
    virtual void SleepUs(ULONGLONG qwUs) = 0;
    // True when the clock moves on its own, as real time does. A clock that
    // moves only when slept on (a test's) never makes the message loop block:
    // the loop moves it on to the next timer instead.
    virtual bool RunsByItself() const = 0;
    // Microseconds the machine has spent asleep since an arbitrary start: the
    // time that passes for the wall but not for NowUs.
    virtual ULONGLONG SuspendedUs();
};

// Puts pClock (not owned) behind the program's time; nullptr brings back the
// monotonic clock. Process-wide because the program asks timeGetTime and Sleep,
// Windows' own calls, for its time; tavik-sim's entry point puts the emulated
// link's clock here.
void SetClock(IClock* pClock);
// The clock put there by SetClock, or nullptr on the monotonic clock.
IClock* GetClock();

// IClock::SuspendedUs of the clock in place: on the system's clocks, how far
// CLOCK_BOOTTIME, which counts sleep, has run ahead of CLOCK_MONOTONIC, which
// does not.
ULONGLONG SuspendedMicroseconds();

// Installs a clock for one scope and puts the previous one back afterwards.
class CScopedClock {
public:
    explicit CScopedClock(IClock* pClock) : m_pPrevious(GetClock()) { SetClock(pClock); }
    ~CScopedClock() { SetClock(m_pPrevious); }
    CScopedClock(const CScopedClock&) = delete;
    CScopedClock& operator=(const CScopedClock&) = delete;

private:
    IClock* m_pPrevious;
};
#endif

}  // namespace tavik
