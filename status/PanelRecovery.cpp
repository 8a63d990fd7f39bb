#include "status/PanelRecovery.h"

CPanelRecovery::CPanelRecovery(CLcdPanel& lcd) : m_lcd(lcd), m_bTried(false), m_dwLastTry(0) {}

CPanelRecovery::Result CPanelRecovery::TryOpen(DWORD* pdwWaitMs) {
    if (m_lcd.IsOpened()) return kOpened;
    const DWORD dwNow = timeGetTime();
    // Unsigned subtraction: right across the counter's wrap.
    const DWORD dwSince = dwNow - m_dwLastTry;
    if (m_bTried && dwSince < kShortestGapMs) {
        if (pdwWaitMs) *pdwWaitMs = kShortestGapMs - dwSince;
        return kTooSoon;
    }
    m_bTried = true;
    m_dwLastTry = dwNow;
    return m_lcd.Open(0) ? kOpened : kFailed;
}
