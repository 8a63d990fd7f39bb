// tavik-sim's one clock, shared by the program and its emulated panel: the
// monotonic clock, moved on by the time each D2XX call spends on the emulated
// link instead of sleeping through it. The program then sees the time a real
// USB link would cost it (and paces the panel by it), without a wake-up per
// call; the program's waits of less than a millisecond pass the same way. Its
// time runs ahead of the system's by the link time so far and those waits,
// some 10 ms a second while the pages are drawn.
#pragma once

#include <cstdint>

#include "sim/TimeBase.h"
#include "win32/Clock.h"

namespace sim {

class CLinkClock : public tavik::IClock, public ITimeBase {
public:
    static constexpr ULONGLONG kLongestAccountedWaitUs = 1000;

    // The program's side.
    ULONGLONG NowUs() override { return NowNs() / 1000u; }
    void SleepUs(ULONGLONG qwUs) override;
    bool RunsByItself() const override { return true; }

    // The emulated panel's side.
    uint64_t NowNs() override;
    void WaitUntilNs(uint64_t qwNs) override;

private:
    uint64_t m_qwAheadNs = 0;
};

}  // namespace sim
