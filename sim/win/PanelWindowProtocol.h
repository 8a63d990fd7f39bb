// How other programs find and work the emulated panel's window: the end-to-end
// driver presses keys and pulls the cable through it without a mouse, and reads
// what the panel shows from the state file.
#pragma once

#include <windows.h>

namespace sim {

// The window class of the emulated panel's window (one per process that opened it).
constexpr const char* kPanelWindowClass = "TavikEmulatedPanel";

// Holds (lParam 1) or lets go of (lParam 0) key line wParam (0-3), as the
// window's own buttons do. Send it, so that the key is down when it returns.
constexpr UINT WM_PANEL_KEY = WM_APP + 0x50;

// Pulls the USB cable out (wParam 0) or puts it back in (wParam 1), as the
// window's cable button does. Send it: when it returns, the state file shows
// the change and the top-level windows have been told (WM_DEVICECHANGE with
// DBT_DEVNODES_CHANGED, as Windows tells them when a device comes or goes);
// the news of the chip's interface (DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE, its name with VID_0403) follows from a thread of
// its own.
// Returns 1 when the cable was moved, 0 when it already was where asked.
constexpr UINT WM_PANEL_CABLE = WM_APP + 0x52;

// The environment variable that names the file the panel's state is written to
// after every change, one "key=value" line each:
//   open=0|1          a handle is open
//   bitmode=N         the chip's mode (0 normal, 1 asynchronous bit-bang)
//   initialised=0|1   the controller saw the wake-up and the switch to 4 bits
//   display=0|1       the display is on
//   violations=N      what a real panel would not have accepted, counted
//   lastviolation=... the latest of those kept (the first 1000), or empty
//   plugged=0|1       the cable is in
//   opens=N           FT_Open calls that opened the panel so far
//   opentries=N       FT_Open calls so far, those that failed included
//   cableus=N         when the cable last went in or out, in microseconds on
//                     the panel's clock (0: never moved)
//   changedus=N       when the panel came to this state, on the same clock
//   size=COLSxROWS    the module plugged in (16x2 unless tavik.ini's [panel] says)
//   backlight=0|1     the backlight is lit
//   row0=... row1=... the rows as the emulated panel's RowPicture gives them, as
//                     many as the module has
// The file is written anew only when something other than changedus differs.
constexpr const char* kStateFileVariable = "TAVIK_PANEL_STATE";

// The environment variable that sets where the cable is when the panel is first
// used: "out" starts it pulled out, as for a panel plugged in after the
// program started; anything else, or nothing, starts it in.
constexpr const char* kCableVariable = "TAVIK_PANEL_CABLE";

}  // namespace sim
