#include "status/PanelRecovery.h"

#include <algorithm>

namespace {

// Tries of a panel that was lost after it opened begin at least this far
// after that open.
const DWORD kAfterOpenMs = 1000;
// The slow retry while nothing is heard of the panel: a missed notification
// leaves it dark for less than two seconds.
const DWORD kRetryMs = 1500;
// Quiet after the last device notification before the panel is tried: the
// system tells of one plug-in in a burst (the device, its interface, its
// driver), a few milliseconds apart.
const DWORD kSettleMs = 50;

// What is left of dwGap after dwFrom, at dwNow; unsigned, right across the
// counter's wrap.
DWORD Remaining(DWORD dwFrom, DWORD dwGap, DWORD dwNow) {
    const DWORD dwSince = dwNow - dwFrom;
    return dwSince >= dwGap ? 0 : dwGap - dwSince;
}

}  // namespace

CPanelRecovery::CPanelRecovery(CLcdPanel& lcd)
    : m_lcd(lcd),
      m_bTried(false),
      m_bLastFailed(false),
      m_dwLastTry(0),
      m_bNoticed(false),
      m_dwLastNotice(0),
      m_bAway(false),
      m_bWasAway(false) {}

DWORD CPanelRecovery::MsUntilTry() const {
    if (!m_bTried) return 0;
    const DWORD dwNow = timeGetTime();
    DWORD dwWait = Remaining(m_dwLastTry, m_bLastFailed ? kRetryMs : kAfterOpenMs, dwNow);
    if (m_bNoticed) dwWait = std::min(dwWait, Remaining(m_dwLastNotice, kSettleMs, dwNow));
    return dwWait;
}

void CPanelRecovery::DevicesChanged() {
    if (m_lcd.IsOpened()) return;
    m_bNoticed = true;
    m_dwLastNotice = timeGetTime();
}

CPanelRecovery::Result CPanelRecovery::TryOpen(DWORD* pdwWaitMs) {
    if (m_lcd.IsOpened()) return kOpened;
    Result result = kNotYet;
    if (MsUntilTry() == 0) {
        m_bTried = true;
        m_bNoticed = false;
        m_dwLastTry = timeGetTime();
        m_bLastFailed = !m_lcd.Open(0);
        if (!m_bLastFailed) {
            m_bWasAway = m_bAway;
            m_bAway = false;
            return kOpened;
        }
        m_bAway = true;
        result = kFailed;
    }
    // At least 1 ms: a timer of 0 would not wait at all.
    if (pdwWaitMs) *pdwWaitMs = std::max<DWORD>(MsUntilTry(), 1);
    return result;
}
