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
//  - when an FTDI chip comes or goes, it is tried as soon as the news has
//    stopped coming for a moment: a burst of it costs one open, and a panel
//    plugged in is back about a quarter of a second later;
//  - however the news comes (another chip flapping on a loose cable, say, or
//    the panel's own), each try spends a try of credit that comes back one a
//    second, kept up to five: a plug-in's news finds credit for its try at
//    once, and the chip is opened at most about once a second (65 times a
//    minute) whatever the stream.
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

    // An FTDI chip came or went while the panel is not open: it may be the panel.
    void DevicesChanged();

    // The system says the panel's own chip went while it was open: the panel
    // is given up at once, as after a failed call, rather than at its next
    // use; the next try waits for news of a chip coming, or the slow retry.
    void PanelUnplugged();

private:
    // The credit for tries at dwNow, in milliseconds (a second a try).
    DWORD CreditMs(DWORD dwNow) const;

    CLcdPanel& m_lcd;
    bool m_bTried;
    bool m_bLastFailed;  // the last try did not open the panel, or it was unplugged since
    DWORD m_dwLastTry;   // timeGetTime when the last try began
    bool m_bNoticed;     // an FTDI chip came or went since the last try began
    DWORD m_dwLastNotice;
    DWORD m_dwCreditMs;  // the credit at m_dwCreditAt
    DWORD m_dwCreditAt;
};
