// The emulated panel's window: the module's rows of cells (8x1 to 40x4) as a
// person would see them on the glass, duller while a wired backlight is out,
// the four keys "1" to "4", which hold their line low while the mouse (or keys
// 1-4 of the keyboard) holds them down, and a switch that pulls the USB cable
// out and puts it back. It runs on a thread of its own with its own
// message loop, so it never waits for the program's thread.
#pragma once

#include <windows.h>

namespace sim {

// Opens the window on first use; later calls do nothing. hModule is this DLL.
void EnsurePanelWindow(HMODULE hModule);

}  // namespace sim
