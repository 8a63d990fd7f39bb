// The service takes only a panel it was given. An FTDI chip plugged into the
// machine may be anyone's serial cable (a getty's, a daemon's, another user's
// program holding it without a lock, which tavik cannot see from its
// sandbox): taking the first one found would cut their line and drive its
// pins. So with TAVIK_WAIT_FOR_DEVICE set (tavik.service sets it) and no
// DEVICE named, tavik takes no chip: it says once how to name one, and waits
// quietly until it is ended. A tavik started by hand keeps taking the first
// chip found, its user's choice.
#pragma once

namespace tavik {

// Whether the environment asks for a named chip only: TAVIK_WAIT_FOR_DEVICE
// set to anything but "" or "0".
bool WaitsForNamedChip();

// Says (on stderr, once) why no chip is taken and how to name one, then waits
// until SIGINT, SIGTERM or SIGQUIT ends it (SIGHUP, a reload, changes nothing:
// the device comes with the environment, at a restart). Returns the exit
// status, 0.
int WaitUntilEnded(const char* pszProgram);

}  // namespace tavik
