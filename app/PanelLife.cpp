// The main dialog and its panel over the program's life: the start-up that
// follows a panel's opening, and the panel's return after it was lost or when
// it was not there at start. A panel is lost when a D2XX call fails (the cable
// pulled, a glitch), when the system says its chip went, or when the PC
// resumes (it may have lost power); when it is tried again is
// CPanelRecovery's to say, and the dialog keeps a timer for it. Nothing of
// this is shown: the panel simply comes back with the page the user chose, and
// the keys count from what its open read of them.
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
    if (m_recovery.TryOpen(&dwWaitMs) != CPanelRecovery::kOpened) {
        // Too soon, or tried and failed: the next try when the rule allows it,
        // counted from now, so a tick served late does not bring it too soon.
        SetTimer(TIMER_PANEL, dwWaitMs, NULL);
        return;
    }
    KillTimer(TIMER_PANEL);
    // Plugged in after start: the rest of the start-up first. Either way the
    // page comes at once rather than a second later, for whoever just
    // plugged the panel in.
    if (!m_bStarted && !StartCounters()) return;
    StartTimers();
    m_display.Reestablish();
    CheckPanel();
}

// News of an FTDI chip: the panel may have come, or gone. Other devices are
// no news (tavik::DeviceNewsOf), so that a device flapping elsewhere does not
// have the chip opened over and over.
LRESULT CTavikDlg::OnDeviceChange(WPARAM wParam, LPARAM lParam) {
    const tavik::DeviceNews news = tavik::DeviceNewsOf(wParam, lParam);
    // Without the counters nothing runs, and the panel is not waited for.
    if (news == tavik::DeviceNews::None || (m_bStarted && !m_bRunning)) return TRUE;
    if (m_lcd.IsOpened()) {
        if (news == tavik::DeviceNews::PanelChipWent) {
            // Its chip is gone: given up now, rather than at its next use.
            m_recovery.PanelUnplugged();
            WaitForPanel();
        } else if (news == tavik::DeviceNews::ChipWent) {
            // Perhaps the panel's: a key poll finds out, as it would soon anyway.
            m_pages.PollKeys();
            CheckPanel();
        }
        return TRUE;
    }
    m_recovery.DevicesChanged();
    ReconnectPanel();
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
