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

std::vector<int> PinClockFactorsOf(ChipType type) {
    switch (type) {
        case ChipType::FT232BM:
        case ChipType::FT232R:
        case ChipType::FT2232C:
            return {kDocumentedPinClockFactor, 4};
        case ChipType::FT2232H:
        case ChipType::FT4232H:
        case ChipType::FT232H:
            return {kDocumentedPinClockFactor, 5};
        case ChipType::FT_X:
            break;
    }
    return {kDocumentedPinClockFactor};
}

std::string Describe(const LinkProfile& profile) {
    std::string text =
        "seed " + std::to_string(profile.qwSeed) + ", " + std::to_string(profile.nMinLatencyUs) +
        "-" + std::to_string(profile.nMaxLatencyUs) + " us" + (profile.bBursty ? ", bursty" : "");
    if (profile.nPinClockFactor == kDrawnPinClock) {
        text += ", pin clock drawn";
    } else if (profile.nPinClockFactor != kDocumentedPinClockFactor) {
        text += ", pin clock " + std::to_string(profile.nPinClockFactor) + " x baud";
    }
    return text;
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

uint64_t CUnevenLink::PinLateNs(ChipType type, uint64_t qwPeriodNs, uint64_t qwIndex) const {
    if (!HasUnevenPinClock(type)) return 0;
    // A draw of its own for each byte: the generator started where the
    // byte's number puts it, on a stream apart from the calls' draws.
    CDice dice(m_profile.qwSeed ^ 0x5DEECE66Dull ^ (qwIndex * 0x9E3779B97F4A7C15ull));
    return dice.Below(qwPeriodNs / 2 + 1);
}

int CUnevenLink::PinClockFactor(ChipType type) const {
    if (m_profile.nPinClockFactor > 0) return m_profile.nPinClockFactor;
    const std::vector<int> factors = PinClockFactorsOf(type);
    CDice dice(m_profile.qwSeed ^ (0xC2B2AE3D27D4EB4Full * (static_cast<uint64_t>(type) + 1)));
    return factors[static_cast<size_t>(dice.Below(factors.size()))];
}

uint64_t CUnevenLink::PinPhaseNs(uint64_t qwPeriodNs) { return m_dice.Below(qwPeriodNs); }

}  // namespace sim
