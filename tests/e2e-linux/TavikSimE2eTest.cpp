// tavik-sim end to end, its output to a pipe and its keys from one, or on a
// terminal: the title page soon after start, a key stepping to this machine's
// CPU and memory figures, q and the exit signals each ending it with exit code
// 0 and the chip back in its normal mode, a stop and its continuation on a
// terminal; and both programs' command lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "tests/support/CaseName.h"

namespace {

using tavik_test::CChildProcess;
using tavik_test::NowMs;

const char kTitle[] = "= Quillomarve = \nPress any key ! \n";
const char kNormalAtExit[] = "chip: normal mode, device closed";

// The first refresh tick is a second after start; the panel's own start-up
// waits add a fifth of that.
constexpr int kTitleMs = 2500;
constexpr int kExitMs = 3000;

// One display state: the two lines the plain output prints for it.
struct DisplayState {
    std::string row0;
    std::string row1;
};

// The states printed so far, in order (the last line at exit is not one).
std::vector<DisplayState> States(const CChildProcess& child) {
    std::vector<std::string> lines = child.OutLines();
    std::vector<DisplayState> states;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (lines[i].rfind("chip: ", 0) == 0) break;
        states.push_back({lines[i], lines[i + 1]});
    }
    return states;
}

long long MachineMemoryMB() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long long nKB = 0;
    while (meminfo >> key) {
        if (key == "MemTotal:") {
            meminfo >> nKB;
            break;
        }
    }
    return nKB / 1024;
}

// The memory row's figure in MB, as the page writes it: "MEM:%3dM",
// "MEM:%d.%dG" or "MEM:%3dG"; -1 when the row is not a memory row.
long long MemoryUsedMB(const std::string& row) {
    std::smatch m;
    if (std::regex_search(row, m, std::regex("^MEM: *([0-9]+)M"))) return std::stoll(m[1]);
    if (std::regex_search(row, m, std::regex("^MEM:([0-9]+)\\.([0-9])G"))) {
        return (std::stoll(m[1]) * 10 + std::stoll(m[2])) * 1024 / 10;
    }
    if (std::regex_search(row, m, std::regex("^MEM: *([0-9]+)G"))) return std::stoll(m[1]) * 1024;
    return -1;
}

std::string Shown(const CChildProcess& child) {
    return "--- stdout:\n" + child.Out() + "--- stderr:\n" + child.Err();
}

class TavikSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_nStart = NowMs();
        ASSERT_TRUE(m_sim.Start(TAVIK_SIM_PATH)) << TAVIK_SIM_PATH;
    }

    void ExpectTitle() {
        ASSERT_TRUE(m_sim.WaitForOutput(kTitle, kTitleMs))
            << "no title page within " << kTitleMs << " ms\n"
            << Shown(m_sim);
    }

    // Ends the program and checks that it left as it should.
    void ExpectCleanExit() {
        ASSERT_TRUE(m_sim.WaitForExit(kExitMs)) << "still running\n" << Shown(m_sim);
        EXPECT_TRUE(m_sim.Exited()) << "signal " << m_sim.TermSignal() << "\n" << Shown(m_sim);
        EXPECT_EQ(m_sim.ExitCode(), 0) << Shown(m_sim);
        std::vector<std::string> lines = m_sim.OutLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), kNormalAtExit) << Shown(m_sim);
        EXPECT_EQ(m_sim.Err(), "") << "nothing to complain about";
    }

    long long m_nStart = 0;
    CChildProcess m_sim;
};

TEST_F(TavikSimTest, ShowsTheTitlePageWithinAboutTwoSeconds) {
    ExpectTitle();
    EXPECT_LT(NowMs() - m_nStart, kTitleMs);
    // The first states: the panel cleared at start-up, then the title.
    std::vector<DisplayState> states = States(m_sim);
    ASSERT_GE(states.size(), 1u);
    EXPECT_EQ(states.back().row0, "= Quillomarve = ");
    for (const DisplayState& s : states) {
        EXPECT_EQ(s.row0.size(), 16u) << s.row0;
        EXPECT_EQ(s.row1.size(), 16u) << s.row1;
    }
    m_sim.Signal(SIGTERM);
    ExpectCleanExit();
}

