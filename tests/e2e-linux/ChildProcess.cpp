#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace tavik_test {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// What m_redirect holds for a pipe without reader: no path has a NUL in it.
const std::string kClosedPipe("\0closed", 7);

}  // namespace

CChildProcess::~CChildProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int nStatus = 0;
        waitpid(m_pid, &nStatus, 0);
        m_pid = -1;
    }
    CloseFd(m_fdIn);
    CloseFd(m_fdOut);
    CloseFd(m_fdErr);
    CloseFd(m_fdTerminal);
}

bool CChildProcess::Spawn(const std::string& program, const std::vector<std::string>& args,
                          int fdIn, int fdOut, int fdErr, Group group) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fdIn, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fdOut, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fdErr, STDERR_FILENO);

    // The child starts with the default signal dispositions, whatever the
    // test runner has set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (group == Group::Own) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    } else if (group == Group::OwnSession) {
        flags |= POSIX_SPAWN_SETSID;
    }
    posix_spawnattr_setflags(&attr, flags);

    std::vector<std::string> argStrings;
    argStrings.push_back(program);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings) argv.push_back(&s[0]);
    argv.push_back(nullptr);

    // The test's environment, with what was set for the child over it.
    std::vector<std::string> envStrings = m_environment;
    for (char** ppVar = environ; *ppVar != nullptr; ++ppVar) {
        const std::string var = *ppVar;
        const std::string name = var.substr(0, var.find('='));
        bool bOverridden = false;
        for (const std::string& set : m_environment) {
            bOverridden = bOverridden || set.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!bOverridden) envStrings.push_back(var);
    }
    std::vector<char*> envp;
    for (std::string& s : envStrings) envp.push_back(&s[0]);
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int nResult =
        posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (nResult != 0) return false;
    m_pid = pid;
    // A child that has stopped reading must not take the test down.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

void CChildProcess::SetEnvironment(const std::string& name, const std::string& value) {
    m_environment.push_back(name + "=" + value);
}

void CChildProcess::SendToFile(int fdStd, const std::string& path) {
    m_redirect[fdStd == STDERR_FILENO ? 1 : 0] = path;
}

void CChildProcess::SendToClosedPipe(int fdStd) {
    m_redirect[fdStd == STDERR_FILENO ? 1 : 0] = kClosedPipe;
}

int CChildProcess::RedirectedStream(int fdStd) const {
    const std::string& to = m_redirect[fdStd == STDERR_FILENO ? 1 : 0];
    if (to.empty()) return -1;
    if (to != kClosedPipe) return open(to.c_str(), O_WRONLY | O_CLOEXEC);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    close(fds[0]);
    return fds[1];
}

bool CChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
    int in[2], out[2] = {-1, -1}, err[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    // Each output a pipe the test reads, unless it was sent elsewhere.
    for (int fdStd : {STDOUT_FILENO, STDERR_FILENO}) {
        int* pipeFds = fdStd == STDOUT_FILENO ? out : err;
        const bool bRedirected = !m_redirect[fdStd == STDERR_FILENO ? 1 : 0].empty();
        if (bRedirected) {
            pipeFds[1] = RedirectedStream(fdStd);
        } else if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            pipeFds[1] = -1;
        }
        if (pipeFds[1] < 0) return false;
    }
    const bool bStarted = Spawn(program, args, in[0], out[1], err[1], Group::Same);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    m_fdIn = in[1];
    m_fdOut = out[0];
    m_fdErr = err[0];
    if (!bStarted) {
        CloseFd(m_fdIn);
        CloseFd(m_fdOut);
        CloseFd(m_fdErr);
        return false;
    }
    if (m_fdOut >= 0) fcntl(m_fdOut, F_SETFL, O_NONBLOCK);
    if (m_fdErr >= 0) fcntl(m_fdErr, F_SETFL, O_NONBLOCK);
    return true;
}

void CChildProcess::SetTerminalSize(int nRows, int nColumns) {
    m_nRows = nRows;
    m_nColumns = nColumns;
}

bool CChildProcess::ResizeTerminal(int nRows, int nColumns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(nRows);
    size.ws_col = static_cast<unsigned short>(nColumns);
    return m_fdTerminal >= 0 && ioctl(m_fdTerminal, TIOCSWINSZ, &size) == 0 && Signal(SIGWINCH);
}

bool CChildProcess::StartOnTerminal(const std::string& program,
                                    const std::vector<std::string>& args, JobControl jobControl) {
    const int fdMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fdMaster < 0) return false;
    const char* pszName = nullptr;
    if (grantpt(fdMaster) != 0 || unlockpt(fdMaster) != 0 ||
        (pszName = ptsname(fdMaster)) == nullptr) {
        close(fdMaster);
        return false;
    }
    const int fdSlave = open(pszName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fdSlave < 0) {
        close(fdMaster);
        return false;
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(m_nRows);
    size.ws_col = static_cast<unsigned short>(m_nColumns);
    const Group group = jobControl == JobControl::Yes ? Group::Own : Group::OwnSession;
    if (ioctl(fdSlave, TIOCSWINSZ, &size) != 0 || tcgetattr(fdSlave, &m_initialModes) != 0 ||
        !Spawn(program, args, fdSlave, fdSlave, fdSlave, group)) {
        close(fdSlave);
        close(fdMaster);
        return false;
    }
    m_fdTerminal = fdSlave;
    m_fdOut = fdMaster;
    m_fdIn = fcntl(fdMaster, F_DUPFD_CLOEXEC, 0);
    fcntl(m_fdOut, F_SETFL, O_NONBLOCK);
    return true;
}

