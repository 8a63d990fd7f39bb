// ICounterSource: the figures the status pages show, as they read them. The
// program's are CSystemCounters, over the performance counters; tests put
// chosen figures in their place.
#pragma once

class ICounterSource {
public:
    virtual ~ICounterSource() = default;
    // The CPU load in percent and the available memory in MB, from one
    // collection; a value that cannot be read comes back as 0.
    virtual void SampleCpuMem(int& cpu, int& avail) = 0;
    // The disks' throughput in bytes per second, from one collection; 0 when
    // it cannot be read.
    virtual void SampleDisk(int& bytes) = 0;
    // The machine's physical memory in MB, or 0 when it cannot be read.
    virtual int TotalMemoryMB() = 0;
};
