// tavik-sim: the same program on the emulated panel, drawn in the terminal.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "afx/AfxLoop.h"
#include "app/TavikApp.h"
#include "app/linux/CommandLine.h"
#include "app/linux/ProgramSettings.h"
#include "panel/PanelConfig.h"
#include "sim/EmulatedPanel.h"
#include "sim/terminal/LinkClock.h"
#include "sim/terminal/TerminalSession.h"

namespace {

const char kUsage[] =
    "Usage: tavik-sim [OPTION]...\n"
    "Runs Tavik on an emulated character LCD drawn in this terminal, showing\n"
    "this machine's CPU load, memory used and disk throughput, or the pages its\n"
    "settings file chooses (see tavik(1)). The panel is a 16x2 unless the settings\n"
    "file's [panel] section gives another size and wiring.\n"
    "\n"
    "Keys: 1 to 4 press the panel's four keys (1 and 2 step to the next page);\n"
    "u pulls the panel's cable out for a second and puts it back;\n"
    "q quits, as do Ctrl-C, Ctrl-\\, SIGTERM and SIGHUP once the terminal has\n"
    "gone, with the chip put back in its normal mode. SIGHUP otherwise reads the\n"
    "settings file again. Ctrl-Z stops it with the terminal as it was; fg or bg\n"
    "continues it.\n"
    "\n"
    "When the output is not a terminal, or is one without escapes (TERM=dumb),\n"
    "each new display state is printed as lines of text, one a row, and at the end a\n"
    "line with the chip's mode, e.g.\n"
    "\"chip: normal mode, device closed\". Keys are read from the input also when\n"
    "it is a pipe. Anything the program sent that a real panel would not have\n"
    "accepted (a nibble while the controller was busy, say) is listed on stderr at\n"
    "the end.\n"
    "\n"
    "  -c, --config=FILE          read the settings from FILE, rather than from\n"
    "                             $XDG_CONFIG_HOME/tavik/tavik.conf or\n"
    "                             /etc/tavik.conf; one that cannot be read ends\n"
    "                             the program (exit status 2)\n"
    "  -p, --panel=SIZE[,PRESET]  a panel of SIZE columns x rows (16x2, 20x4...),\n"
    "                             wired as PRESET (tavik, lcdproc, ft245r), over\n"
    "                             the settings file's [panel]\n"
    "      --server[=ADDR:PORT]   serve the LCDproc protocol on ADDR:PORT\n"
    "                             (127.0.0.1:13666 without one), so that LCDproc's\n"
    "                             clients show their screens after the pages; an\n"
    "                             address other than loopback only when written\n"
    "                             out\n"
    "  -h, --help                 show this help and exit\n"
    "  -V, --version              show the version and exit\n";

// The emulated panel is the module the settings describe, by its size and
// the pins its lines are on: built by the emulator's own reading of a module
// of that size, so that it can disagree with the driver's.
void PlugInThePanelOfTheSettings(const PanelConfig& config, sim::CEmulatedPanel& panel) {
    const PanelGeometry& geometry = config.geometry;
    const sim::OneRowAddressing addressing = geometry.nRows == 1 && geometry.nSplitColumn == 0
                                                 ? sim::OneRowAddressing::Plain
                                                 : sim::OneRowAddressing::Split;
    sim::PanelModule module;
    if (sim::ModuleForSize(PanelSizeText(geometry), addressing, module)) panel.SetModule(module);

    // The pins as the program will drive them: a 40x4's second E where the
    // wiring leaves it to the default.
    PanelPins pins = config.pins;
    std::string error;
    if (!CompletePanelPins(geometry, pins, error)) pins = config.pins;
    sim::PinWiring wiring;
    for (size_t i = 0; i < 4; ++i) wiring.data[i] = pins.data[i];
    wiring.nRs = pins.rs;
    wiring.nE = pins.e;
    wiring.nE2 = pins.e2;
    wiring.nRw = pins.rw;
    wiring.nBacklight = pins.backlight;
    wiring.bBacklightActiveLow = pins.bBacklightActiveLow;
    panel.SetWiring(wiring);
}

}  // namespace

int main(int argc, char** argv) {
    const tavik::CommandLine line = tavik::ParseCommandLine(argc, argv);
    const int nAnswered = tavik::AnswerCommandLine(line, "tavik-sim", kUsage);
    if (nAnswered >= 0) return nAnswered;

    const int nPanel = tavik::CheckPanelOption(line, "tavik-sim");
    if (nPanel >= 0) return nPanel;
    const int nSettings = tavik::StartSettings(line, "tavik-sim");
    if (nSettings >= 0) return nSettings;

    // A reader that goes away is not a reason to die mid-shutdown; the writes
    // then just fail.
    signal(SIGPIPE, SIG_IGN);

    // The program and its panel keep one time, which the emulated link moves on.
    sim::CLinkClock clock;
    tavik::CScopedClock scopedClock(&clock);
    sim::CEmulatedPanel panel(clock);
    PlugInThePanelOfTheSettings(theApp.Settings().panel, panel);
    // The slowest controller a real panel may have: what the driver sends too
    // soon shows here first.
    panel.SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz);
    tavik::CScopedD2xxBackend scoped(&panel);
    int nResult;
    bool bPlain;
    {
        sim::CTerminalSession session(panel, STDIN_FILENO, STDOUT_FILENO);
        bPlain = session.Style() == sim::CTerminalView::Style::Plain;
        nResult = tavik::AfxRunApp(argc, argv);
        session.Finish();
    }
    // What the program left the chip in, for a script that reads the plain
    // lines; a person at a terminal is left with the picture alone.
    if (bPlain) {
        std::printf("chip: %s mode, device %s\n", panel.BitMode() == 0 ? "normal" : "bit-bang",
                    panel.IsOpen() ? "open" : "closed");
        std::fflush(stdout);
    }
    // And what a real panel would not have accepted from it, for whoever works
    // on the driver.
    const size_t kShown = 20;
    const std::vector<std::string>& violations = panel.Violations();
    for (size_t i = 0; i < violations.size() && i < kShown; ++i) {
        tavik::ReportError("tavik-sim", "a real panel would not accept this: " + violations[i],
                           tavik::Severity::Warning);
    }
    if (panel.ViolationCount() > kShown) {
        tavik::ReportError("tavik-sim",
                           "and " + std::to_string(panel.ViolationCount() - kShown) + " more",
                           tavik::Severity::Warning);
    }
    return nResult;
}