TEST_F(TavikSimTest, AKeyStepsToThisMachinesCpuAndMemory) {
    ExpectTitle();
    const long long nTotalMB = MachineMemoryMB();
    ASSERT_GT(nTotalMB, 0);
    ASSERT_TRUE(m_sim.WriteInput("1"));

    // The page is drawn at once on the key, then once a second; take the
    // second drawing, whose CPU figure spans a whole second of counting.
    const std::regex cpuRow("^CPU: *([0-9]+)% (\\{[0-5]\\}){7}$");
    auto cpuStates = [&] {
        int n = 0;
        for (const DisplayState& s : States(m_sim)) n += std::regex_match(s.row0, cpuRow) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(m_sim.WaitFor(
        [&](const std::string&, const std::string&) { return cpuStates() >= 2; }, 3000))
        << Shown(m_sim);

    for (const DisplayState& s : States(m_sim)) {
        std::smatch m;
        if (!std::regex_match(s.row0, m, cpuRow)) continue;
        const int nCpu = std::stoi(m[1]);
        EXPECT_GE(nCpu, 0) << s.row0;
        EXPECT_LE(nCpu, 100) << s.row0;
        const long long nUsedMB = MemoryUsedMB(s.row1);
        EXPECT_GE(nUsedMB, 1) << s.row1;
        EXPECT_LE(nUsedMB, nTotalMB) << s.row1 << " of " << nTotalMB << " MB";
        EXPECT_TRUE(std::regex_search(s.row1, std::regex("(\\{[0-5]\\}){7}$"))) << s.row1;
    }
    m_sim.Signal(SIGTERM);
    ExpectCleanExit();
}

// --config FILE: the pages it lists, in its order, from the first; what is
// wrong in it said on stderr, once, with its line, and the rest used.
TEST(TavikSimSettingsTest, TheFileNamedChoosesThePagesAndItsFaultsAreSaid) {
    const std::string path = ::testing::TempDir() + "tavik-sim-settings.conf";
    {
        std::ofstream file(path);
        file << "[pages]\n1 = clock\n2 = no-such-page\n3 = title\n";
    }
    CChildProcess sim;
    ASSERT_TRUE(sim.Start(TAVIK_SIM_PATH, {"--config", path}));
    const std::regex clockRow("^    [0-2][0-9]:[0-5][0-9]:[0-6][0-9]    $");
    auto shows = [&](auto matches) {
        return [&sim, matches](const std::string&, const std::string&) {
            for (const DisplayState& s : States(sim))
                if (matches(s)) return true;
            return false;
        };
    };
    ASSERT_TRUE(sim.WaitFor(
        shows([&](const DisplayState& s) {
            return std::regex_match(s.row0, clockRow) &&
                   std::regex_match(s.row1,
                                    std::regex("^ [A-Z][a-z]{2} [0-9]{4}-[0-9]{2}-[0-9]{2} $"));
        }),
        kTitleMs))
        << Shown(sim);
    ASSERT_TRUE(sim.WriteInput("1"));
    ASSERT_TRUE(sim.WaitFor(
        shows([](const DisplayState& s) { return s.row0 == "= Quillomarve = "; }), 2000))
        << Shown(sim);
    ASSERT_TRUE(sim.WriteInput("q"));
    ASSERT_TRUE(sim.WaitForExit(kExitMs)) << Shown(sim);
    EXPECT_EQ(sim.ExitCode(), 0) << Shown(sim);
    EXPECT_EQ(sim.Err(), "tavik-sim: " + path +
                             ":3: [pages] 2 = no-such-page: no such page (there are title, "
                             "cpu-mem, disk, network, temperature, uptime, clock, load, "
                             "cpu-history, cpus, "
                             "filesystem, battery, processes, big-clock, gpu); left out\n")
        << Shown(sim);
}

// A settings file of the test's, written anew as the test goes.
class CSettingsFile {
public:
    explicit CSettingsFile(const std::string& name) : m_path(::testing::TempDir() + name) {}
    ~CSettingsFile() { std::remove(m_path.c_str()); }
    void Write(const std::string& text) const {
        // Put in place whole, as an editor saves.
        const std::string temporary = m_path + ".new";
        std::ofstream(temporary) << text;
        std::rename(temporary.c_str(), m_path.c_str());
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The last display state printed.
DisplayState LastState(const CChildProcess& child) {
    const std::vector<DisplayState> states = States(child);
    return states.empty() ? DisplayState() : states.back();
}

// SIGHUP: the file read again. A good one's pages at once (the page shown is
// no longer among them: the first); one with a fault changes nothing and
// says why on stderr, each time it is asked.
TEST(TavikSimSettingsTest, SighupReadsTheFileAgain) {
    CSettingsFile file("tavik-sim-reload.conf");
    file.Write("[pages]\n1 = title\n2 = disk\n");
    CChildProcess sim;
    ASSERT_TRUE(sim.Start(TAVIK_SIM_PATH, {"--config", file.Path()}));
    ASSERT_TRUE(sim.WaitForOutput(kTitle, kTitleMs)) << Shown(sim);

    file.Write("[pages]\n1 = load\n2 = disk\n");
    ASSERT_TRUE(sim.Signal(SIGHUP));
    ASSERT_TRUE(
        sim.WaitFor([&](const std::string&,
                        const std::string&) { return LastState(sim).row0 == "    1m   5m  15m"; },
                    1500))
        << "the new pages, at once\n"
        << Shown(sim);
    EXPECT_EQ(sim.Err(), "");

    file.Write("[pages]\n1 = clock\n2 = bogus\n");
    const std::string told = "tavik-sim: " + file.Path() +
                             ":3: [pages] 2 = bogus: no such page (there are title, cpu-mem, "
                             "disk, network, temperature, uptime, clock, load, cpu-history, cpus, "
                             "filesystem, battery, processes, big-clock, gpu); left "
                             "out\ntavik-sim: " +
                             file.Path() +
                             ": read again, and not used for what is said above; the settings in "
                             "force stay\n";
    ASSERT_TRUE(sim.Signal(SIGHUP));
    ASSERT_TRUE(sim.WaitForError(told, 1500)) << Shown(sim);
    ASSERT_TRUE(sim.Signal(SIGHUP));
    ASSERT_TRUE(sim.WaitForError(told + told, 1500)) << Shown(sim);
    // Still the pages in force: the key steps from the load average to the disk.
    ASSERT_TRUE(sim.WriteInput("1"));
    ASSERT_TRUE(sim.WaitFor(
        [&](const std::string&, const std::string&) {
            return LastState(sim).row0.rfind("DISK RW:", 0) == 0;
        },
        1500))
        << Shown(sim);
    for (const DisplayState& s : States(sim))
        EXPECT_FALSE(std::regex_match(s.row0, std::regex("^    [0-9]{2}:.*"))) << "no clock";

    ASSERT_TRUE(sim.WriteInput("q"));
    ASSERT_TRUE(sim.WaitForExit(kExitMs)) << Shown(sim);
    EXPECT_EQ(sim.ExitCode(), 0) << Shown(sim);
    ASSERT_FALSE(sim.OutLines().empty());
    EXPECT_EQ(sim.OutLines().back(), kNormalAtExit) << Shown(sim);
}

// On a terminal that is still there SIGHUP is the same request; once the
// terminal has gone (its window closed), SIGHUP ends the program as it
// always has, the clean way.
TEST(TavikSimSettingsTest, SighupEndsItOnlyOnceItsTerminalHasGone) {
    CSettingsFile file("tavik-sim-hangup.conf");
    file.Write("");
    CChildProcess sim;
    ASSERT_TRUE(sim.StartOnTerminal(TAVIK_SIM_PATH, {"--config", file.Path()}));
    ASSERT_TRUE(sim.WaitForOutput("= Quillomarve = ", kTitleMs)) << Shown(sim);
    ASSERT_TRUE(sim.Signal(SIGHUP));
    EXPECT_FALSE(sim.WaitForExit(1000)) << "ended by SIGHUP on a live terminal\n" << Shown(sim);

    sim.HangUpTerminal();
    ASSERT_TRUE(sim.Signal(SIGHUP));
    ASSERT_TRUE(sim.WaitForExit(kExitMs)) << "still running";
    EXPECT_TRUE(sim.Exited()) << "ended by signal " << sim.TermSignal();
    EXPECT_EQ(sim.ExitCode(), 0);
}

// A settings file named that cannot be read (missing, a FIFO, a folder, too
// large) ends either program at once, with why and exit status 2; neither
// waits on the FIFO.
TEST(TavikSimSettingsTest, AFileNamedThatCannotBeReadEndsTheProgram) {
    CSettingsFile fifo("tavik-settings.fifo");
    std::remove(fifo.Path().c_str());
    ASSERT_EQ(mkfifo(fifo.Path().c_str(), 0600), 0);
    CSettingsFile big("tavik-settings-big.conf");
    big.Write(std::string(70000, ';'));
    const std::string missing = ::testing::TempDir() + "no-such-folder/tavik.conf";
    const struct {
        std::string path;
        std::string why;
    } files[] = {
        {missing, "No such file or directory"},
        {fifo.Path(), "a FIFO, not a regular file"},
        {"/tmp", "a directory, not a regular file"},
        {big.Path(), "larger than 64 KiB"},
    };
    for (const char* pszProgram : {TAVIK_SIM_PATH, TAVIK_PATH}) {
        const std::string name =
            std::string(pszProgram).substr(std::string(pszProgram).rfind('/') + 1);
        for (const auto& f : files) {
            SCOPED_TRACE(name + " --config " + f.path);
            CChildProcess child;
            ASSERT_TRUE(child.Start(pszProgram, {"--config", f.path}));
            ASSERT_TRUE(child.WaitForExit(kExitMs)) << Shown(child);
            EXPECT_TRUE(child.Exited());
            EXPECT_EQ(child.ExitCode(), 2) << Shown(child);
            EXPECT_EQ(child.Out(), "");
            EXPECT_EQ(child.Err(), name + ": " + f.path + ": cannot be read (" + f.why + ")\n");
        }
    }
}

TEST_F(TavikSimTest, SigtermEndsItWithExitCodeZeroAndTheChipInNormalMode) {
    ExpectTitle();
    ASSERT_TRUE(m_sim.Signal(SIGTERM));
    ExpectCleanExit();
    // The last state printed is still the page: ending does not clear it.
    std::vector<DisplayState> states = States(m_sim);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().row0, "= Quillomarve = ");
}

TEST_F(TavikSimTest, SigintEndsItTheSameWay) {
    ExpectTitle();
    ASSERT_TRUE(m_sim.Signal(SIGINT));
    ExpectCleanExit();
}

TEST_F(TavikSimTest, QEndsItTheSameWay) {
    ExpectTitle();
    ASSERT_TRUE(m_sim.WriteInput("q"));
    ExpectCleanExit();
}

// 'u' pulls the cable and puts it back a second later: the panel goes dark,
// and the program finds it again and shows its page, without a word.
TEST_F(TavikSimTest, UPullsTheCableAndThePanelComesBack) {
    ExpectTitle();
    const size_t nBefore = States(m_sim).size();
    ASSERT_TRUE(m_sim.WriteInput("u"));
    auto darkThenTitle = [&] {
        const std::vector<DisplayState> states = States(m_sim);
        bool bDark = false;
        for (size_t i = nBefore; i < states.size(); ++i) {
            if (states[i].row0 == std::string(16, ' ')) bDark = true;
            if (bDark && states[i].row0 == "= Quillomarve = ") return true;
        }
        return false;
    };
    // A second out, then the open and the page: well within three.
    ASSERT_TRUE(m_sim.WaitFor(
        [&](const std::string&, const std::string&) { return darkThenTitle(); }, 3000))
        << Shown(m_sim);
    ASSERT_TRUE(m_sim.WriteInput("q"));
    ExpectCleanExit();
}

TEST_F(TavikSimTest, TheEndOfTheInputDoesNotEndIt) {
    m_sim.CloseInput();
    ExpectTitle();
    EXPECT_TRUE(m_sim.StillRunning());
    ASSERT_TRUE(m_sim.Signal(SIGTERM));
    ExpectCleanExit();
}

// ------------------------------------------------------------ signals

// What the plain output says of the chip at the end, on a pipe or a terminal
// (where the line ends in "\r\n").
bool EndsWithChipInNormalMode(const CChildProcess& child) {
    const std::string& out = child.Out();
    const size_t nAt = out.rfind(kNormalAtExit);
    return nAt != std::string::npos &&
           out.find_first_not_of("\r\n", nAt + sizeof kNormalAtExit - 1) == std::string::npos;
}

// The chip's line at the end is for scripts, which read the plain lines: a
// terminal that shows the picture is left with the picture alone.
void ExpectChipLineOnlyWhenPlain(const CChildProcess& child, bool bPlain) {
    if (bPlain)
        EXPECT_TRUE(EndsWithChipInNormalMode(child)) << Shown(child);
    else
        EXPECT_EQ(child.Out().find("chip: "), std::string::npos) << Shown(child);
}

// The modes a person would notice, field by field.
std::string ModesDiffer(const termios& a, const termios& b) {
    std::string diff;
    if (a.c_iflag != b.c_iflag) diff += " c_iflag";
    if (a.c_oflag != b.c_oflag) diff += " c_oflag";
    if (a.c_cflag != b.c_cflag) diff += " c_cflag";
    if (a.c_lflag != b.c_lflag) diff += " c_lflag";
    for (size_t i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] != b.c_cc[i]) diff += " c_cc[" + std::to_string(i) + "]";
    }
    return diff;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The picture's top left corner: drawn once for each whole picture.
const char kTopLeft[] = "\u250C";
// What puts the cursor back: the terminal handed back after a stop, and at the end.
const char kCursorShown[] = "\x1b[?25h";

struct SignalCase {
    const char* name;
    int nSignal;
    bool bTerminal;  // on a pseudo-terminal, else on pipes
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class TavikSimSignalTest : public ::testing::TestWithParam<SignalCase> {};

// Ctrl-C, kill, Ctrl-\: each ends it the clean way, the chip back in its
// normal mode and a terminal as it was. (SIGHUP reads the settings again, and
// ends it only once its terminal has gone: below.)
TEST_P(TavikSimSignalTest, EndsItCleanly) {
    const SignalCase& c = GetParam();
    CChildProcess sim;
    ASSERT_TRUE(c.bTerminal ? sim.StartOnTerminal(TAVIK_SIM_PATH) : sim.Start(TAVIK_SIM_PATH));
    ASSERT_TRUE(sim.WaitForOutput("= Quillomarve = ", kTitleMs)) << Shown(sim);
    ASSERT_TRUE(sim.Signal(c.nSignal));
    ASSERT_TRUE(sim.WaitForExit(kExitMs)) << "still running\n" << Shown(sim);
    EXPECT_TRUE(sim.Exited()) << "ended by signal " << sim.TermSignal() << "\n" << Shown(sim);
    EXPECT_EQ(sim.ExitCode(), 0) << Shown(sim);
    ExpectChipLineOnlyWhenPlain(sim, !c.bTerminal);
    EXPECT_EQ(sim.Err(), "");
    if (c.bTerminal) {
        termios before{}, after{};
        ASSERT_TRUE(sim.InitialTerminalModes(before));
        ASSERT_TRUE(sim.TerminalModes(after));
        EXPECT_EQ(ModesDiffer(before, after), "");
        EXPECT_EQ(Count(sim.Out(), kCursorShown), 1u) << "the cursor is shown again at the end";
    }
}

INSTANTIATE_TEST_SUITE_P(ExitSignals, TavikSimSignalTest,
                         ::testing::Values(SignalCase{"IntOnPipes", SIGINT, false},
                                           SignalCase{"TermOnPipes", SIGTERM, false},
                                           SignalCase{"QuitOnPipes", SIGQUIT, false},
                                           SignalCase{"IntOnTerminal", SIGINT, true},
                                           SignalCase{"TermOnTerminal", SIGTERM, true},
                                           SignalCase{"QuitOnTerminal", SIGQUIT, true}),
                         tavik_test::CaseName<SignalCase>);

// The exit signals as fast as they can be sent, from the title on until the
// program has gone: one that comes as the loop ends, or after it, must not end
// it by the signal instead, nor leave a terminal raw.
TEST_P(TavikSimSignalTest, ASignalAsTheLoopEndsDoesNotKillIt) {
    const SignalCase& c = GetParam();
    constexpr int kTries = 3;
    for (int nTry = 0; nTry < kTries; ++nTry) {
        SCOPED_TRACE("try " + std::to_string(nTry));
        CChildProcess sim;
        ASSERT_TRUE(c.bTerminal ? sim.StartOnTerminal(TAVIK_SIM_PATH) : sim.Start(TAVIK_SIM_PATH));
        ASSERT_TRUE(sim.WaitForOutput("= Quillomarve = ", kTitleMs)) << Shown(sim);
        ASSERT_TRUE(sim.SignalUntilExit({c.nSignal, SIGINT, SIGTERM, SIGHUP, SIGQUIT}, kExitMs))
            << "still running\n"
            << Shown(sim);
        ASSERT_TRUE(sim.Exited()) << "ended by signal " << sim.TermSignal() << "\n" << Shown(sim);
        EXPECT_EQ(sim.ExitCode(), 0) << Shown(sim);
        ExpectChipLineOnlyWhenPlain(sim, !c.bTerminal);
        if (c.bTerminal) {
            termios before{}, after{};
            ASSERT_TRUE(sim.InitialTerminalModes(before));
            ASSERT_TRUE(sim.TerminalModes(after));
            EXPECT_EQ(ModesDiffer(before, after), "");
        }
    }
}

// Ctrl-Z on a terminal: the terminal handed back as it was, and the program
// stopped (it used to spin and flood the terminal with resets instead); fg:
// raw mode back and the picture drawn anew; q: the end, the terminal as before.
TEST(TavikSimOnTerminalTest, StopThenContinueThenQuit) {
    CChildProcess sim;
    ASSERT_TRUE(sim.StartOnTerminal(TAVIK_SIM_PATH));
    termios before{}, now{};
    ASSERT_TRUE(sim.InitialTerminalModes(before));
    ASSERT_TRUE(sim.WaitForOutput("= Quillomarve = ", kTitleMs)) << Shown(sim);
    ASSERT_TRUE(sim.TerminalModes(now));
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u) << "raw while it runs";
    EXPECT_EQ(Count(sim.Out(), kTopLeft), 1u);

    ASSERT_TRUE(sim.Signal(SIGTSTP));
    ASSERT_TRUE(sim.WaitForStop(2000)) << "did not stop\n" << Shown(sim);
    ASSERT_TRUE(sim.TerminalModes(now));
    EXPECT_EQ(ModesDiffer(before, now), "") << "the terminal as it was while stopped";
    // Stopped, it writes nothing more.
    sim.WaitFor([](const std::string&, const std::string&) { return false; }, 300);
    EXPECT_EQ(Count(sim.Out(), kCursorShown), 1u) << "one reset, no flood";
    const size_t nAtStop = sim.Out().size();
    EXPECT_TRUE(sim.StillRunning());

    ASSERT_TRUE(sim.Signal(SIGCONT));
    // Drawn anew at once, though the title page itself does not change.
    ASSERT_TRUE(sim.WaitFor(
        [&](const std::string& out, const std::string&) { return Count(out, kTopLeft) >= 2; },
        2000))
        << Shown(sim);
    ASSERT_TRUE(sim.TerminalModes(now));
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u) << "raw again";
    EXPECT_GT(sim.Out().size(), nAtStop);

    ASSERT_TRUE(sim.WriteInput("q"));
    ASSERT_TRUE(sim.WaitForExit(kExitMs)) << Shown(sim);
    EXPECT_TRUE(sim.Exited()) << "signal " << sim.TermSignal();
    EXPECT_EQ(sim.ExitCode(), 0);
    ExpectChipLineOnlyWhenPlain(sim, false);
    ASSERT_TRUE(sim.TerminalModes(now));
    EXPECT_EQ(ModesDiffer(before, now), "") << "the terminal as it was before it started";
    EXPECT_EQ(Count(sim.Out(), kCursorShown), 2u) << "at the stop and at the end, no more";
    EXPECT_EQ(Count(sim.Out(), kTopLeft), 2u);
}

