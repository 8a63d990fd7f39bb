// CSystemCounters: the performance-counter query behind the status pages:
// total CPU load, available memory and total disk throughput.
#pragma once

#include "pdh/Pdh.h"

class CSystemCounters {
public:
    CSystemCounters();
    virtual ~CSystemCounters();
    CSystemCounters(const CSystemCounters&) = delete;
    CSystemCounters& operator=(const CSystemCounters&) = delete;

    // Opens the query and adds the three counters; the first failure is shown in
    // a message box and ends the opening.
    BOOL OpenCounters();
    // One collection each; a value that cannot be read comes back as 0.
    virtual void SampleCpuMem(int& cpu, int& avail);
    virtual void SampleDisk(int& bytes);
    // The machine's physical memory in MB, or 0 when it cannot be read.
    virtual int TotalMemoryMB();
    void CloseCounters();

    PDH_HQUERY m_hQuery;
    PDH_HCOUNTER m_hCpuCounter;
    PDH_HCOUNTER m_hMemCounter;
    PDH_HCOUNTER m_hDiskCounter;
};
