// The temperature sensors the kernel lists in /sys, the names a user chooses
// one by, and which of them is the CPU's.
#pragma once

#include <string>
#include <vector>

#include "proc/ProcFile.h"

namespace tavik {

struct TemperatureSensor {
    enum Kind { Hwmon, ThermalZone } kind = Hwmon;
    std::string chip;   // a hwmon chip's name ("coretemp"), a zone's type ("x86_pkg_temp")
    std::string label;  // a hwmon input's label ("Package id 0"); "" where it has none
    std::string path;   // the file that holds its reading, in millidegrees
    // What a user names it by, the same from one boot to the next: a hwmon
    // input as CHIP/tempN ("coretemp/temp1"), a zone as zone/TYPE
    // ("zone/x86_pkg_temp"). Where two chips share a name (two NVMe disks),
    // each is told by its device: CHIP@DEVICE/tempN ("nvme@nvme1/temp1", the
    // device link's last part, or hwmonN without one); two zones of one type
    // by number: zone@N/TYPE.
    std::string name;
};

// Every temperature input of /sys/class/hwmon (hwmon0, hwmon1 ..., in the
// order of their numbers, each chip's temp1_input, temp2_input ... in
// theirs), then every zone of /sys/class/thermal, likewise, under root, into
// sensors, each named.
void ListTemperatureSensors(const CProcRoot& root, std::vector<TemperatureSensor>& sensors);

// Which of sensors measures the CPU best: coretemp's "Package id 0", then
// k10temp's (or zenpower's) "Tdie", then its "Tctl" (which may carry an
// offset for the fans), then the x86_pkg_temp zone, then one of coretemp's
// cores, then a chip or zone whose name says CPU ("cpu-thermal"), then the
// first zone; the first of equals. -1 when none is any of these: a disk's or
// a graphics card's sensor says nothing of the CPU.
int ChooseCpuSensor(const std::vector<TemperatureSensor>& sensors);

// The sensor named name; -1 when none is.
int FindSensor(const std::vector<TemperatureSensor>& sensors, const std::string& name);

}  // namespace tavik
