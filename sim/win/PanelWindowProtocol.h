// How other programs find and work the emulated panel's window: the end-to-end
// driver presses keys through it without a mouse.
#pragma once

#include <windows.h>

namespace sim {

// The window class of the emulated panel's window (one per process that opened it).
constexpr const char* kPanelWindowClass = "TavikEmulatedPanel";

// Holds (lParam 1) or lets go of (lParam 0) key line wParam (0-3), as the
// window's own buttons do. Send it, so that the key is down when it returns.
constexpr UINT WM_PANEL_KEY = WM_APP + 0x50;

// The environment variable that names the file the panel's state is written to
// after every change: lines "open=0|1", "bitmode=N", "initialised=0|1",
// "display=0|1", "violations=N", "row0=..." and "row1=..." (the rows as the
// emulated panel's RowPicture gives them).
constexpr const char* kStateFileVariable = "TAVIK_PANEL_STATE";

}  // namespace sim
