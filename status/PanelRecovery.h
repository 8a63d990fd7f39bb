// CPanelRecovery: opens the panel, and opens it again when it has been lost (a
// failed call, the cable pulled, the PC asleep) or was not there at start. It
// opens at most once a second however often it is asked, so that a burst of
// device notifications costs one attempt; and it gives the rhythm of the slow
// retry its owner runs while nothing is heard of the panel, in case a
// notification was missed.
#pragma once

#include "panel/LcdPanel.h"

class CPanelRecovery {
public:
    explicit CPanelRecovery(CLcdPanel& lcd);
    CPanelRecovery(const CPanelRecovery&) = delete;
    CPanelRecovery& operator=(const CPanelRecovery&) = delete;

    enum Result {
        kOpened,   // the panel is open now
        kFailed,   // it was tried and could not be opened
        kTooSoon,  // the last try was less than a second ago: not tried
    };
    // Opens device 0 unless the panel is open or the last open began less
    // than a second ago; then, if pdwWaitMs is given, it is told how long
    // until the next open may begin (at least 1 ms).
    Result TryOpen(DWORD* pdwWaitMs = nullptr);

    // Opens begin at least this far apart.
    static constexpr DWORD kShortestGapMs = 1000;
    // The slow retry while nothing is heard of the panel: slower than the
    // shortest gap, so that a device notification in between is tried at once
    // more often than not, and still quick enough that a missed one leaves the
    // panel dark for less than two seconds.
    static constexpr DWORD kRetryMs = 1500;

private:
    CLcdPanel& m_lcd;
    bool m_bTried;
    DWORD m_dwLastTry;  // timeGetTime when the last open began
};
