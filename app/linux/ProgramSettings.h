// The Linux programs' settings: --panel checked with the rest of the command
// line, the settings read at start and told of on stderr, and SIGHUP made the
// command that reads them again.
#pragma once

#include "app/linux/CommandLine.h"

namespace tavik {

// --panel's SIZE[,PRESET], when given, as a command line error: its exit code
// (2) when it is no panel, else -1.
int CheckPanelOption(const CommandLine& line, const char* pszProgram);

// Reads the settings that line names (--config, --panel) or those in the
// usual place, tells on stderr what is wrong with them, and hands them to the
// application, which reads them again on SIGHUP and tells of those the same
// way. A file named that cannot be read ends the program: its exit code (2),
// else -1.
int StartSettings(const CommandLine& line, const char* pszProgram);

}  // namespace tavik
