// Key presses typed on the keyboard, turned into presses of the emulated
// panel's four key lines: each held long enough for the program's 100 ms key
// poll to see it, then released, and a key typed again while held pressed
// again after a gap the poll can see too.
#pragma once

#include <array>

#include "sim/EmulatedPanel.h"

namespace sim {

class CKeyPresses {
public:
    // A press is held this long: the 100 ms poll sees it at least twice.
    static constexpr DWORD kHoldMs = 250;
    // Between two presses of one key the line is up this long, seen at least once.
    static constexpr DWORD kGapMs = 150;
    // Presses of a key typed while it is held wait their turn, up to this many;
    // more are dropped, as a keyboard drops keys typed ahead of a full buffer.
    static constexpr int kMaxQueued = 3;

    enum class Action { None, Press, Cable, Quit };

    explicit CKeyPresses(CEmulatedPanel& panel) : m_panel(panel) {}

    // One typed character at time dwNow: '1'-'4' press key line 0-3, 'u' or
    // 'U' asks for the cable to be pulled (and put back), 'q' or 'Q' to quit;
    // anything else is ignored.
    Action OnInput(char c, DWORD dwNow);
    // Releases the keys whose hold has run out at dwNow, and presses those
    // whose gap has; returns the milliseconds until the next such moment, or
    // -1 when no key is held or waiting.
    int Advance(DWORD dwNow);

private:
    enum class Phase { Up, Held, Gap };
    struct Line {
        Phase phase = Phase::Up;
        DWORD dwUntil = 0;  // end of the hold or of the gap
        int nQueued = 0;    // presses typed while held, at most kMaxQueued
    };

    CEmulatedPanel& m_panel;
    std::array<Line, 4> m_lines;
};

}  // namespace sim
