// Test helpers shared by the panel tests: a panel that shows its pacing state
// and link, and a fake clock that notes when each sleep fell.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "panel/LcdPanel.h"
#include "tests/support/FakeClock.h"

namespace paneltest {

class CPanelProbe : public CLcdPanel {
public:
    using CLcdPanel::CLcdPanel;
    ULONGLONG& ReadyUs() { return m_qwReadyUs[0]; }
    BOOL Opened() const { return m_bOpened; }
    BOOL LinkHoldsHandle() const { return m_wiring.HoldsDevice(); }
};

struct SleepRecord {
    ULONGLONG qwUs;
    size_t nCallsBefore;  // D2XX calls made when the sleep began
    bool operator==(const SleepRecord& o) const {
        return qwUs == o.qwUs && nCallsBefore == o.nCallsBefore;
    }
};

inline std::ostream& operator<<(std::ostream& os, const SleepRecord& r) {
    return os << "{" << r.qwUs << " us after call " << r.nCallsBefore << "}";
}

// Each sleep with the number of D2XX calls made before it, so a test can tell
// where in a sequence the waits fell.
class CSleepLogClock : public tavik_test::CFakeClock {
public:
    CSleepLogClock(DWORD dwStartMs, std::function<size_t()> callCount)
        : tavik_test::CFakeClock(dwStartMs), m_callCount(std::move(callCount)) {}
    void SleepUs(ULONGLONG qwUs) override {
        m_sleeps.push_back({qwUs, m_callCount()});
        tavik_test::CFakeClock::SleepUs(qwUs);
    }
    std::vector<SleepRecord> m_sleeps;

private:
    std::function<size_t()> m_callCount;
};

}  // namespace paneltest
