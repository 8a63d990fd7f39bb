#include "sim/terminal/RawTerminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace sim {

namespace {

// Kept where a signal handler can reach them.
struct termios g_saved;
struct termios g_raw;
int g_fdIn = -1;
int g_fdOut = -1;
volatile sig_atomic_t g_bRaw = 0;     // the terminal is in raw mode now
volatile sig_atomic_t g_bWanted = 0;  // and should be, while the program runs
volatile int g_fdResume = -1;         // an eventfd told of each continuation
volatile int g_fdResize = -1;         // and one told of each change of size
bool g_bAtExit = false;

const int kFatalSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGABRT};
struct sigaction g_previous[sizeof kFatalSignals / sizeof kFatalSignals[0]];
struct sigaction g_previousTstp;
struct sigaction g_previousCont;
struct sigaction g_previousWinch;

void AddOne(int fd) {
    if (fd < 0) return;
    const uint64_t nOne = 1;
    ssize_t n = write(fd, &nOne, sizeof nOne);
    (void)n;
}

// Raw mode back after a stop, and the loop told to draw the picture anew, as
// the shell has written over the terminal meanwhile. Async-signal-safe.
void ResumeNow() {
    if (g_bWanted && !g_bRaw && tcsetattr(g_fdIn, TCSANOW, &g_raw) == 0) g_bRaw = 1;
    AddOne(g_fdResume);
}

// Async-signal-safe: tcsetattr and write only. On the way out past the normal
// path, the cursor is shown again and the colours reset too.
void RestoreNow(bool bAbrupt) {
    if (!g_bRaw) return;
    g_bRaw = 0;
    tcsetattr(g_fdIn, TCSANOW, &g_saved);
    if (bAbrupt && g_fdOut >= 0 && isatty(g_fdOut)) {
        static const char kReset[] = "\x1b[0m\x1b[?25h\r\n";
        ssize_t n = write(g_fdOut, kReset, sizeof kReset - 1);
        (void)n;
    }
}

extern "C" void OnFatalSignal(int nSignal) {
    g_bWanted = 0;
    RestoreNow(true);
    // Then what the signal would have done.
    signal(nSignal, SIG_DFL);
    raise(nSignal);
}

extern "C" void OnStop(int);

void InstallStopHandler(struct sigaction* pPrevious) {
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, pPrevious);
}

// Ctrl-Z: the terminal as it was, then the stop the default action makes. The
// signal is blocked while this handler runs; raised as it is, it would only
// become pending, arrive again the moment the handler returns and find the
// handler put back: an endless loop of terminal resets. So it is raised with
// the default action and unblocked, and the process stops inside raise().
extern "C" void OnStop(int) {
    const int saved = errno;
    RestoreNow(true);
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    // Continued (OnContinue has run): ready for the next Ctrl-Z.
    InstallStopHandler(nullptr);
    // Or not stopped at all: under a terminal without job control (the
    // process group orphaned) the kernel discards the stop, and no SIGCONT
    // comes to put raw mode back.
    if (!g_bRaw) ResumeNow();
    errno = saved;
}

// fg or bg after a stop.
extern "C" void OnContinue(int) {
    const int saved = errno;
    ResumeNow();
    errno = saved;
}

extern "C" void OnResize(int) {
    const int saved = errno;
    AddOne(g_fdResize);
    errno = saved;
}

extern "C" void RestoreAtExit() {
    g_bWanted = 0;
    RestoreNow(true);
}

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
    InstallStopHandler(&g_previousTstp);
    struct sigaction cont {};
    cont.sa_handler = OnContinue;
    sigemptyset(&cont.sa_mask);
    cont.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &cont, &g_previousCont);
    struct sigaction winch {};
    winch.sa_handler = OnResize;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, &g_previousWinch);
    if (!g_bAtExit) {
        std::atexit(RestoreAtExit);
        g_bAtExit = true;
    }

    if (tcsetattr(fdIn, TCSANOW, &g_raw) != 0) return;
    g_bRaw = 1;
    g_bWanted = 1;
    m_bActive = true;
}

CRawTerminal::~CRawTerminal() {
    if (g_fdIn < 0) return;
    g_bWanted = 0;
    g_fdResume = -1;
    g_fdResize = -1;
    RestoreNow(false);
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        sigaction(kFatalSignals[i], &g_previous[i], nullptr);
    }
    sigaction(SIGTSTP, &g_previousTstp, nullptr);
    sigaction(SIGCONT, &g_previousCont, nullptr);
    sigaction(SIGWINCH, &g_previousWinch, nullptr);
    g_fdIn = -1;
}

void CRawTerminal::NotifyOnResume(int fdEvent) { g_fdResume = fdEvent; }
void CRawTerminal::NotifyOnResize(int fdEvent) { g_fdResize = fdEvent; }

}  // namespace sim
