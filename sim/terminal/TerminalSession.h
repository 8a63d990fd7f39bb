// tavik-sim's terminal, served from the program's message loop: the panel's
// picture on the output (in place on a terminal, plain lines otherwise and on
// a terminal that takes no escapes, TERM=dumb), the keys from the input (a
// terminal in raw mode, or any pipe), 'q' ending the program by the same exit
// command as SIGTERM. A terminal too small for the picture is told so, and
// the picture waits until it is large enough.
#pragma once

#include <memory>

#include "sim/EmulatedPanel.h"
#include "sim/terminal/KeyPresses.h"
#include "sim/terminal/RawTerminal.h"
#include "sim/terminal/TerminalView.h"

namespace sim {

class CTerminalSession {
public:
    CTerminalSession(CEmulatedPanel& panel, int fdIn, int fdOut);
    ~CTerminalSession();
    CTerminalSession(const CTerminalSession&) = delete;
    CTerminalSession& operator=(const CTerminalSession&) = delete;

    // After the loop has ended: the last picture, the cursor back below it,
    // input no longer read and the terminal as it was.
    void Finish();

    CTerminalView::Style Style() const { return m_style; }

private:
    void OnChange();
    void OnResumed();
    void OnResized();
    // Reads the terminal's size; false when it is known and too small.
    bool ReadSize();
    void Redraw();
    void OnInput();
    void OnReleaseTimer();
    void ArmReleaseTimer(int nMs);
    void PullCable();
    void OnCableTimer();
    void Write(const std::string& text);

    CEmulatedPanel& m_panel;
    int m_fdIn;
    int m_fdOut;
    CTerminalView::Style m_style;
    CRawTerminal m_raw;
    CTerminalView m_view;
    CKeyPresses m_keys;
    // Redraws wait until the loop has nothing else to do, so that a page drawn
    // character by character shows only once it is whole.
    int m_nRedrawIdle = 0;  // the redraw waiting for that, or 0
    // An eventfd the terminal's continue handler writes to: after a stop the
    // picture is drawn anew at once.
    int m_fdResumed = -1;
    int m_fdResized = -1;  // eventfd: the terminal's size has changed
    bool m_bFits = true;   // the terminal is large enough for the picture (or of unknown size)
    bool m_bToldTooSmall = false;
    int m_fdRelease = -1;  // timerfd: the next key release or press
    int m_fdCable = -1;    // timerfd: the cable goes back in
    int m_nInputWatch = 0;
    int m_nResumedWatch = 0;
    int m_nResizedWatch = 0;
    int m_nReleaseWatch = 0;
    int m_nCableWatch = 0;
    bool m_bFinished = false;
};

}  // namespace sim
