#include "sim/TimeBase.h"

#include "win32/Clock.h"

namespace sim {

uint64_t CProgramTime::NowNs() { return tavik::MicrosecondsNow() * 1000u; }

void CProgramTime::WaitUntilNs(uint64_t qwNs) {
    // Rounded up: the caller is never let go before its time.
    tavik::WaitUntilMicroseconds((qwNs + 999u) / 1000u);
}

}  // namespace sim