// Ends a program on a terminal with q, one key, no newline, and checks that
// it left the terminal as it was, and said what it left the chip in when its
// output is the plain lines.
void QuitOnTerminal(CChildProcess& sim, bool bPlain) {
    ASSERT_TRUE(sim.WriteInput("q"));
    ASSERT_TRUE(sim.WaitForExit(kExitMs)) << "q did not end it\n" << Shown(sim);
    EXPECT_TRUE(sim.Exited()) << "signal " << sim.TermSignal();
    EXPECT_EQ(sim.ExitCode(), 0);
    ExpectChipLineOnlyWhenPlain(sim, bPlain);
    termios before{}, now{};
    ASSERT_TRUE(sim.InitialTerminalModes(before));
    ASSERT_TRUE(sim.TerminalModes(now));
    EXPECT_EQ(ModesDiffer(before, now), "") << "the terminal as it was before it started";
}

// Under a terminal without job control (the program in a session of its own,
// its process group orphaned) the kernel discards the stop of Ctrl-Z: the
// program goes on raw, draws its picture anew, and a lone q still quits.
TEST(TavikSimOnTerminalTest, AStopTheKernelDiscardsLeavesItAsItWas) {
    CChildProcess sim;
    ASSERT_TRUE(sim.StartOnTerminal(TAVIK_SIM_PATH, {}, CChildProcess::JobControl::No));
    ASSERT_TRUE(sim.WaitForOutput("= Quillomarve = ", kTitleMs)) << Shown(sim);
    ASSERT_TRUE(sim.Signal(SIGTSTP));
    EXPECT_FALSE(sim.WaitForStop(500)) << "stopped, though nothing could continue it";
    ASSERT_TRUE(sim.StillRunning());
    ASSERT_TRUE(sim.WaitFor(
        [&](const std::string& out, const std::string&) { return Count(out, kTopLeft) >= 2; },
        2000))
        << "not drawn again\n"
        << Shown(sim);
    termios now{};
    ASSERT_TRUE(sim.TerminalModes(now));
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u) << "raw again";
    QuitOnTerminal(sim, false);
}

