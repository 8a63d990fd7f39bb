// A program under test, started with its three standard streams on pipes:
// the test writes its input, watches its output and signals it, every wait
// bounded.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

namespace tavik_test {

class CChildProcess {
public:
    CChildProcess() = default;
    // Kills and reaps a child still running.
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Sets name to value in the environment of the child started next (on top
    // of the test's own).
    void SetEnvironment(const std::string& name, const std::string& value);

    // For the child started next by Start: its stdout or stderr (fdStd) goes
    // to the file at path (/dev/full, say) instead of a pipe the test reads.
    void SendToFile(int fdStd, const std::string& path);
    // ... or into a pipe whose reader has gone before the child starts.
    void SendToClosedPipe(int fdStd);

    // Starts program with args (argv[0] is program itself); false if it could
    // not be started.
    bool Start(const std::string& program, const std::vector<std::string>& args = {});

    // How a child on a terminal is started: in a process group of its own, of
    // the test's session (not orphaned, so that a stop signal stops it); or in
    // a session of its own, as under a terminal without job control, where
    // the kernel discards a stop signal left to its default action.
    enum class JobControl { Yes, No };
    // The size of the terminal StartOnTerminal makes next; 0 x 0 (unknown) by
    // default, as a new pseudo-terminal has it.
    void SetTerminalSize(int nRows, int nColumns);
    // The same with all three standard streams on one new pseudo-terminal.
    // Out() then holds everything it wrote; Err() stays empty.
    bool StartOnTerminal(const std::string& program, const std::vector<std::string>& args = {},
                         JobControl jobControl = JobControl::Yes);
    // Gives the running child's terminal a new size and tells it (SIGWINCH).
    bool ResizeTerminal(int nRows, int nColumns);
    // The pseudo-terminal's modes now, as the child sees them, or as they were
    // before it started (false without a terminal).
    bool TerminalModes(struct termios& modes) const;
    bool InitialTerminalModes(struct termios& modes) const;

    // Closes the test's side of a terminal StartOnTerminal made, as a
    // terminal window closing does: the child's side then reads as hung up.
    // The child is not signalled; what it writes from now on is lost.
    void HangUpTerminal();

    bool WriteInput(const std::string& text);
    void CloseInput();
    bool Signal(int nSignal);
    // Sends the signals in turn, one after the other as fast as it can, until
    // the child has ended or nMs have passed; true when it ended (then
    // ExitCode() or TermSignal() say how). Its output is read meanwhile.
    bool SignalUntilExit(const std::vector<int>& signals, int nMs);

    // Reads the output as it comes until done(stdout, stderr) holds or nMs
    // pass; true when it held.
    bool WaitFor(const std::function<bool(const std::string&, const std::string&)>& done, int nMs);
    bool WaitForOutput(const std::string& text, int nMs);
    bool WaitForError(const std::string& text, int nMs);

    // Waits up to nMs for the child to end, reading what it still writes.
    // True when it ended; then ExitCode() or TermSignal() say how.
    bool WaitForExit(int nMs);
    // Waits up to nMs for the child to stop (SIGTSTP and the like), reading its
    // output meanwhile; true when it stopped.
    bool WaitForStop(int nMs);
    bool Running() const { return m_pid > 0; }
    bool Exited() const { return m_bExited; }
    int ExitCode() const { return m_nExitCode; }
    int TermSignal() const { return m_nSignal; }
    // Reaps the child if it has ended without waiting; true if it is still running.
    bool StillRunning();

    const std::string& Out() const { return m_out; }
    const std::string& Err() const { return m_err; }
    // The complete lines of the output so far.
    std::vector<std::string> OutLines() const;

private:
    enum class Group { Same, Own, OwnSession };
    bool Spawn(const std::string& program, const std::vector<std::string>& args, int fdIn,
               int fdOut, int fdErr, Group group);
    // The write end for the child's stream fdStd as SendTo... asked, or -1.
    int RedirectedStream(int fdStd) const;
    // Reads what is there, waiting up to nMs for something to arrive.
    void Pump(int nMs);
    void Reap(int nStatus);

    pid_t m_pid = -1;
    int m_fdIn = -1;
    int m_fdOut = -1;
    int m_fdErr = -1;
    int m_fdTerminal = -1;  // StartOnTerminal: the terminal's child side, for its modes
    struct termios m_initialModes {};
    std::vector<std::string> m_environment;  // "NAME=value" set for the child
    // SendTo...: for stdout and stderr, a path ("" : a pipe the test reads,
    // kClosedPipe: a pipe without reader).
    std::string m_redirect[2];
    int m_nRows = 0;
    int m_nColumns = 0;
    std::string m_out;
    std::string m_err;
    bool m_bExited = false;
    int m_nExitCode = -1;
    int m_nSignal = 0;
};

// Milliseconds on a monotonic clock.
long long NowMs();

}  // namespace tavik_test
