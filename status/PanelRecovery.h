// CPanelRecovery: when the panel may be opened, and the opening itself. The
// panel is opened at start, and again once it has been lost (a failed call,
// the cable pulled, the PC asleep) or when it was not there at start. Its
// owner asks TryOpen whenever it may be worth it and sets a timer for the
// wait it is told; all of the rule is here:
//  - a panel lost after it opened is tried again at once, but not within a
//    second of that open, so a panel that fails straight away is not opened
//    over and over;
//  - while nothing is heard of the panel, it is tried every second and a half
//    (a notification may have been missed, or never come);
//  - when devices come or go, it is tried as soon as the notifications have
//    stopped coming for a moment: a burst of them costs one open, and a panel
//    plugged in is back about a quarter of a second later.
#pragma once

#include "panel/LcdPanel.h"

class CPanelRecovery {
public:
    explicit CPanelRecovery(CLcdPanel& lcd);
    CPanelRecovery(const CPanelRecovery&) = delete;
    CPanelRecovery& operator=(const CPanelRecovery&) = delete;

    enum Result {
        kOpened,  // the panel is open now
        kFailed,  // it was tried and could not be opened
        kNotYet,  // not tried: it is too soon
    };
    // Opens device 0 unless the panel is open or it is too soon to try. Unless
    // the panel is open, *pdwWaitMs (when given) is then how long until the
    // next try may begin.
    Result TryOpen(DWORD* pdwWaitMs = nullptr);

    // Whether a try may begin now: 0 if so, or else the milliseconds until it may.
    DWORD MsUntilTry() const;

    // Devices came or went while the panel is not open: it may be among them.
    void DevicesChanged();

    // The panel was away for a while: the PC slept (it may have lost its
    // power). A failed try says as much of an unplugged panel.
    void MarkAway() { m_bAway = true; }
    // Whether the panel, open now, was away before this open: unplugged, or
    // the PC asleep, rather than lost to a glitch and opened again at the
    // first try. What was done with its keys meanwhile is then not known.
    bool WasAway() const { return m_bWasAway; }

private:
    CLcdPanel& m_lcd;
    bool m_bTried;
    bool m_bLastFailed;  // the last try did not open the panel
    DWORD m_dwLastTry;   // timeGetTime when the last try began
    bool m_bNoticed;     // devices changed since the last try began
    DWORD m_dwLastNotice;
    bool m_bAway;     // since the last open: a failed try, or a sleep
    bool m_bWasAway;  // m_bAway as it was when the panel last opened
};
