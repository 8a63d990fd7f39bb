#include "sim/TimeBase.h"

#include "win32/Clock.h"

namespace sim {

uint64_t CProgramTime::NowNs() { return tavik::MicrosecondsNow() * 1000u; }

void CProgramTime::WaitUntilNs(uint64_t qwNs) {
    // Rounded up: the caller is never let go before its time.
    tavik::WaitUntilMicroseconds((qwNs + 999u) / 1000u);
}

uint64_t CAccountedTime::NowNs() { return tavik::MicrosecondsNow() * 1000u + m_qwAheadNs; }

void CAccountedTime::WaitUntilNs(uint64_t qwNs) {
    const uint64_t qwNow = NowNs();
    if (qwNs > qwNow) m_qwAheadNs += qwNs - qwNow;
}

}  // namespace sim
