// IFigureSource: the figures of the pages beyond CPU, memory and disk, as the
// pages read them. Each read says whether the machine could give the figure:
// one it cannot give reads "n/a" on its page, rather than vanishing or showing
// 0. The program's are CSystemFigures; tests put chosen figures in its place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "figures/Gpu.h"
#include "figures/PageFigures.h"
#include "figures/SystemFigures.h"
#include "status/CounterSource.h"
#include "status/Settings.h"
#include "win32/Win32.h"

class IFigureSource {
public:
    virtual ~IFigureSource() = default;
    // What the settings choose of the figures: the temperature's sensor and
    // the interfaces counted; read from the next read on.
    virtual void UseSettings(const CSettings& settings) = 0;
    // Bytes received and sent per second since the call before, over the
    // interfaces the settings name, else the physical ones; false when there
    // is no rate to give this time: at the first call, and when a count went
    // backwards or leapt.
    virtual bool SampleNetwork(uint64_t& received, uint64_t& sent) = 0;
    // The chosen sensor's temperature (the CPU's by default) in tenths of a
    // degree Celsius.
    virtual bool CpuTemperature(int& tenthsC) = 0;
    // Whole seconds since the machine started.
    virtual bool Uptime(ULONGLONG& seconds) = 0;
    // The load averages; Windows has none.
    virtual bool LoadAverage(tavik::LoadAverages& load) = 0;
    // The local date and time; always there.
    virtual void LocalTime(SYSTEMTIME& time) = 0;
    // The load of each processor in percent since the call before,
    // FIGURE_UNKNOWN for one with none this time.
    virtual bool CpuLoads(std::vector<int>& percents) = 0;
    // The fill of the filesystem at mount ("" the root one, or the system
    // drive).
    virtual bool FilesystemFill(const std::string& mount, tavik::FilesystemFill& fill) = 0;
    // False where the machine has no battery.
    virtual bool Battery(tavik::BatteryState& state) = 0;
    // The nCount processes that use most CPU (or memory), most first.
    virtual bool TopProcesses(bool bByMemory, size_t nCount,
                              std::vector<tavik::ProcessUse>& top) = 0;
    // The graphics card's temperature and load, each known or not.
    virtual void Gpu(tavik::GpuFigures& figures) = 0;
};
