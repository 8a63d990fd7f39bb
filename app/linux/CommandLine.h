// What the Linux programs take from their command line: --help and --version,
// as a Linux user expects them; the settings file to read and the panel's
// size; and for tavik, which chip to drive. Read with
// getopt_long: long options may be abbreviated, short ones grouped.
#pragma once

#include <string>

#include "afx/Journal.h"

namespace tavik {

struct CommandLine {
    enum Action { Run, Help, Version, List, ListSensors, Error } action = Run;
    std::string error;     // for Error: what was wrong, without the program's name
    bool bDevice = false;  // --device was given
    std::string device;    // its DEVICE
    bool bConfig = false;  // --config was given
    std::string config;    // its FILE
    bool bPanel = false;   // --panel was given
    std::string panel;     // its SIZE[,PRESET]
    bool bServer = false;  // --server was given
    std::string server;    // its ADDR:PORT, "" for the loopback default
};

// What a program takes beyond --help (-h), --version (-V), --config FILE
// (-c, --config=FILE) and --panel SIZE[,PRESET] (-p, --panel=SIZE[,PRESET]).
enum class Options {
    None,
    Device,  // --device DEVICE (-d, --device=DEVICE), --list (-l) and --list-sensors
};

// The first of --help, --version or an argument the program does not take
// decides; else --list lists; else the program runs. --device may come
// anywhere among the options, once, and so may --config and --panel. The
// options end at "--" or at the first word that is not one.
CommandLine ParseCommandLine(int argc, char** argv, Options options = Options::None);

// The address --server names, as the settings file's [server] listen holds
// it; 127.0.0.1:13666 when it names none. False, with why in error, for an
// address that is none.
bool ServerListenText(const CommandLine& line, std::string& listen, std::string& error);

// Acts on Help, Version and Error: help and version on stdout with exit code
// 0 (1, with a message, when they could not be written), an error on stderr
// with exit code 2. Returns -1 for Run, List and ListSensors.
int AnswerCommandLine(const CommandLine& line, const char* pszProgram, const char* pszUsage);

// Reports an error the way AnswerCommandLine does; returns its exit code, 2.
int CommandLineError(const char* pszProgram, const std::string& error);

// "PROGRAM: TEXT" on stderr, one line whatever TEXT holds: its control
// characters (a newline in a DEVICE, say) are written as \n, \t, \r or \xHH.
// When stderr is the journal, the line carries its priority.
void ReportError(const char* pszProgram, const std::string& text,
                 Severity severity = Severity::Error);
// Each line of text so, as the settings' several problems are told: warnings,
// since the program runs on with the rest.
void ReportLines(const char* pszProgram, const std::string& text,
                 Severity severity = Severity::Warning);
std::string PrintableText(const std::string& text);

// Flushes stdout; 0 when all that was written reached it, else 1 after saying
// why on stderr ("PROGRAM: write error: No space left on device").
int FinishOutput(const char* pszProgram);

}  // namespace tavik
