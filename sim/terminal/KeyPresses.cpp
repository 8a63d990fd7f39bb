#include "sim/terminal/KeyPresses.h"

#include <cstdint>

namespace sim {

CKeyPresses::Action CKeyPresses::OnInput(char c, DWORD dwNow) {
    if (c == 'q' || c == 'Q') return Action::Quit;
    if (c == 'u' || c == 'U') return Action::Cable;
    if (c < '1' || c > '4') return Action::None;
    const int nLine = c - '1';
    Line& line = m_lines[static_cast<size_t>(nLine)];
    if (line.phase == Phase::Up) {
        m_panel.PressKey(nLine);
        line.phase = Phase::Held;
        line.dwUntil = dwNow + kHoldMs;
    } else if (line.nQueued < kMaxQueued) {
        ++line.nQueued;
    }
    return Action::Press;
}

int CKeyPresses::Advance(DWORD dwNow) {
    int32_t nNext = -1;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        Line& line = m_lines[i];
        if (line.phase == Phase::Up) continue;
        // Unsigned difference: right across the millisecond counter's wrap.
        const int32_t nLeft = static_cast<int32_t>(line.dwUntil - dwNow);
        if (nLeft <= 0) {
            const int nLine = static_cast<int>(i);
            if (line.phase == Phase::Held) {
                m_panel.ReleaseKey(nLine);
                line.phase = line.nQueued > 0 ? Phase::Gap : Phase::Up;
                line.dwUntil = dwNow + kGapMs;
            } else {
                m_panel.PressKey(nLine);
                --line.nQueued;
                line.phase = Phase::Held;
                line.dwUntil = dwNow + kHoldMs;
            }
            if (line.phase == Phase::Up) continue;
        }
        const int32_t nWait = static_cast<int32_t>(line.dwUntil - dwNow);
        if (nNext < 0 || nWait < nNext) nNext = nWait;
    }
    return static_cast<int>(nNext);
}

}  // namespace sim