// TERM=dumb: a terminal that takes no escapes gets the plain lines, as a pipe
// does, and not one escape; keys still work one at a time.
TEST(TavikSimOnTerminalTest, ADumbTerminalGetsPlainLines) {
    CChildProcess sim;
    sim.SetEnvironment("TERM", "dumb");
    ASSERT_TRUE(sim.StartOnTerminal(TAVIK_SIM_PATH));
    ASSERT_TRUE(sim.WaitForOutput("= Quillomarve = \r\nPress any key ! \r\n", kTitleMs))
        << Shown(sim);
    QuitOnTerminal(sim, true);
    EXPECT_EQ(sim.Out().find('\x1b'), std::string::npos) << Shown(sim);
}

// A terminal too small for the picture (whose in-place redraws would land on
// the wrong lines): told so once, nothing drawn; grown, the picture comes.
TEST(TavikSimOnTerminalTest, ATerminalTooSmallIsToldSoUntilItGrows) {
    const char kTooSmall[] = "this terminal is too small for the panel's picture";
    CChildProcess sim;
    sim.SetTerminalSize(4, 40);
    ASSERT_TRUE(sim.StartOnTerminal(TAVIK_SIM_PATH));
    ASSERT_TRUE(sim.WaitForOutput(kTooSmall, kTitleMs)) << Shown(sim);
    // Past the title page's first drawing.
    sim.WaitFor([](const std::string&, const std::string&) { return false; }, kTitleMs);
    EXPECT_EQ(Count(sim.Out(), kTooSmall), 1u) << Shown(sim);
    EXPECT_EQ(Count(sim.Out(), kTopLeft), 0u) << Shown(sim);

    ASSERT_TRUE(sim.ResizeTerminal(24, 80));
    ASSERT_TRUE(sim.WaitFor(
        [&](const std::string& out, const std::string&) {
            return Count(out, kTopLeft) == 1 && out.find("= Quillomarve = ") != std::string::npos;
        },
        2000))
        << Shown(sim);
    QuitOnTerminal(sim, false);
}

