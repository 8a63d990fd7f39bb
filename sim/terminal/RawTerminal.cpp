#include "sim/terminal/RawTerminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace sim {

namespace {

// Kept where a signal handler can reach them.
struct termios g_saved;
struct termios g_raw;
int g_fdIn = -1;
int g_fdOut = -1;
volatile sig_atomic_t g_bRaw = 0;
volatile sig_atomic_t g_bResumed = 0;
bool g_bAtExit = false;

const int kFatalSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGABRT};
struct sigaction g_previous[sizeof kFatalSignals / sizeof kFatalSignals[0]];
struct sigaction g_previousTstp;

// Async-signal-safe: tcsetattr and write only. On the way out past the normal
// path, the cursor is shown again and the colours reset too.
void RestoreNow(bool bAbrupt) {
    if (!g_bRaw) return;
    g_bRaw = 0;
    tcsetattr(g_fdIn, TCSANOW, &g_saved);
    if (bAbrupt && isatty(g_fdOut)) {
        static const char kReset[] = "\x1b[0m\x1b[?25h\r\n";
        ssize_t n = write(g_fdOut, kReset, sizeof kReset - 1);
        (void)n;
    }
}

extern "C" void OnFatalSignal(int nSignal) {
    RestoreNow(true);
    // Then what the signal would have done.
    signal(nSignal, SIG_DFL);
    raise(nSignal);
}

extern "C" void OnStop(int) {
    const int saved = errno;
    const bool bWasRaw = g_bRaw != 0;
    RestoreNow(true);
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops here until continued
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
    if (bWasRaw) {
        tcsetattr(g_fdIn, TCSANOW, &g_raw);
        g_bRaw = 1;
        g_bResumed = 1;
    }
    errno = saved;
}

extern "C" void RestoreAtExit() { RestoreNow(true); }

}  // namespace

CRawTerminal::CRawTerminal(int fdIn, int fdOut) {
    if (!isatty(fdIn) || tcgetattr(fdIn, &g_saved) != 0) return;
    g_fdIn = fdIn;
    g_fdOut = fdOut;
    g_raw = g_saved;
    // One byte at a time, no echo; signals from the keyboard stay on.
    g_raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    g_raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;

    // The handlers go in first, so that no signal finds the terminal raw
    // without a way back. The message loop puts its own SIGINT and SIGTERM
    // handlers over these while it runs, and these back when it ends.
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        sigaction(kFatalSignals[i], &sa, &g_previous[i]);
    }
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &stop, &g_previousTstp);
    if (!g_bAtExit) {
        std::atexit(RestoreAtExit);
        g_bAtExit = true;
    }

    if (tcsetattr(fdIn, TCSANOW, &g_raw) != 0) return;
    g_bRaw = 1;
    m_bActive = true;
}

CRawTerminal::~CRawTerminal() {
    if (g_fdIn < 0) return;
    RestoreNow(false);
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        sigaction(kFatalSignals[i], &g_previous[i], nullptr);
    }
    sigaction(SIGTSTP, &g_previousTstp, nullptr);
    g_fdIn = -1;
}

bool CRawTerminal::TakeResumed() {
    if (!g_bResumed) return false;
    g_bResumed = 0;
    return true;
}

}  // namespace sim
