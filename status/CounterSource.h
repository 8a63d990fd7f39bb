// ICounterSource: the figures the status pages show, as they read them. The
// program's are CSystemCounters, over the performance counters; tests put
// chosen figures in their place.
#pragma once

#include <climits>

// A figure that could not be read: the pages show that it is not known.
#define FIGURE_UNKNOWN INT_MIN

// A rate is measured over the time between two collections. One asked for
// sooner than this after the last is not made, and the interval before
// stands (or, after the first collection, none yet): over a few milliseconds
// the kernel's counts say nothing, or make up a 0.
#define RATE_SHORTEST_INTERVAL_MS 250

class ICounterSource {
public:
    virtual ~ICounterSource() = default;
    // The CPU load in percent and the available memory in MB, from one
    // collection; a value that cannot be read, or could not be true, comes
    // back as FIGURE_UNKNOWN.
    virtual void SampleCpuMem(int& cpu, int& avail) = 0;
    // The disks' throughput in bytes per second, from one collection; as above
    // when it cannot be read.
    virtual void SampleDisk(int& bytes) = 0;
    // All three from one collection: for the CPU history's second while the
    // disk page is shown, whose rate a second collection would cut short.
    virtual void SampleAll(int& cpu, int& avail, int& bytes) = 0;
    // The machine's physical memory in MB, or 0 when it cannot be read.
    virtual int TotalMemoryMB() = 0;
    // A collection and nothing read: the rates' next interval begins here.
    // Nothing for a source that keeps no rates.
    virtual void Collect() {}
};