// ------------------------------------------------------------ the command line

struct CommandLineCase {
    const char* program;
    std::vector<std::string> args;
    int nExitCode;
    const char* outStart;  // what stdout begins with ("" : nothing at all)
    const char* errHas;    // what stderr contains ("" : nothing at all)
};

TEST(CommandLineTest, TaviksHelpShowsHowToChooseThePanel) {
    CChildProcess tavik;
    ASSERT_TRUE(tavik.Start(TAVIK_PATH, {"--help"}));
    ASSERT_TRUE(tavik.WaitForExit(kExitMs));
    for (const char* pszPart :
         {"--device=DEVICE", "--config=FILE", "/etc/tavik.conf", "--list", "--list-sensors",
          "TAVIK_DEVICE", "d:BUS/DEVICE", "p:PORT", "i:VENDOR:PRODUCT", "s:VENDOR:PRODUCT:SERIAL",
          "60-tavik.rules", "tavik group", "TAVIK_WAIT_FOR_DEVICE", "SIGHUP", "in use",
          "--panel=SIZE[,PRESET]", "lcdproc"}) {
        EXPECT_NE(tavik.Out().find(pszPart), std::string::npos) << pszPart;
    }
    for (const std::string& line : tavik.OutLines()) EXPECT_LE(line.size(), 79u) << line;
}

