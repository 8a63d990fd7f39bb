#include "app/linux/CommandLine.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/Socket.h"

#ifndef TAVIK_VERSION
#define TAVIK_VERSION "unknown"
#endif
#ifndef TAVIK_COPYRIGHT
#define TAVIK_COPYRIGHT "Copyright (C) The Tavik developers"
#endif

namespace tavik {

namespace {

// --server has no short form: its code is none a letter could have.
constexpr int kServerOption = 0x100;

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv, Options options) {
    CommandLine line;
    const bool bDeviceOptions = options == Options::Device;
    static const option kDeviceLong[] = {
        {"device", required_argument, nullptr, 'd'},
        {"list", no_argument, nullptr, 'l'},
        {"config", required_argument, nullptr, 'c'},
        {"panel", required_argument, nullptr, 'p'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"list-sensors", no_argument, nullptr, 'S'},
        {"server", optional_argument, nullptr, kServerOption},
        {nullptr, 0, nullptr, 0},
    };
    static const option kPlainLong[] = {
        {"config", required_argument, nullptr, 'c'},
        {"panel", required_argument, nullptr, 'p'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"server", optional_argument, nullptr, kServerOption},
        {nullptr, 0, nullptr, 0},
    };
    const option* pLong = bDeviceOptions ? kDeviceLong : kPlainLong;
    // '+': the options end at the first argument that is not one, so that the
    // first thing on the line that is wrong is the one reported; ':': a missing
    // DEVICE is told apart from an unknown option.
    const char* pszShort = bDeviceOptions ? "+:d:lc:p:hV" : "+:c:p:hV";
    auto fail = [&](const std::string& error) {
        line.action = CommandLine::Error;
        line.error = error;
        return line;
    };
    // getopt keeps its place in globals: start afresh, and say nothing itself.
    optind = 0;
    opterr = 0;
    for (;;) {
        const int nOptionStart = optind == 0 ? 1 : optind;
        const int c = getopt_long(argc, argv, pszShort, pLong, nullptr);
        if (c == -1) break;
        // The word the option came in (for a long option, the whole of it).
        const char* pszWord = nOptionStart < argc ? argv[nOptionStart] : "";
        const bool bLong = std::strncmp(pszWord, "--", 2) == 0;
        switch (c) {
            case 'd':
                if (line.bDevice) return fail("--device given twice");
                line.device = optarg;
                line.bDevice = true;
                break;
            case 'l':
                line.action = CommandLine::List;
                break;
            case 'S':  // long only
                line.action = CommandLine::ListSensors;
                break;
            case 'c':
                if (line.bConfig) return fail("--config given twice");
                line.config = optarg;
                line.bConfig = true;
                break;
            case 'p':
                if (line.bPanel) return fail("--panel given twice");
                line.panel = optarg;
                line.bPanel = true;
                break;
            case kServerOption:
                if (line.bServer) return fail("--server given twice");
                line.bServer = true;
                // "--server ADDR:PORT" as well as "--server=ADDR:PORT": a
                // next word that is no option is its address.
                if (optarg != nullptr) {
                    line.server = optarg;
                } else if (optind < argc && argv[optind][0] != '-' &&
                           std::strchr(argv[optind], ':') != nullptr) {
                    line.server = argv[optind++];
                }
                break;
            case 'h':
                line.action = CommandLine::Help;
                return line;
            case 'V':
                line.action = CommandLine::Version;
                return line;
            case ':':
                if (optopt == 'c')
                    return fail(std::string("option '") + (bLong ? "--config" : "-c") +
                                "' needs a FILE");
                if (optopt == 'p')
                    return fail(std::string("option '") + (bLong ? "--panel" : "-p") +
                                "' needs a SIZE");
                return fail(std::string("option '") + (bLong ? "--device" : "-d") +
                            "' needs a DEVICE");
            default:
                // An unknown short option, an unknown or ambiguous long one, or
                // a long one given a value it does not take.
                if (!bLong)
                    return fail(std::string("unrecognized option '-") + static_cast<char>(optopt) +
                                "'");
                if (optopt != 0 && std::strchr(pszWord, '=') != nullptr) {
                    const std::string name(pszWord, std::strchr(pszWord, '='));
                    return fail("option '" + name + "' takes no value");
                }
                return fail(std::string("unrecognized option '") + pszWord + "'");
        }
    }
    if (optind < argc) return fail(std::string("unexpected argument '") + argv[optind] + "'");
    return line;
}

bool ServerListenText(const CommandLine& line, std::string& listen, std::string& error) {
    ListenAddress address;
    if (!line.server.empty() && !ParseListenAddress(line.server, address, error)) {
        error = "--server: " + error;
        return false;
    }
    listen = address.Text();
    return true;
}

std::string PrintableText(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else {
            shown += "\\x";
            shown += kHex[u >> 4];
            shown += kHex[u & 0xF];
        }
    }
    return shown;
}

void ReportError(const char* pszProgram, const std::string& text, Severity severity) {
    WriteStderrLine(severity, pszProgram, PrintableText(text));
}

void ReportLines(const char* pszProgram, const std::string& text, Severity severity) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ReportError(pszProgram, text.substr(start, end - start), severity);
        start = end + 1;
    }
}

int FinishOutput(const char* pszProgram) {
    // ferror too: a write that failed before the end leaves the buffer empty
    // (errno then still tells why, as nothing since has failed).
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int nError = errno;
    ReportError(pszProgram,
                nError != 0 ? std::string("write error: ") + std::strerror(nError) : "write error");
    return 1;
}

int AnswerCommandLine(const CommandLine& line, const char* pszProgram, const char* pszUsage) {
    switch (line.action) {
        case CommandLine::Help:
            std::fputs(pszUsage, stdout);
            return FinishOutput(pszProgram);
        case CommandLine::Version:
            // As GNU programs give it: the version, the copyright, the licence.
            std::printf("%s %s\n%s\n%s", pszProgram, TAVIK_VERSION, TAVIK_COPYRIGHT,
                        "License MIT: <https://opensource.org/licenses/MIT>.\n"
                        "This is free software: you are free to change and redistribute it.\n"
                        "There is NO WARRANTY, to the extent permitted by law.\n");
            return FinishOutput(pszProgram);
        case CommandLine::Error:
            return CommandLineError(pszProgram, line.error);
        case CommandLine::Run:
        case CommandLine::List:
        case CommandLine::ListSensors:
            break;
    }
    return -1;
}

int CommandLineError(const char* pszProgram, const std::string& error) {
    ReportError(pszProgram, error);
    // The error's second line, of the same priority.
    std::fprintf(stderr, "%sTry '%s --help' for more information.\n",
                 StderrIsJournal() ? "<3>" : "", pszProgram);
    return 2;
}

}  // namespace tavik
