#include "app/linux/CommandLine.h"

#include <cstdio>
#include <cstring>

#ifndef TAVIK_VERSION
#define TAVIK_VERSION "unknown"
#endif

namespace tavik {

CommandLine ParseCommandLine(int argc, char** argv, Options options) {
    CommandLine line;
    const bool bDeviceOptions = options == Options::Device;
    bool bOptions = true;
    auto fail = [&](const std::string& error) {
        line.action = CommandLine::Error;
        line.error = error;
        return line;
    };
    for (int i = 1; i < argc; ++i) {
        const char* pszArg = argv[i];
        if (bOptions && std::strcmp(pszArg, "--") == 0) {
            bOptions = false;  // the end of the options; no arguments follow
            continue;
        }
        if (bOptions && bDeviceOptions &&
            (std::strcmp(pszArg, "--device") == 0 || std::strncmp(pszArg, "--device=", 9) == 0)) {
            if (line.bDevice) return fail("--device given twice");
            if (pszArg[8] == '=') {
                line.device = pszArg + 9;
            } else if (i + 1 < argc) {
                line.device = argv[++i];
            } else {
                return fail("option '--device' needs a DEVICE");
            }
            line.bDevice = true;
            continue;
        }
        if (!bOptions) return fail(std::string("unexpected argument '") + pszArg + "'");
        if (std::strcmp(pszArg, "--help") == 0 || std::strcmp(pszArg, "-h") == 0) {
            line.action = CommandLine::Help;
        } else if (std::strcmp(pszArg, "--version") == 0) {
            line.action = CommandLine::Version;
        } else if (bDeviceOptions && std::strcmp(pszArg, "--list") == 0) {
            line.action = CommandLine::List;
        } else if (pszArg[0] == '-' && pszArg[1] != '\0') {
            return fail(std::string("unrecognized option '") + pszArg + "'");
        } else {
            return fail(std::string("unexpected argument '") + pszArg + "'");
        }
        // --list goes on to what follows; the others decide here.
        if (line.action == CommandLine::List) continue;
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
            return CommandLineError(pszProgram, line.error);
        case CommandLine::Run:
        case CommandLine::List:
            break;
    }
    return -1;
}

int CommandLineError(const char* pszProgram, const std::string& error) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", pszProgram,
                 error.c_str(), pszProgram);
    return 2;
}

}  // namespace tavik
