// The time the emulated panel keeps: when each D2XX call reaches the chip, when
// each pin byte reaches the pins, and how long the controller stays busy.
#pragma once

#include <cstdint>

namespace sim {

class ITimeBase {
public:
    virtual ~ITimeBase() = default;
    // Nanoseconds since an arbitrary start; never goes back.
    virtual uint64_t NowNs() = 0;
    // Holds the caller of a D2XX call until NowNs() has reached qwNs, as a
    // synchronous call over USB holds its caller until it has come back.
    virtual void WaitUntilNs(uint64_t qwNs) = 0;
};

// The program's own fine clock (QueryPerformanceCounter on Windows), for a
// panel that serves a program in real time: a caller held up really waits.
class CProgramTime : public ITimeBase {
public:
    uint64_t NowNs() override;
    void WaitUntilNs(uint64_t qwNs) override;
};

// The program's own fine clock, run ahead by the time each call spends on the
// emulated link instead of holding the caller through it: for a panel in
// another program's process (the emulated FTD2XX.dll), whose clock it cannot
// move. The panel then sees every gap between calls as it would on a real
// link (the program's time from one call's return to the next), while the
// program is not kept spinning through the link's microseconds; only the
// program's own reading of a call's duration is shorter than a real link's.
class CAccountedTime : public ITimeBase {
public:
    uint64_t NowNs() override;
    void WaitUntilNs(uint64_t qwNs) override;

private:
    uint64_t m_qwAheadNs = 0;
};

}  // namespace sim
