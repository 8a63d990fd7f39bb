// The main dialog and its panel over the program's life: the start-up that
// follows a panel's opening, and the panel's return after it was lost or when
// it was not there at start. A panel is lost when a D2XX call fails (the cable
// pulled, a glitch) or when the PC resumes (it may have lost power); it is
// tried again when devices come and go, and every second and a half besides,
// in case a notification was missed; never twice within a second. Nothing of
// this is shown: the panel simply comes back with the page the user chose.
#include "app/TavikDlg.h"

// The counters, the timers and the glyphs: the start-up's steps after the
// panel has opened at start.
void CTavikDlg::StartPages() {
    if (!StartCounters()) return;
    StartTimers();
    m_pages.DefineGlyphs();
    CheckPanel();
}

// The counters are tried once, after the panel has first opened. Without them
// (they have said why) the pages do not run: no timers.
BOOL CTavikDlg::StartCounters() {
    m_bStarted = TRUE;
    if (!m_counters.OpenCounters()) return FALSE;
    m_bRunning = TRUE;
    return TRUE;
}

void CTavikDlg::StartTimers() {
    SetTimer(TIMER_KEYS, 100, NULL);
    SetTimer(TIMER_REFRESH, 1000, NULL);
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
    if (m_lcd.IsOpened()) {
        // Nothing to do: a device came or went, or a retry tick was delivered
        // that Windows had queued before KillTimer.
        KillTimer(TIMER_PANEL);
        return;
    }
    DWORD dwWaitMs = 0;
    switch (m_recovery.TryOpen(&dwWaitMs)) {
        case CPanelRecovery::kTooSoon:
            // Asked again (a device came or went) too soon after the last try:
            // the try comes as soon as a second has passed.
            SetTimer(TIMER_PANEL, dwWaitMs, NULL);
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
    // Plugged in after start: the rest of the start-up first. Either way the
    // page comes at once rather than a second later, for whoever just
    // plugged the panel in.
    if (!m_bStarted && !StartCounters()) return;
    StartTimers();
    m_pages.Reestablish();
    CheckPanel();
}

// Every top-level window hears of devices coming and going; the panel may be
// among them.
LRESULT CTavikDlg::OnDeviceChange(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (!m_bStarted || m_bRunning) ReconnectPanel();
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
