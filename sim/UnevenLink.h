// What makes one USB link and one FTDI chip unlike another: how long each call
// takes on the bus, and how evenly the chip's pin clock puts bytes out. A seed
// chooses every draw, so a run that shows a fault can be run again exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The FTDI families with an asynchronous bit-bang mode, as far as the pin
// clock goes. FTDI's knowledge base says the bit-bang pulse widths of the BM,
// R and 2232C/D parts are not consistent (their divided clock is not synced to
// the USB clock), and that the FT2232H/FT4232H and later parts fixed it.
enum class ChipType { FT232BM, FT232R, FT2232C, FT2232H, FT4232H, FT232H, FT_X };

constexpr ChipType kAllChipTypes[] = {ChipType::FT232BM, ChipType::FT232R,  ChipType::FT2232C,
                                      ChipType::FT2232H, ChipType::FT4232H, ChipType::FT232H,
                                      ChipType::FT_X};

const char* ChipTypeName(ChipType type);
bool HasUnevenPinClock(ChipType type);

// Pin bytes a baud period in asynchronous bit-bang mode. FTDI's bit-bang
// application notes give 16 (614,400 pin bytes a second at 38400 baud), the
// figure the model takes unless told otherwise.
constexpr int kDocumentedPinClockFactor = 16;
// The factors a part has been found to have, the documented 16 first. Timed
// measurements posted to libftdi's mailing list found about 4 on BM, 2232D
// and R parts whose rate was set before the bit mode (libftdi multiplies the
// rate by 4 in bit-bang mode for this reason), and about 5 on an FT4232H,
// which the model takes for every H part. Nothing but 16 is published for
// the FT-X parts.
std::vector<int> PinClockFactorsOf(ChipType type);

// How each call's time on the bus is drawn.
struct LinkProfile {
    uint64_t qwSeed = 1;
    // Each call's round trip, from the call to its return, in this range. Where
    // in the round trip the chip takes the call is drawn too: anywhere from the
    // call itself to the return.
    unsigned nMinLatencyUs = 0;
    unsigned nMaxLatencyUs = 1000;
    // Now and then a run of calls comes back with no latency at all, as when
    // a driver answers from what it has queued.
    bool bBursty = false;
    // Pin bytes a baud period; kDrawnPinClock: drawn by the seed from those
    // the chip type has been found to have (PinClockFactorsOf).
    int nPinClockFactor = kDocumentedPinClockFactor;
};
constexpr int kDrawnPinClock = 0;

// "seed 42, 0-1000 us, bursty", then ", pin clock 4 x baud" or ", pin clock
// drawn" unless it is the documented 16: for a failing case's name, so it can
// be replayed.
std::string Describe(const LinkProfile& profile);

// A small, fully specified generator (splitmix64), the same on every compiler.
class CDice {
public:
    explicit CDice(uint64_t qwSeed) : m_qwState(qwSeed) {}
    uint64_t Next();
    // Uniform in [0, n); 0 for n == 0.
    uint64_t Below(uint64_t n) { return n == 0 ? 0 : Next() % n; }

private:
    uint64_t m_qwState;
};

// One call's passage: when the chip takes it and when it comes back, both
// from the moment it is made.
struct CallTiming {
    uint64_t qwArrivalNs;
    uint64_t qwReturnNs;
};

class CUnevenLink {
public:
    explicit CUnevenLink(const LinkProfile& profile) : m_profile(profile), m_dice(profile.qwSeed) {}
    CallTiming NextCall();
    // How late pin byte qwIndex (counted from the link's start) comes after
    // its beat of the pin clock, up to half a period (qwPeriodNs / 2) on the
    // parts with uneven pulse widths, never on the others. Each byte's lateness
    // is its own draw, whatever was asked before, so a run of equal bytes can
    // be passed over without drawing for each.
    uint64_t PinLateNs(ChipType type, uint64_t qwPeriodNs, uint64_t qwIndex) const;
    // The pin clock this link gives a chip of this type: the profile's factor,
    // or one drawn by the seed for the type (the same for the same seed and type).
    int PinClockFactor(ChipType type) const;
    // How long a write that finds the chip's buffer empty waits for the next
    // beat of the free-running pin clock: up to a period, on every part.
    uint64_t PinPhaseNs(uint64_t qwPeriodNs);
    const LinkProfile& Profile() const { return m_profile; }

private:
    LinkProfile m_profile;
    CDice m_dice;
    unsigned m_nBurstLeft = 0;
};

}  // namespace sim
