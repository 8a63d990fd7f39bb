// IFigureSource: the figures of the pages beyond CPU, memory and disk, as the
// pages read them. Each read says whether the machine could give the figure:
// one it cannot give reads "n/a" on its page, rather than vanishing or showing
// 0. The program's are CSystemFigures; tests put chosen figures in its place.
#pragma once

#include <cstdint>

#include "figures/SystemFigures.h"
#include "win32/Win32.h"

class IFigureSource {
public:
    virtual ~IFigureSource() = default;
    // Bytes received and sent per second, over every interface but loopback,
    // since the call before; false when there is no rate to give this time:
    // at the first call, and when a count went backwards or leapt.
    virtual bool SampleNetwork(uint64_t& received, uint64_t& sent) = 0;
    // The CPU's temperature in tenths of a degree Celsius.
    virtual bool CpuTemperature(int& tenthsC) = 0;
    // Whole seconds since the machine started.
    virtual bool Uptime(ULONGLONG& seconds) = 0;
    // The load averages; Windows has none.
    virtual bool LoadAverage(tavik::LoadAverages& load) = 0;
    // The local date and time; always there.
    virtual void LocalTime(SYSTEMTIME& time) = 0;
};