TEST(CommandLineTest, HelpVersionAndWhatTheProgramsDoNotTake) {
    const CommandLineCase cases[] = {
        {TAVIK_SIM_PATH, {"--help"}, 0, "Usage: tavik-sim [OPTION]...\n", ""},
        {TAVIK_SIM_PATH, {"-h"}, 0, "Usage: tavik-sim [OPTION]...\n", ""},
        {TAVIK_SIM_PATH, {"--version"}, 0, "tavik-sim " TAVIK_VERSION "\n", ""},
        {TAVIK_SIM_PATH, {"--bogus"}, 2, "", "tavik-sim: unrecognized option '--bogus'"},
        {TAVIK_SIM_PATH, {"file"}, 2, "", "tavik-sim: unexpected argument 'file'"},
        {TAVIK_SIM_PATH, {"--", "--help"}, 2, "", "unexpected argument '--help'"},
        // tavik-sim drives its own emulated panel: no chip to choose.
        {TAVIK_SIM_PATH, {"--device", "A50285BI"}, 2, "", "unrecognized option '--device'"},
        {TAVIK_SIM_PATH, {"--list"}, 2, "", "tavik-sim: unrecognized option '--list'"},
        {TAVIK_SIM_PATH,
         {"--server", "lcd.example:13666"},
         2,
         "",
         "tavik-sim: --server: 'lcd.example' is no numeric IPv4 address (nor localhost)"},
        {TAVIK_PATH, {"--server=127.0.0.1:99999"}, 2, "", "tavik: --server: '99999' is no port"},
        {TAVIK_PATH, {"--server", "--server"}, 2, "", "tavik: --server given twice"},
        {TAVIK_PATH, {"--help"}, 0, "Usage: tavik [OPTION]...\n", ""},
        {TAVIK_PATH, {"--device", "x", "--help"}, 0, "Usage: tavik [OPTION]...\n", ""},
        {TAVIK_PATH, {"--list", "--help"}, 0, "Usage: tavik [OPTION]...\n", ""},
        {TAVIK_PATH, {"--version"}, 0, "tavik " TAVIK_VERSION "\n", ""},
        {TAVIK_PATH, {"-x"}, 2, "", "tavik: unrecognized option '-x'"},
        {TAVIK_PATH, {"--device"}, 2, "", "tavik: option '--device' needs a DEVICE"},
        {TAVIK_PATH, {"--device", "a", "--device", "b"}, 2, "", "tavik: --device given twice"},
        {TAVIK_PATH, {"-d"}, 2, "", "tavik: option '-d' needs a DEVICE"},
        {TAVIK_PATH, {"--dev"}, 2, "", "tavik: option '--device' needs a DEVICE"},
        {TAVIK_PATH, {"-lhx"}, 0, "Usage: tavik [OPTION]...\n", ""},
        {TAVIK_PATH, {"-lx"}, 2, "", "tavik: unrecognized option '-x'"},
        {TAVIK_PATH, {"--help=all"}, 2, "", "tavik: option '--help' takes no value"},
        {TAVIK_PATH, {"--he"}, 0, "Usage: tavik [OPTION]...\n", ""},
        {TAVIK_PATH, {"-V"}, 0, "tavik " TAVIK_VERSION "\n", ""},
        {TAVIK_PATH, {"--a\nb"}, 2, "", "tavik: unrecognized option '--a\\nb'\n"},
        {TAVIK_SIM_PATH, {"--vers"}, 0, "tavik-sim " TAVIK_VERSION "\n", ""},
        {TAVIK_SIM_PATH, {"-d", "x"}, 2, "", "tavik-sim: unrecognized option '-d'"},
        {TAVIK_PATH, {"--device", "p:1-"}, 2, "", "'p:1-': p: takes a USB port path"},
        {TAVIK_PATH, {"--list", "extra"}, 2, "", "tavik: unexpected argument 'extra'"},
        {TAVIK_PATH, {"--config"}, 2, "", "tavik: option '--config' needs a FILE"},
        {TAVIK_SIM_PATH, {"-c"}, 2, "", "tavik-sim: option '-c' needs a FILE"},
        {TAVIK_SIM_PATH, {"--config", "a", "--con=b"}, 2, "", "tavik-sim: --config given twice"},
        {TAVIK_PATH, {"-c", "a", "--config", "b"}, 2, "", "tavik: --config given twice"},
        {TAVIK_SIM_PATH, {"--panel"}, 2, "", "tavik-sim: option '--panel' needs a SIZE"},
        {TAVIK_PATH, {"-p"}, 2, "", "tavik: option '-p' needs a SIZE"},
        {TAVIK_PATH, {"-p", "20x4", "--panel", "16x2"}, 2, "", "tavik: --panel given twice"},
        {TAVIK_SIM_PATH,
         {"--panel", "17x5"},
         2,
         "",
         "tavik-sim: --panel 17x5: '17x5' is no panel size (COLSxROWS"},
        {TAVIK_PATH,
         {"--panel=20x4,lcd"},
         2,
         "",
         "tavik: --panel 20x4,lcd: \"lcd\" is no preset (tavik, lcdproc, ft245r)"},
        {TAVIK_SIM_PATH,
         {"--panel", "40x4,lcdproc"},
         2,
         "",
         "tavik-sim: --panel 40x4,lcdproc: 40x4 has two controllers: the wiring needs e2"},
    };
    for (const CommandLineCase& c : cases) {
        std::string line = c.program;
        for (const std::string& a : c.args) line += " " + a;
        CChildProcess child;
        ASSERT_TRUE(child.Start(c.program, c.args)) << line;
        ASSERT_TRUE(child.WaitForExit(kExitMs)) << line << " did not end\n" << Shown(child);
        EXPECT_TRUE(child.Exited()) << line;
        EXPECT_EQ(child.ExitCode(), c.nExitCode) << line << "\n" << Shown(child);
        if (*c.outStart == '\0') {
            EXPECT_EQ(child.Out(), "") << line;
        } else {
            EXPECT_EQ(child.Out().rfind(c.outStart, 0), 0u) << line << "\n" << Shown(child);
        }
        if (*c.errHas == '\0') {
            EXPECT_EQ(child.Err(), "") << line;
        } else {
            EXPECT_NE(child.Err().find(c.errHas), std::string::npos) << line << "\n"
                                                                     << Shown(child);
            EXPECT_NE(child.Err().find("--help"), std::string::npos) << "says where to look";
        }
    }
}