bool CChildProcess::TerminalModes(struct termios& modes) const {
    return m_fdTerminal >= 0 && tcgetattr(m_fdTerminal, &modes) == 0;
}

bool CChildProcess::InitialTerminalModes(struct termios& modes) const {
    if (m_fdTerminal < 0) return false;
    modes = m_initialModes;
    return true;
}

bool CChildProcess::WriteInput(const std::string& text) {
    if (m_fdIn < 0) return false;
    size_t nDone = 0;
    while (nDone < text.size()) {
        ssize_t n = write(m_fdIn, text.data() + nDone, text.size() - nDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        nDone += static_cast<size_t>(n);
    }
    return true;
}

void CChildProcess::CloseInput() { CloseFd(m_fdIn); }

void CChildProcess::HangUpTerminal() {
    CloseFd(m_fdIn);
    CloseFd(m_fdOut);
}

bool CChildProcess::Signal(int nSignal) { return m_pid > 0 && kill(m_pid, nSignal) == 0; }

bool CChildProcess::SignalUntilExit(const std::vector<int>& signals, int nMs) {
    const long long deadline = NowMs() + nMs;
    for (size_t i = 0; StillRunning(); ++i) {
        if (NowMs() >= deadline) return false;
        kill(m_pid, signals[i % signals.size()]);
        // What it writes meanwhile, so that it never waits on a full pipe.
        if (i % 64 == 0) Pump(0);
    }
    return WaitForExit(0);
}

void CChildProcess::Pump(int nMs) {
    pollfd fds[2];
    int nFds = 0;
    if (m_fdOut >= 0) fds[nFds++] = {m_fdOut, POLLIN, 0};
    if (m_fdErr >= 0) fds[nFds++] = {m_fdErr, POLLIN, 0};
    if (nFds == 0) {
        if (nMs > 0) usleep(static_cast<useconds_t>(nMs) * 1000);
        return;
    }
    if (poll(fds, static_cast<nfds_t>(nFds), nMs) <= 0) return;
    for (int i = 0; i < nFds; ++i) {
        if (fds[i].revents == 0) continue;
        int& fd = fds[i].fd == m_fdOut ? m_fdOut : m_fdErr;
        std::string& text = fds[i].fd == m_fdOut ? m_out : m_err;
        char buffer[4096];
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || errno != EAGAIN) CloseFd(fd);  // the child closed its end
            break;
        }
    }
}

bool CChildProcess::WaitFor(const std::function<bool(const std::string&, const std::string&)>& done,
                            int nMs) {
    const long long deadline = NowMs() + nMs;
    for (;;) {
        if (done(m_out, m_err)) return true;
        const long long left = deadline - NowMs();
        if (left <= 0) return false;
        if (m_fdOut < 0 && m_fdErr < 0 && !StillRunning()) return done(m_out, m_err);
        Pump(static_cast<int>(left < 50 ? left : 50));
    }
}

bool CChildProcess::WaitForOutput(const std::string& text, int nMs) {
    return WaitFor([&](const std::string& out,
                       const std::string&) { return out.find(text) != std::string::npos; },
                   nMs);
}

bool CChildProcess::WaitForError(const std::string& text, int nMs) {
    return WaitFor([&](const std::string&,
                       const std::string& err) { return err.find(text) != std::string::npos; },
                   nMs);
}

void CChildProcess::Reap(int nStatus) {
    m_pid = -1;
    m_bExited = WIFEXITED(nStatus);
    m_nExitCode = m_bExited ? WEXITSTATUS(nStatus) : -1;
    m_nSignal = WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0;
}

bool CChildProcess::StillRunning() {
    if (m_pid <= 0) return false;
    int nStatus = 0;
    if (waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
        Reap(nStatus);
        return false;
    }
    return true;
}

bool CChildProcess::WaitForStop(int nMs) {
    const long long deadline = NowMs() + nMs;
    for (;;) {
        if (m_pid <= 0) return false;
        int nStatus = 0;
        const pid_t pid = waitpid(m_pid, &nStatus, WNOHANG | WUNTRACED);
        if (pid == m_pid && WIFSTOPPED(nStatus)) return true;
        if (pid == m_pid) {
            Reap(nStatus);
            return false;
        }
        const long long left = deadline - NowMs();
        if (left <= 0) return false;
        Pump(static_cast<int>(left < 20 ? left : 20));
    }
}

bool CChildProcess::WaitForExit(int nMs) {
    const long long deadline = NowMs() + nMs;
    while (StillRunning()) {
        const long long left = deadline - NowMs();
        if (left <= 0) return false;
        Pump(static_cast<int>(left < 20 ? left : 20));
    }
    // What it wrote last, unless something it started still holds the pipes.
    // A terminal's child side is held here too: what is there is all there is.
    const long long drainUntil = NowMs() + (m_fdTerminal >= 0 ? 100 : 2000);
    while ((m_fdOut >= 0 || m_fdErr >= 0) && NowMs() < drainUntil) Pump(100);
    return true;
}

std::vector<std::string> CChildProcess::OutLines() const {
    std::vector<std::string> lines;
    size_t nStart = 0;
    for (size_t nEnd; (nEnd = m_out.find('\n', nStart)) != std::string::npos; nStart = nEnd + 1) {
        lines.push_back(m_out.substr(nStart, nEnd - nStart));
    }
    return lines;
}

}  // namespace tavik_test
