// tavik_soak [days [seed]]: the soak, on demand (scripts/soak.sh runs a month).
// Exits 1 when a goal was missed: a wrong second, a phantom step, a press lost
// that an open saw, a complaint of the panel's, or the chip not given back.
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
    return report.Met() ? 0 : 1;
}
