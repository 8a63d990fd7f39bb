// The soak: the program's main dialog over the test clock and the emulated
// panel for days of simulated time, with faults and keys drawn from a seed.
// Faults come every one to ten minutes: a D2XX call that fails once, the
// cable pulled for up to an hour (the system telling of it, or not), or the
// PC asleep and the panel without power meanwhile. Keys are pressed, held and
// pressed twice in quick succession.
//
// It judges what a user would: each second the panel has been plugged in and
// left alone for two seconds, it must show the page the program chose, drawn
// right; a key press made with the panel plugged in and open must step the
// page once; a step without a press the program could have seen (one made
// while the cable was out, say) is a phantom.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace soak {

struct SoakReport {
    uint64_t nSeed = 0;
    double dDays = 0;
    uint64_t nSecondsJudged = 0;
    uint64_t nSecondsWrong = 0;
    std::string firstWrong;        // when and what, for the first wrong second
    uint64_t nPresses = 0;         // every press made
    uint64_t nPressesPlugged = 0;  // made and released with the panel plugged in and open
    uint64_t nPressesLost = 0;     // of those, the ones that did not step the page
    uint64_t nPhantomSteps = 0;    // steps without a press that could have made them
    std::string firstPhantom, firstLost;
    uint64_t nGlitches = 0, nUnplugs = 0, nSleeps = 0;
    double dHoursUnplugged = 0;
    uint64_t nOpensUnplugged = 0;           // FT_Open calls with the cable out
    uint64_t nHeapStart = 0, nHeapEnd = 0;  // bytes in use, after the start-up and at the end
    uint64_t nViolations = 0;               // what the emulated panel would not accept
    std::string firstViolation;

    double OpensPerHourUnplugged() const {
        return dHoursUnplugged > 0 ? nOpensUnplugged / dHoursUnplugged : 0;
    }
};

std::ostream& operator<<(std::ostream& os, const SoakReport& r);

// Runs the program for dDays of simulated time from the seed.
SoakReport RunSoak(uint64_t nSeed, double dDays);

}  // namespace soak
