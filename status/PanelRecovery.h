// CPanelRecovery: opens the panel, and opens it again when it has been lost (a
// failed call, the cable pulled, the PC asleep) or was not there at start. It
// tries at most once a second however often it is asked, so a burst of device
// notifications costs one attempt, and a panel that stays away costs one a
// second.
#pragma once

#include "panel/LcdPanel.h"

class CPanelRecovery {
public:
    explicit CPanelRecovery(CLcdPanel& lcd);
    CPanelRecovery(const CPanelRecovery&) = delete;
    CPanelRecovery& operator=(const CPanelRecovery&) = delete;

    // Opens device 0 unless the panel is open or an open was tried less than
    // a second ago. TRUE when the panel is open now.
    BOOL TryOpen();
    // How long until TryOpen may open again: 0 when it may now.
    DWORD MsUntilNextTry() const;

    static const DWORD kRetryMs = 1000;

private:
    CLcdPanel& m_lcd;
    bool m_bTried;
    DWORD m_dwLastTry;  // timeGetTime when the last open began
};
