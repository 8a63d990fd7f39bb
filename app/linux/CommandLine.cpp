#include "app/linux/CommandLine.h"

#include <cstdio>
#include <cstring>

#ifndef TAVIK_VERSION
#define TAVIK_VERSION "unknown"
#endif

namespace tavik {

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    bool bOptions = true;
    for (int i = 1; i < argc; ++i) {
        const char* pszArg = argv[i];
        if (bOptions && std::strcmp(pszArg, "--") == 0) {
            bOptions = false;  // the end of the options; no arguments follow
            continue;
        }
        if (!bOptions) {
            line.action = CommandLine::Error;
            line.error = std::string("unexpected argument '") + pszArg + "'";
        } else if (std::strcmp(pszArg, "--help") == 0 || std::strcmp(pszArg, "-h") == 0) {
            line.action = CommandLine::Help;
        } else if (std::strcmp(pszArg, "--version") == 0) {
            line.action = CommandLine::Version;
        } else if (pszArg[0] == '-' && pszArg[1] != '\0') {
            line.action = CommandLine::Error;
            line.error = std::string("unrecognized option '") + pszArg + "'";
        } else {
            line.action = CommandLine::Error;
            line.error = std::string("unexpected argument '") + pszArg + "'";
        }
        return line;
    }
    return line;
}

int AnswerCommandLine(const CommandLine& line, const char* pszProgram, const char* pszUsage) {
    switch (line.action) {
        case CommandLine::Help:
            std::fputs(pszUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case CommandLine::Version:
            std::printf("%s %s\n", pszProgram, TAVIK_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case CommandLine::Error:
            std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", pszProgram,
                         line.error.c_str(), pszProgram);
            return 2;
        case CommandLine::Run:
            break;
    }
    return -1;
}

}  // namespace tavik
