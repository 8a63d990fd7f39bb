// The command parser and a session under whatever a client may send, as a
// libFuzzer target (built with clang as tavik_command_fuzzer), and as a
// bounded, seeded run of the same function for CTest (tavik_command_fuzz_run):
// each input is split at newlines into lines for one session, whose screens
// are then drawn; nothing may crash, hang or grow past the limits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/ClientSession.h"
#include "server/ScreenRender.h"
#include "tests/server/ServerTestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    tavik_test::CRecordingHost host;
    tavik::ServerLimits limits;
    tavik::CClientSession session(host, limits);
    // Most inputs should get past hello to reach the commands behind it.
    session.HandleLine("hello");
    const std::string input(reinterpret_cast<const char*>(pData), nSize);
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        session.HandleLine(std::string_view(input).substr(start, end - start));
        start = end + 1;
        if (session.Output().size() > limits.nOutput) session.Output().clear();
    }
    for (unsigned nFrame : {0u, 7u, 1000u}) {
        for (const auto& screen : session.Screens()) {
            if (session.Screens().size() > limits.nScreens) __builtin_trap();
            if (screen->widgets.size() > limits.nWidgets) __builtin_trap();
            const tavik::ScreenPicture picture = tavik::RenderScreen(*screen, 20, 4, nFrame);
            if (picture.rows.size() != 4 || picture.rows[0].size() != 20) __builtin_trap();
        }
    }
    return 0;
}
