// The keyboard one key at a time: the terminal without line editing or echo,
// and put back as it was on every way out of the program (normal return,
// exit(), a fatal signal) and for as long as a Ctrl-Z keeps it stopped; raw
// again when it is continued, or at once when the stop is discarded (a
// terminal without job control).
#pragma once

namespace sim {

class CRawTerminal {
public:
    // Does nothing when fdIn is not a terminal. Ctrl-C still interrupts.
    // fdOut is where the cursor is shown again on the way out (-1: nowhere,
    // for a terminal that takes no escapes).
    CRawTerminal(int fdIn, int fdOut);
    ~CRawTerminal();
    CRawTerminal(const CRawTerminal&) = delete;
    CRawTerminal& operator=(const CRawTerminal&) = delete;

    bool IsActive() const { return m_bActive; }

    // Each continuation after a stop adds 1 to the eventfd fdEvent (-1: none),
    // so that the loop wakes up to redraw: the terminal's contents may have
    // moved meanwhile. Undo it before closing the descriptor.
    void NotifyOnResume(int fdEvent);
    // The same for each change of the terminal's size (SIGWINCH).
    void NotifyOnResize(int fdEvent);

private:
    bool m_bActive = false;
};

}  // namespace sim
