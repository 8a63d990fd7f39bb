#include "status/PanelRecovery.h"

CPanelRecovery::CPanelRecovery(CLcdPanel& lcd) : m_lcd(lcd), m_bTried(false), m_dwLastTry(0) {}

CPanelRecovery::Result CPanelRecovery::TryOpen() {
    if (m_lcd.IsOpened()) return kOpened;
    const DWORD dwNow = timeGetTime();
    // Unsigned subtraction: right across the counter's wrap.
    if (m_bTried && dwNow - m_dwLastTry < kShortestGapMs) return kTooSoon;
    m_bTried = true;
    m_dwLastTry = dwNow;
    return m_lcd.Open(0) ? kOpened : kFailed;
}

DWORD CPanelRecovery::MsUntilNextTry() const {
    if (!m_bTried || m_lcd.IsOpened()) return 0;
    const DWORD dwSince = timeGetTime() - m_dwLastTry;
    return dwSince < kShortestGapMs ? kShortestGapMs - dwSince : 0;
}
