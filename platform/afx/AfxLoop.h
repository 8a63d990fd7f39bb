// The headless side of the framework, for the Linux programs: the entry point
// their main() calls, and what the message loop offers beyond Win32's calls.
//
// The loop (under CDialog::DoModal) runs on the one UI thread. It sleeps in
// epoll until the next timer is due, a watched descriptor is readable, or the
// exit command arrives; it never spins.
//
// Timers are periodic. A timer that is late fires once and then keeps its
// original rhythm: missed periods are dropped, never delivered in a burst, as
// Windows does. Posted messages go before timers. When several timers are due
// at once, the one due earliest fires first; timers due at the same moment fire
// in the order they were set (SetTimer again on an id counts as setting it anew).
//
// On a test clock (one installed with SetClock that does not run by itself)
// the loop never blocks: it moves the clock on to the next timer instead, or by
// a second when no timer runs; a clock that comes back sooner (its script has
// posted something) has the loop serve that first.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT, while AfxRunApp or a modal loop runs,
// become the exit command (SIGHUP another, when AfxSetHangUpCommand gave one):
// WM_COMMAND ID_APP_EXIT to the application's main window (the outermost
// modal dialog when there is no main window), through its message map, so the
// program leaves by its normal path. They are taken only
// in the loop's wait; after AfxRunApp they stay blocked, so that one coming as
// the program ends cannot end it by the signal instead (after a modal loop run
// on its own, without AfxRunApp, the signal mask is as it was).
//
// A modal dialog ends also when a dialog it runs inside has ended (its result
// is then IDCANCEL): the exit command ends the program even while the About box
// is open over the main dialog.
//
// After the machine has slept (the loop sees the time asleep grow), the main
// window gets WM_POWERBROADCAST with PBT_APMRESUMEAUTOMATIC, as on Windows.
// The loop looks at most every quarter second (on a test clock, on every
// pass), so the message may come up to that much after the wake-up.
#pragma once

#ifndef _WIN32

#include <functional>

#include "afx/AfxWinTypes.h"

namespace tavik {

// Runs the global application object: InitInstance, then ExitInstance. The
// result is the process's exit code; 1 when there is no application object.
int AfxRunApp(int argc, char** argv);

// Calls onReadable from the message loop whenever fd is readable, has hung up
// or is in error. The callback must read what is there; at end of file it
// should unwatch, or it is called again on every pass. Returns a watch id.
int AfxWatchInput(int fd, std::function<void()> onReadable);
// Stops watching; safe from inside the watch's own callback.
void AfxUnwatchInput(int nWatch);

// From now on SIGHUP sends WM_COMMAND nID to the main window instead of the
// exit command, as a daemon is asked to read its settings again; several at
// once send it once. Unless the terminal the program was started on (one of
// its standard streams, when this is called) has hung up: SIGHUP then still
// ends it, as a program whose terminal window was closed. 0: the exit
// command again.
void AfxSetHangUpCommand(UINT nID);

// Sends the exit command (as the signals above do) to the main window, from
// the loop. Async-signal-safe and safe from any thread: it only writes a byte
// to the loop's wake-up pipe.
void AfxPostAppExit();

// Runs fn once, from the loop, when it next has nothing to do (no posted
// message, no timer due) before it waits: a view redraws there once a burst of
// changes is over. Returns an id for AfxCancelIdle.
int AfxCallWhenIdle(std::function<void()> fn);
void AfxCancelIdle(int nIdle);

// Tells the main window that devices have come or gone: WM_DEVICECHANGE with
// nEvent (DBT_DEVNODES_CHANGED, which Windows broadcasts to every top-level
// window, unless told otherwise) and lData. Posted, from the loop's thread.
// What the program's own device news says: afx/DeviceWatch.h.
void AfxBroadcastDeviceChange(WPARAM nEvent = DBT_DEVNODES_CHANGED, LPARAM lData = 0);

}  // namespace tavik

#endif  // !_WIN32
