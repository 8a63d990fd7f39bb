// A seam under timeGetTime and Sleep, so tests can run the panel's pacing and
// the timers on a clock they move themselves.
#pragma once

#include "win32/Win32.h"

namespace tavik {

class IClock {
public:
    virtual ~IClock() = default;
    virtual DWORD Now() = 0;
    virtual void Sleep(DWORD dwMs) = 0;
};

// Puts pClock behind timeGetTime and Sleep; nullptr brings back the real clock.
// Linux only: the Windows build always uses the system's.
void SetClockForTesting(IClock* pClock);
// The clock put there by SetClockForTesting, or nullptr on the real clock.
IClock* GetClockForTesting();

// A clock that moves only when told to, or when slept on.
class CFakeClock : public IClock {
public:
    explicit CFakeClock(DWORD dwStart = 0) : m_dwNow(dwStart) {}
    DWORD Now() override { return m_dwNow; }
    void Sleep(DWORD dwMs) override {
        m_dwSlept += dwMs;
        ++m_nSleeps;
        m_dwNow += dwMs;
    }
    void Advance(DWORD dwMs) { m_dwNow += dwMs; }

    DWORD m_dwNow;
    DWORD m_dwSlept = 0;  // total milliseconds slept
    int m_nSleeps = 0;    // number of Sleep calls
};

}  // namespace tavik
