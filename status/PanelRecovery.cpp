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
// The second try that news brings in a row waits this long after the first;
// each one after it twice as long as the one before, up to the slow retry's.
const DWORD kFirstBackoffMs = 100;
// News after this much quiet is news afresh: its first try waits no more
// than the settling.
const DWORD kQuietMs = 5000;
// Past this many, the backoff is the slow retry's anyway.
const int kMostNewsTries = 16;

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
      m_nNewsTries(0) {}

DWORD CPanelRecovery::NewsBackoffMs() const {
    if (m_nNewsTries == 0) return 0;
    DWORD dwBackoff = kFirstBackoffMs;
    for (int n = 1; n < m_nNewsTries && dwBackoff < kRetryMs; ++n) dwBackoff *= 2;
    return std::min(dwBackoff, kRetryMs);
}

DWORD CPanelRecovery::MsUntilTry() const {
    if (!m_bTried) return 0;
    const DWORD dwNow = timeGetTime();
    DWORD dwWait = Remaining(m_dwLastTry, m_bLastFailed ? kRetryMs : kAfterOpenMs, dwNow);
    if (m_bNoticed) {
        const DWORD dwNews = std::max(Remaining(m_dwLastNotice, kSettleMs, dwNow),
                                      Remaining(m_dwLastTry, NewsBackoffMs(), dwNow));
        dwWait = std::min(dwWait, dwNews);
    }
    return dwWait;
}

void CPanelRecovery::DevicesChanged() {
    if (m_lcd.IsOpened()) return;
    const DWORD dwNow = timeGetTime();
    if (dwNow - m_dwLastNotice >= kQuietMs) m_nNewsTries = 0;
    m_bNoticed = true;
    m_dwLastNotice = dwNow;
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
        if (m_bNoticed && m_nNewsTries < kMostNewsTries) ++m_nNewsTries;
        m_bTried = true;
        m_bNoticed = false;
        m_dwLastTry = timeGetTime();
        m_bLastFailed = !m_lcd.Open(0);
        if (!m_bLastFailed) return kOpened;
        result = kFailed;
    }
    // At least 1 ms: a timer of 0 would not wait at all.
    if (pdwWaitMs) *pdwWaitMs = std::max<DWORD>(MsUntilTry(), 1);
    return result;
}
