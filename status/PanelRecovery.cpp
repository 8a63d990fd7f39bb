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
// Each try spends a try of credit, which comes back one a second and is kept
// up to five: the slow retry alone never runs short, a plug-in's news finds
// credit for a try at once (a user plugging the panel in and out every few
// seconds included), and however the news comes the chip is opened about
// once a second at most.
const DWORD kCreditMs = 1000;
const DWORD kMostCreditMs = 5 * kCreditMs;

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
      m_dwCreditMs(kMostCreditMs),
      m_dwCreditAt(0) {}

DWORD CPanelRecovery::CreditMs(DWORD dwNow) const {
    if (!m_bTried) return kMostCreditMs;
    const DWORD dwSince = dwNow - m_dwCreditAt;
    return dwSince >= kMostCreditMs - m_dwCreditMs ? kMostCreditMs : m_dwCreditMs + dwSince;
}

DWORD CPanelRecovery::MsUntilTry() const {
    if (!m_bTried) return 0;
    const DWORD dwNow = timeGetTime();
    DWORD dwWait = Remaining(m_dwLastTry, m_bLastFailed ? kRetryMs : kAfterOpenMs, dwNow);
    if (m_bNoticed) dwWait = std::min(dwWait, Remaining(m_dwLastNotice, kSettleMs, dwNow));
    // And never without a try's credit.
    const DWORD dwCredit = CreditMs(dwNow);
    return std::max(dwWait, dwCredit >= kCreditMs ? 0 : kCreditMs - dwCredit);
}

void CPanelRecovery::DevicesChanged() {
    if (m_lcd.IsOpened()) return;
    m_bNoticed = true;
    m_dwLastNotice = timeGetTime();
}

void CPanelRecovery::PanelUnplugged() {
    if (!m_lcd.IsOpened()) return;
    m_lcd.Close();
    // As a try that failed just now: the chip is known to be gone.
    m_bTried = true;
    m_bLastFailed = true;
    m_dwLastTry = timeGetTime();
    m_bNoticed = false;
}

CPanelRecovery::Result CPanelRecovery::TryOpen(DWORD* pdwWaitMs) {
    if (m_lcd.IsOpened()) return kOpened;
    Result result = kNotYet;
    if (MsUntilTry() == 0) {
        const DWORD dwNow = timeGetTime();
        m_dwCreditMs = CreditMs(dwNow) - (m_bTried ? kCreditMs : 0);
        m_dwCreditAt = dwNow;
        m_bTried = true;
        m_bNoticed = false;
        m_dwLastTry = dwNow;
        m_bLastFailed = !m_lcd.Open(0);
        if (!m_bLastFailed) return kOpened;
        result = kFailed;
    }
    // At least 1 ms: a timer of 0 would not wait at all.
    if (pdwWaitMs) *pdwWaitMs = std::max<DWORD>(MsUntilTry(), 1);
    return result;
}
