// The emulated panel a settings file describes: its [panel] section's size,
// addressing and pins, read with GetPrivateProfileStringA and understood by
// the emulator's own reading of a module and a wiring, so that the panel
// plugged in is the one the user says is on the desk, whatever the driver
// makes of the same lines.
//
//     [panel]
//     size = 20x4             ; COLSxROWS; 16x2 when not given
//     addressing = plain      ; a 16x1 that is one line, not two halves
//     pins = lcdproc          ; a preset, or "db4=0 db5=1 ... rs=4 e=5 e2=6"
#pragma once

#include <string>

#include "sim/PanelModule.h"
#include "sim/PinWiring.h"

namespace sim {

struct PanelSettings {
    PanelModule module;
    PinWiring wiring;
    // What could not be understood, and what was taken instead, one line each;
    // empty when all was.
    std::string note;
};

// The panel of the file at path: the default 16x2 on the tavik wiring for
// all the file does not say, or says in a way no module or wiring is.
PanelSettings ReadPanelSettings(const std::string& path);

}  // namespace sim
