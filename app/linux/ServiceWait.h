// The service takes only a panel it was given. An FTDI chip plugged into the
// machine may be anyone's serial cable (a getty's, a daemon's, another user's
// program holding it without a lock, which tavik cannot see from its
// sandbox): taking the first one found would cut their line and drive its
// pins. So with TAVIK_WAIT_FOR_DEVICE set (tavik.service sets it) and no
// DEVICE named (--device, TAVIK_DEVICE or the settings' [panel] device),
// tavik takes no chip: it says once how to name one, and waits quietly. A
// tavik started by hand keeps taking the first chip found, its user's choice.
#pragma once

#include <functional>

namespace tavik {

// Whether the environment asks for a named chip only: TAVIK_WAIT_FOR_DEVICE
// set to anything but "" or "0".
bool WaitsForNamedChip();

// Says (on stderr, once) why no chip is taken and how to name one, then waits.
// SIGINT, SIGTERM or SIGQUIT end the wait with the exit status, 0; SIGHUP (a
// reload) asks reloadNames whether the settings read again name a chip now,
// and if so -1 is returned: the program runs on, with the signals as they were.
int WaitForNamedChip(const char* pszProgram, const std::function<bool()>& reloadNames);

}  // namespace tavik
