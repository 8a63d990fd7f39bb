// The main dialog and its panel over the program's life: the start-up that
// follows a panel's opening, and the panel's return after it was lost or when
// it was not there at start. A panel is lost when a D2XX call fails (the cable
// pulled, a glitch) or when the PC resumes (it may have lost power); it is
// tried again when devices come and go, and every second and a half besides,
// in case a notification was missed; never twice within a second. Nothing of
// this is shown: the panel simply comes back with the page the user chose.
#include <algorithm>

#include "app/TavikDlg.h"

// The counters, the timers and the glyphs: the start-up's steps after the
// panel has opened, at start or when a panel is plugged in later.
void CTavikDlg::StartPages() {
    m_bStarted = TRUE;
    if (!m_counters.OpenCounters()) return;  // it has said why; as at start, no timers
    m_bRunning = TRUE;
    SetTimer(TIMER_KEYS, 100, NULL);
    SetTimer(TIMER_REFRESH, 1000, NULL);
    m_pages.DefineGlyphs();
    CheckPanel();
}

// After anything that used the panel: a panel that gave itself up is waited for.
void CTavikDlg::CheckPanel() {
    if (m_lcd.IsLost()) WaitForPanel();
}

// While the panel is away the pages have nothing to do: only the retry runs.
void CTavikDlg::WaitForPanel() {
    KillTimer(TIMER_KEYS);
    KillTimer(TIMER_REFRESH);
    ReconnectPanel();
}

void CTavikDlg::ReconnectPanel() {
    switch (m_recovery.TryOpen()) {
        case CPanelRecovery::kTooSoon:
            // Asked again (a device came or went) too soon after the last try:
            // the try comes as soon as a second has passed.
            SetTimer(TIMER_PANEL, std::max<DWORD>(m_recovery.MsUntilNextTry(), 1), NULL);
            return;
        case CPanelRecovery::kFailed:
            // Counted from this try: a tick served late must not bring the
            // next one too soon.
            SetTimer(TIMER_PANEL, CPanelRecovery::kRetryMs, NULL);
            return;
        case CPanelRecovery::kOpened:
            break;
    }
    KillTimer(TIMER_PANEL);
    if (!m_bStarted) {
        // Plugged in after start: the rest of the start-up, and the page at
        // once rather than a second later, for whoever just plugged it in.
        StartPages();
        if (m_bRunning && m_lcd.IsOpened()) m_pages.ShowPage();
        CheckPanel();
        return;
    }
    SetTimer(TIMER_KEYS, 100, NULL);
    SetTimer(TIMER_REFRESH, 1000, NULL);
    m_pages.Reestablish();
    CheckPanel();
}

// Every top-level window hears of devices coming and going; the panel may be
// among them.
LRESULT CTavikDlg::OnDeviceChange(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (!m_lcd.IsOpened() && (!m_bStarted || m_bRunning)) ReconnectPanel();
    return TRUE;
}

// After sleep or hibernation the panel may have lost its power, or the chip
// been enumerated anew, even when its handle still answers: it is set up
// again from the start.
LRESULT CTavikDlg::OnPowerBroadcast(WPARAM wParam, LPARAM /*lParam*/) {
    if (wParam == PBT_APMRESUMEAUTOMATIC && (!m_bStarted || m_bRunning)) {
        m_lcd.Close();
        WaitForPanel();
    }
    return TRUE;
}
