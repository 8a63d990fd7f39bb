// ICounterSource: the figures the status pages show, as they read them. The
// program's are CSystemCounters, over the performance counters; tests put
// chosen figures in their place.
#pragma once

#include <climits>

// A figure that could not be read: the pages show that it is not known.
#define FIGURE_UNKNOWN INT_MIN

class ICounterSource {
public:
    virtual ~ICounterSource() = default;
    // The CPU load in percent and the available memory in MB, from one
    // collection; a value that cannot be read comes back as FIGURE_UNKNOWN,
    // except a rate's first, which has no interval yet and reads 0.
    virtual void SampleCpuMem(int& cpu, int& avail) = 0;
    // The disks' throughput in bytes per second, from one collection; as above
    // when it cannot be read.
    virtual void SampleDisk(int& bytes) = 0;
    // All three from one collection: for the CPU history's second while the
    // disk page is shown, whose rate a second collection would cut short.
    virtual void SampleAll(int& cpu, int& avail, int& bytes) = 0;
    // The machine's physical memory in MB, or 0 when it cannot be read.
    virtual int TotalMemoryMB() = 0;
};