// --version as GNU programs give it: the program and its version, the
// copyright, the licence and the lack of a warranty, whole.
TEST(CommandLineTest, VersionGivesTheCopyrightAndLicence) {
    const std::string licence =
        "License MIT: <https://opensource.org/licenses/MIT>.\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n";
    const std::string notice = std::string(TAVIK_VERSION) + "\n" + TAVIK_COPYRIGHT + "\n" + licence;
    const struct {
        const char* name;
        const char* path;
    } programs[] = {{"tavik", TAVIK_PATH}, {"tavik-sim", TAVIK_SIM_PATH}};
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        CChildProcess child;
        ASSERT_TRUE(child.Start(program.path, {"--version"}));
        ASSERT_TRUE(child.WaitForExit(kExitMs));
        EXPECT_EQ(child.ExitCode(), 0);
        EXPECT_EQ(child.Out(), std::string(program.name) + " " + notice);
        EXPECT_EQ(child.Err(), "");
    }
}

// What a program prints and exits after, into a full disk: it says so and
// fails, rather than failing in silence or claiming success. (tavik's list,
// which needs chips to print, is among its cases on the USB stack.)
TEST(CommandLineTest, OutputIntoAFullDiskIsAnError) {
    const struct {
        const char* program;
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {TAVIK_PATH, "tavik", {"--help"}},
        {TAVIK_PATH, "tavik", {"--version"}},
        {TAVIK_SIM_PATH, "tavik-sim", {"--help"}},
        {TAVIK_SIM_PATH, "tavik-sim", {"-V"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args[0]);
        CChildProcess child;
        child.SendToFile(STDOUT_FILENO, "/dev/full");
        ASSERT_TRUE(child.Start(c.program, c.args));
        ASSERT_TRUE(child.WaitForExit(kExitMs));
        EXPECT_TRUE(child.Exited());
        EXPECT_EQ(child.ExitCode(), 1);
        EXPECT_EQ(child.Err(), std::string(c.name) + ": write error: No space left on device\n");
    }
}

}  // namespace
