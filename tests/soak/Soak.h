// The soak: the program's main dialog over the test clock and the emulated
// panel for days of simulated time, with faults and keys drawn from a seed.
// Faults come every one to ten minutes: a D2XX call that fails once; the cable
// pulled for up to an hour, the system telling of it (or not) up to half a
// second late, and now and then pulled again just after the panel came back;
// the PC asleep and the panel without power meanwhile; a kernel file of the
// counters that cannot be read for a while; another FTDI chip flapping, its
// news coming in a stream. The machine's load, memory and disks change every
// few minutes. Keys are pressed, held and pressed twice in quick succession.
//
// It judges what a user would: each second the panel has been plugged in and
// left alone for two seconds, it must show the page the program chose, with
// the machine's figures of the moment (or "not known" while a file could not
// be read), never a stale or a made-up one. The keys are judged by the rule
// the program keeps: presses count from the key lines its open read as the
// link came up. A press that went down after that reading and was down at a
// key read of the same open must step the page once, presses made while the
// panel was set up included (unless its key was let go and pressed again
// between two reads, which no program could see); a key down at that reading
// (held through the absence) must not step, nor one made while no open could
// see it. At the end the chip must be closed and back in its normal mode.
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
    std::string firstWrong;             // when and what, for the first wrong second
    uint64_t nPresses = 0;              // every press made
    uint64_t nPressesSeen = 0;          // down after an open's reading and seen by its key reads
    uint64_t nPressesDuringReopen = 0;  // of those, the ones that went down while it set up
    uint64_t nPressesHeldThrough = 0;   // down at an open's reading: they must not step
    uint64_t nPressesLost = 0;          // seen, but no step
    uint64_t nPhantomSteps = 0;         // steps without a press that could have made them
    std::string firstPhantom, firstLost;
    uint64_t nGlitches = 0, nUnplugs = 0, nQuickUnplugs = 0, nSleeps = 0, nProcFaults = 0,
             nNewsStreams = 0, nFigureChanges = 0;
    double dHoursUnplugged = 0;
    uint64_t nOpensUnplugged = 0;  // FT_Open calls with the cable out
    // Of those, the time and the opens while another chip's news came.
    double dHoursUnpluggedInNews = 0;
    uint64_t nOpensUnpluggedInNews = 0;
    uint64_t nHeapStart = 0, nHeapEnd = 0;  // bytes in use, after the start-up and at the end
    uint64_t nViolations = 0;               // what the emulated panel would not accept
    std::string firstViolation;
    bool bChipGivenBack = false;  // at the end: closed, and in its normal mode
    std::string chipAtEnd;

    double OpensPerHourUnplugged() const {
        return dHoursUnplugged > 0 ? nOpensUnplugged / dHoursUnplugged : 0;
    }
    // Every goal met.
    bool Met() const {
        return nSecondsWrong == 0 && nPhantomSteps == 0 && nPressesLost == 0 && nViolations == 0 &&
               bChipGivenBack;
    }
};

std::ostream& operator<<(std::ostream& os, const SoakReport& r);

// Runs the program for dDays of simulated time from the seed.
SoakReport RunSoak(uint64_t nSeed, double dDays);

}  // namespace soak
