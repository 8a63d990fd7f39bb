// tavik_soak [days [seed]]: the soak, on demand (scripts/soak.sh runs a month).
// Exits 1 when a goal was missed: a wrong second, a phantom step, a press lost
// with the panel plugged in and open, or a complaint of the panel's.
#include <cstdlib>
#include <iostream>

#include "tests/soak/Soak.h"

int main(int argc, char** argv) {
    const double dDays = argc > 1 ? std::atof(argv[1]) : 30;
    const uint64_t nSeed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    if (dDays <= 0) {
        std::cerr << "usage: tavik_soak [days [seed]]\n";
        return 2;
    }
    const soak::SoakReport report = soak::RunSoak(nSeed, dDays);
    std::cout << report;
    const bool bMet = report.nSecondsWrong == 0 && report.nPhantomSteps == 0 &&
                      report.nPressesLost == 0 && report.nViolations == 0;
    return bMet ? 0 : 1;
}
