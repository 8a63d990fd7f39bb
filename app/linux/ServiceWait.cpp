#include "app/linux/ServiceWait.h"

#include <signal.h>

#include <cstdlib>
#include <string>

#include "app/linux/CommandLine.h"

namespace tavik {

bool WaitsForNamedChip() {
    const char* psz = std::getenv("TAVIK_WAIT_FOR_DEVICE");
    return psz != nullptr && std::string(psz) != "" && std::string(psz) != "0";
}

int WaitUntilEnded(const char* pszProgram) {
    ReportError(pszProgram,
                "no panel named, so no FTDI chip is taken (it may be another program's serial "
                "cable). 'tavik --list' shows the chips; put the panel's in /etc/default/tavik, "
                "as TAVIK_DEVICE=p:1-1.4 (its port) or TAVIK_DEVICE=A50285BI (its serial "
                "number), then 'systemctl restart tavik'");
    sigset_t signals;
    sigemptyset(&signals);
    for (int nSignal : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) sigaddset(&signals, nSignal);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    for (;;) {
        const int nSignal = sigwaitinfo(&signals, nullptr);
        if (nSignal == SIGINT || nSignal == SIGTERM || nSignal == SIGQUIT) return 0;
    }
}

}  // namespace tavik
