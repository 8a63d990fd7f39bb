// tavik-sim end to end, its output to a pipe and its keys from one: the title
// page soon after start, a key stepping to this machine's CPU and memory
// figures, SIGTERM, SIGINT and q each ending it with exit code 0 and the chip
// back in its normal mode; and both programs' command lines.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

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

TEST_F(TavikSimTest, TheEndOfTheInputDoesNotEndIt) {
    m_sim.CloseInput();
    ExpectTitle();
    EXPECT_TRUE(m_sim.StillRunning());
    ASSERT_TRUE(m_sim.Signal(SIGTERM));
    ExpectCleanExit();
}

// ------------------------------------------------------------ the command line

struct CommandLineCase {
    const char* program;
    std::vector<std::string> args;
    int nExitCode;
    const char* outStart;  // what stdout begins with ("" : nothing at all)
    const char* errHas;    // what stderr contains ("" : nothing at all)
};

TEST(CommandLineTest, HelpVersionAndWhatTheProgramsDoNotTake) {
    const CommandLineCase cases[] = {
        {TAVIK_SIM_PATH, {"--help"}, 0, "Usage: tavik-sim [OPTION]\n", ""},
        {TAVIK_SIM_PATH, {"-h"}, 0, "Usage: tavik-sim [OPTION]\n", ""},
        {TAVIK_SIM_PATH, {"--version"}, 0, "tavik-sim " TAVIK_VERSION "\n", ""},
        {TAVIK_SIM_PATH, {"--bogus"}, 2, "", "tavik-sim: unrecognized option '--bogus'"},
        {TAVIK_SIM_PATH, {"file"}, 2, "", "tavik-sim: unexpected argument 'file'"},
        {TAVIK_SIM_PATH, {"--", "--help"}, 2, "", "unexpected argument '--help'"},
        {TAVIK_PATH, {"--help"}, 0, "Usage: tavik [OPTION]\n", ""},
        {TAVIK_PATH, {"--version"}, 0, "tavik " TAVIK_VERSION "\n", ""},
        {TAVIK_PATH, {"-x"}, 2, "", "tavik: unrecognized option '-x'"},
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

}  // namespace
