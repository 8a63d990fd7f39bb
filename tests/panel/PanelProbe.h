// Test helpers shared by the panel tests: a panel that shows its pacing state
// and link, and a fake clock that notes when each sleep fell.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "panel/LcdPanel.h"
#include "win32/Clock.h"

namespace paneltest {

class CPanelProbe : public CLcdPanel {
public:
    DWORD& LastTime() { return m_dwLastTime; }
    DWORD& WaitMs() { return m_dwWaitMs; }
    BOOL Opened() const { return m_bOpened; }
    BOOL LinkHoldsHandle() const { return m_ft.IsOpen(); }
};

struct SleepRecord {
    DWORD dwMs;
    size_t nCallsBefore;  // D2XX calls made when the sleep began
    bool operator==(const SleepRecord& o) const {
        return dwMs == o.dwMs && nCallsBefore == o.nCallsBefore;
    }
};

// Each sleep with the number of D2XX calls made before it, so a test can tell
// where in a sequence the waits fell.
class CSleepLogClock : public tavik::CFakeClock {
public:
    CSleepLogClock(DWORD dwStart, std::function<size_t()> callCount)
        : tavik::CFakeClock(dwStart), m_callCount(std::move(callCount)) {}
    void Sleep(DWORD dwMs) override {
        m_sleeps.push_back({dwMs, m_callCount()});
        tavik::CFakeClock::Sleep(dwMs);
    }
    std::vector<SleepRecord> m_sleeps;

private:
    std::function<size_t()> m_callCount;
};

// Puts a clock behind timeGetTime and Sleep for one scope.
class CScopedClock {
public:
    explicit CScopedClock(tavik::IClock* pClock) { tavik::SetClockForTesting(pClock); }
    ~CScopedClock() { tavik::SetClockForTesting(nullptr); }
    CScopedClock(const CScopedClock&) = delete;
    CScopedClock& operator=(const CScopedClock&) = delete;
};

}  // namespace paneltest
