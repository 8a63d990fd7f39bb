// Counters that serve fixed figures instead of the machine's, so that what a
// page shows is known: CPU 50%, 200 MB used of 1024, disk 150 KB/s.
#pragma once

#include "status/CounterSource.h"

namespace tavik_test {

class CFixedCounters : public ICounterSource {
public:
    static constexpr int kCpu = 50;
    static constexpr int kTotalMB = 1024;
    static constexpr int kUsedMB = 200;
    static constexpr int kDiskBytes = 150 * 1024 + 1023;

    void SampleCpuMem(int& cpu, int& avail) override {
        cpu = kCpu;
        avail = kTotalMB - kUsedMB;
    }
    void SampleDisk(int& bytes) override { bytes = kDiskBytes; }
    void SampleAll(int& cpu, int& avail, int& bytes) override {
        SampleCpuMem(cpu, avail);
        SampleDisk(bytes);
    }
    int TotalMemoryMB() override { return kTotalMB; }
};

}  // namespace tavik_test
