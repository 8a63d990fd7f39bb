// What the Linux programs take from their command line: --help and --version,
// as a Linux user expects them; and for tavik, which panel to drive.
#pragma once

#include <string>

namespace tavik {

struct CommandLine {
    enum Action { Run, Help, Version, List, Error } action = Run;
    std::string error;     // for Error: what was wrong, without the program's name
    bool bDevice = false;  // --device was given
    std::string device;    // its DEVICE
};

// What a program takes beyond --help and --version.
enum class Options {
    None,
    Device,  // --device DEVICE (or --device=DEVICE) and --list
};

// The first of --help (-h), --version or an argument the program does not take
// decides; else --list lists; else the program runs. --device may come
// anywhere among the options, once.
CommandLine ParseCommandLine(int argc, char** argv, Options options = Options::None);

// Acts on Help, Version and Error: help and version on stdout with exit code
// 0, an error on stderr with exit code 2. Returns -1 for Run and List.
int AnswerCommandLine(const CommandLine& line, const char* pszProgram, const char* pszUsage);

// Reports an error the way AnswerCommandLine does; returns its exit code, 2.
int CommandLineError(const char* pszProgram, const std::string& error);

}  // namespace tavik
