// The panel's pacing proven for any link rather than one: the program's whole
// path on the panel (open, glyph upload, the title, each page by the keys, a
// redraw, the cable pulled and put back, the panel opened again) over a
// thousand seeded links on every chip type. Each link draws its calls' round
// trips (from zero up, bursts of calls that come back at once included) and,
// on the parts with uneven pulse widths, when each pin byte goes out. Not one
// instruction may reach a busy controller, and the panel must read right.
//
// A failing case prints its seed; TAVIK_PACING_SEED=<seed> runs that one alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "panel/LcdPanel.h"
#include "sim/EmulatedPanel.h"
#include "status/StatusPages.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FixedCounters.h"

namespace sim {
void PrintTo(ChipType type, std::ostream* os) { *os << ChipTypeName(type); }
}  // namespace sim

namespace {

using sim::CEmulatedPanel;
using tavik_test::CFixedCounters;

std::string Bar(const std::string& codes) {
    std::string picture;
    for (char c : codes) picture += std::string("{") + c + "}";
    return picture;
}

const std::string kTitle[2] = {"= Quillomarve = ", "Press any key ! "};
const std::string kCpuMem[2] = {"CPU: 50% " + Bar("5552000"), "MEM:200M " + Bar("5100000")};
const std::string kDisk[2] = {"DISK RW: 150KB/s", Bar("5520000000000000")};

// The link ranges a seed may choose, from a link that answers at once to the
// 1 ms frames of an old host controller.
const sim::LinkProfile kRanges[] = {
    {0, 0, 0, false},      {0, 0, 1000, false}, {0, 0, 1000, true},
    {0, 125, 1000, false}, {0, 0, 125, true},
};

// USB's attach debounce: a chip plugged in cannot be opened for 100 ms, which
// also covers a 3 V panel's 40 ms power-up.
constexpr DWORD kPluggedInMs = 100;

struct Trial {
    sim::ChipType type;
    sim::LinkProfile link;
    bool bThreeVolt;

    std::string Name() const {
        return std::string(sim::ChipTypeName(type)) + ", " + sim::Describe(link) +
               (bThreeVolt ? ", 3 V" : ", 5 V");
    }
};

Trial TrialFor(uint64_t qwSeed, sim::ChipType type) {
    Trial trial{type, kRanges[qwSeed % std::size(kRanges)], qwSeed % 2 == 1};
    trial.link.qwSeed = qwSeed;
    return trial;
}

// Runs the program's path on one link; returns what went wrong, or "".
std::string RunProgramPath(const Trial& trial) {
    tavik_test::CFakeClock clock(1000);
    tavik::CScopedClock scopedClock(&clock);
    CEmulatedPanel panel(clock);
    panel.SetOscillatorKHz(CEmulatedPanel::kSlowestOscillatorKHz);
    panel.SetChipType(trial.type);
    panel.SetThreeVoltSupply(trial.bThreeVolt);
    panel.SetLink(trial.link);
    tavik::CScopedD2xxBackend backend(&panel);
    CFixedCounters counters;
    CLcdPanel lcd;
    CStatusPages pages(lcd, counters);

    std::string failure;
    auto expect = [&](const char* pszWhen, const std::string(&rows)[2]) {
        if (!failure.empty()) return;
        if (panel.ViolationCount() != 0) {
            failure = std::string(pszWhen) + ": " + panel.Violations()[0] + " (and " +
                      std::to_string(panel.ViolationCount() - 1) + " more)";
        } else if (panel.RowPicture(0) != rows[0] || panel.RowPicture(1) != rows[1]) {
            failure = std::string(pszWhen) + ": the panel reads\n" + panel.Picture() +
                      "\ninstead of\n" + rows[0] + "\n" + rows[1];
        }
    };
    // A key press as the poll sees it: the press steps to the next page and
    // draws it at once; the release's poll follows straight away.
    auto pressPageKey = [&] {
        panel.PressKey(0);
        pages.PollKeys();
        panel.ReleaseKey(0);
        pages.PollKeys();
    };

    clock.Advance(kPluggedInMs);
    if (!lcd.Open(0)) return "the open failed";
    pages.DefineGlyphs();
    pages.Refresh();
    expect("the title page", kTitle);
    pressPageKey();
    expect("the CPU and memory page", kCpuMem);
    pages.Refresh();
    expect("its redraw", kCpuMem);
    pressPageKey();
    expect("the disk page", kDisk);
    pressPageKey();
    expect("the title page again", kTitle);
    pressPageKey();
    expect("the CPU and memory page again", kCpuMem);

    // The cable out: the next poll loses the panel; back in, it is opened
    // afresh and shows the page it showed.
    panel.Unplug();
    pages.PollKeys();
    if (!lcd.IsLost()) return "the unplugged panel was not given up";
    panel.Replug();
    clock.Advance(kPluggedInMs);
    if (!lcd.Open(0)) return "the open after the replug failed";
    pages.Reestablish();  // the cable was out
    expect("the page shown again after the replug", kCpuMem);
    pages.Refresh();
    expect("its redraw", kCpuMem);
    lcd.Close();
    expect("the close", kCpuMem);
    return failure;
}

// One chip type per case, so that the cases run side by side.
class PacingPropertyTest : public ::testing::TestWithParam<sim::ChipType> {};

TEST_P(PacingPropertyTest, EveryLinkGetsTheWholePathRight) {
    uint64_t qwFirst = 1, qwLast = 1000;
    if (const char* pszSeed = std::getenv("TAVIK_PACING_SEED")) {
        qwFirst = qwLast = std::strtoull(pszSeed, nullptr, 10);
    }
    int nFailures = 0;
    for (uint64_t qwSeed = qwFirst; qwSeed <= qwLast && nFailures < 3; ++qwSeed) {
        const Trial trial = TrialFor(qwSeed, GetParam());
        const std::string failure = RunProgramPath(trial);
        if (!failure.empty()) {
            ++nFailures;
            ADD_FAILURE() << trial.Name() << ": " << failure
                          << "\nreplay with TAVIK_PACING_SEED=" << qwSeed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, PacingPropertyTest, ::testing::ValuesIn(sim::kAllChipTypes),
                         [](const ::testing::TestParamInfo<sim::ChipType>& chip) {
                             std::string name = sim::ChipTypeName(chip.param);
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace
