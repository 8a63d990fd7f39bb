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

int WaitForNamedChip(const char* pszProgram, const std::function<bool()>& reloadNames) {
    ReportError(pszProgram,
                "no panel named, so no FTDI chip is taken (it may be another program's serial "
                "cable). 'tavik --list' shows the chips; name the panel's in /etc/default/tavik "
                "(TAVIK_DEVICE=p:1-1.4, its port) and 'systemctl restart tavik', or in "
                "/etc/tavik.conf ([panel] device = p:1-1.4) and 'systemctl reload tavik'",
                Severity::Warning);
    sigset_t signals, previous;
    sigemptyset(&signals);
    for (int nSignal : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) sigaddset(&signals, nSignal);
    sigprocmask(SIG_BLOCK, &signals, &previous);
    for (;;) {
        const int nSignal = sigwaitinfo(&signals, nullptr);
        if (nSignal == SIGINT || nSignal == SIGTERM || nSignal == SIGQUIT) return 0;
        if (nSignal == SIGHUP && reloadNames()) break;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return -1;
}

}  // namespace tavik
