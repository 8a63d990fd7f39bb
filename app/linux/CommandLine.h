// What the Linux programs take from their command line: --help and --version,
// as a Linux user expects them, and nothing else.
#pragma once

#include <string>

namespace tavik {

struct CommandLine {
    enum Action { Run, Help, Version, Error } action = Run;
    std::string error;  // for Error: what was wrong, without the program's name
};

// The first of --help (-h), --version or an argument the program does not take
// decides; with none of them the program runs.
CommandLine ParseCommandLine(int argc, char** argv);

// Acts on everything but Run: help and version on stdout with exit code 0, an
// error on stderr with exit code 2. Returns -1 for Run.
int AnswerCommandLine(const CommandLine& line, const char* pszProgram, const char* pszUsage);

}  // namespace tavik
