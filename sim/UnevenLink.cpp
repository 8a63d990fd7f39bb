#include "sim/UnevenLink.h"

namespace sim {

const char* ChipTypeName(ChipType type) {
    switch (type) {
        case ChipType::FT232BM:
            return "FT232BM";
        case ChipType::FT232R:
            return "FT232R";
        case ChipType::FT2232C:
            return "FT2232C";
        case ChipType::FT2232H:
            return "FT2232H";
        case ChipType::FT4232H:
            return "FT4232H";
        case ChipType::FT232H:
            return "FT232H";
        case ChipType::FT_X:
            return "FT-X";
    }
    return "?";
}

bool HasUnevenPinClock(ChipType type) {
    return type == ChipType::FT232BM || type == ChipType::FT232R || type == ChipType::FT2232C;
}

std::string Describe(const LinkProfile& profile) {
    return "seed " + std::to_string(profile.qwSeed) + ", " + std::to_string(profile.nMinLatencyUs) +
           "-" + std::to_string(profile.nMaxLatencyUs) + " us" +
           (profile.bBursty ? ", bursty" : "");
}

uint64_t CDice::Next() {
    m_qwState += 0x9E3779B97F4A7C15ull;
    uint64_t z = m_qwState;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

CallTiming CUnevenLink::NextCall() {
    if (m_profile.bBursty) {
        if (m_nBurstLeft == 0 && m_dice.Below(8) == 0) {
            m_nBurstLeft = 2 + static_cast<unsigned>(m_dice.Below(7));
        }
        if (m_nBurstLeft > 0) {
            --m_nBurstLeft;
            return {0, 0};
        }
    }
    const uint64_t qwMinNs = uint64_t{m_profile.nMinLatencyUs} * 1000u;
    const uint64_t qwMaxNs = uint64_t{m_profile.nMaxLatencyUs} * 1000u;
    const uint64_t qwRoundTripNs =
        qwMaxNs > qwMinNs ? qwMinNs + m_dice.Below(qwMaxNs - qwMinNs + 1) : qwMinNs;
    return {m_dice.Below(qwRoundTripNs + 1), qwRoundTripNs};
}

uint64_t CUnevenLink::PinLateNs(ChipType type, uint64_t qwPeriodNs) {
    return HasUnevenPinClock(type) ? m_dice.Below(qwPeriodNs / 2 + 1) : 0;
}

uint64_t CUnevenLink::PinPhaseNs(uint64_t qwPeriodNs) { return m_dice.Below(qwPeriodNs); }

}  // namespace sim
