// tavik: the status display on a real panel, an FTDI chip found through libftdi1.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "afx/AfxLoop.h"
#include "afx/DeviceWatch.h"
#include "app/TavikApp.h"
#include "app/linux/CommandLine.h"
#include "app/linux/ProgramSettings.h"
#include "app/linux/ServiceWait.h"
#include "d2xx/D2xxLibftdi.h"
#include "d2xx/FtdiChips.h"
#include "figures/SystemFigures.h"

namespace {

const char kUsage[] =
    "Usage: tavik [OPTION]...\n"
    "Shows this machine's CPU load, memory used and disk throughput on a 16x2\n"
    "character LCD whose four keys step through the pages. The panel hangs on the\n"
    "bit-bang pins of an FTDI USB chip (FT232R/BM, FT2232, FT4232, FT232H or FT-X):\n"
    "the first one found, or the one --device names. A chip that another program\n"
    "has (its serial port open, or claimed through libusb) is left alone, as in\n"
    "use. A panel that is not there, or goes away, is waited for and opened as\n"
    "soon as it is plugged in. Runs until ended (Ctrl-C, Ctrl-\\, SIGTERM, or\n"
    "SIGHUP once its terminal has gone), then puts the chip back in its normal\n"
    "mode and gives it back to the serial driver. SIGHUP otherwise reads the\n"
    "settings file again.\n"
    "\n"
    "  -d, --device=DEVICE       drive the chip that DEVICE names\n"
    "  -c, --config=FILE         read the settings from FILE (see below)\n"
    "  -p, --panel=SIZE[,PRESET] a panel of SIZE columns x rows (16x2, 20x4...),\n"
    "                            wired as PRESET (tavik, lcdproc, ft245r), over\n"
    "                            the settings file's [panel]\n"
    "  -l, --list                list the FTDI chips found (those DEVICE names)\n"
    "                            and exit\n"
    "      --list-sensors        list the temperature sensors and their readings\n"
    "                            and exit\n"
    "      --server[=ADDR:PORT]  serve the LCDproc protocol on ADDR:PORT\n"
    "                            (127.0.0.1:13666 without one), so that LCDproc's\n"
    "                            clients show their screens after the pages; an\n"
    "                            address other than loopback only when written out\n"
    "  -h, --help                show this help and exit\n"
    "  -V, --version             show the version and exit\n"
    "\n"
    "DEVICE is one of:\n"
    "  TEXT                     the chip whose serial number is TEXT, or else the\n"
    "                           first whose USB description is TEXT, or else, for\n"
    "                           a number, the chip --list numbers so\n"
    "  d:BUS/DEVICE             bus and device number, as lsusb shows them\n"
    "  p:PORT                   the USB port path (p:1-1.4), the same after a replug\n"
    "  i:VENDOR:PRODUCT[:N]     the first (or N-th, from 0) chip with these USB ids\n"
    "  s:VENDOR:PRODUCT:SERIAL  the chip with these ids and this serial number\n"
    "Without --device, a DEVICE in the environment variable TAVIK_DEVICE is used,\n"
    "else the settings file's [panel] device; an empty --device is the first chip\n"
    "found. With none of them, and TAVIK_WAIT_FOR_DEVICE=1 in the environment (as\n"
    "the tavik service has it), no chip is taken: it says so once and waits.\n"
    "--list prints one chip a line: its number, serial number, description,\n"
    "d: and p: forms, and what holds it (its serial port and driver, in use).\n"
    "\n"
    "The settings file chooses the pages, their bars' full scales and the panel;\n"
    "without --config it is $XDG_CONFIG_HOME/tavik/tavik.conf\n"
    "(~/.config/tavik/tavik.conf) when there, else /etc/tavik.conf, and with none\n"
    "the three pages above are shown. What is wrong in it is said on stderr, and\n"
    "the rest is used; read again on SIGHUP, a file with a fault is not used.\n"
    "\n"
    "Without root the chip must be open to you: the udev rule 60-tavik.rules gives\n"
    "the chips to the tavik group (see tavik(1)).\n"
    "\n"
    "Exit status: 0 when ended, 1 when --list found no chip or the bus could not\n"
    "be read, --list-sensors found no sensor, or the output could not be written,\n"
    "2 for a wrong command line, DEVICE or panel, or a settings file named that\n"
    "cannot be read.\n";

void ReportToStderr(const std::string& text) { tavik::ReportError("tavik", text); }
// Why the panel cannot be opened, told before the program's "Device can't
// open !": it runs on, and opens the panel once it can.
void ReportPanelTrouble(const std::string& text) {
    tavik::ReportError("tavik", text, tavik::Severity::Warning);
}

// --list: the chips choice names, numbered as FT_Open numbers them.
int ListChips(tavik::CD2xxLibftdi& backend, const tavik::DeviceChoice& choice) {
    std::vector<tavik::FtdiChip> chips;
    if (backend.ListChips(chips) != FT_OK) {
        ReportToStderr("the USB bus could not be read");
        return 1;
    }
    const std::vector<size_t> chosen = tavik::SelectChips(choice, chips);
    // One chip a line, whatever its strings hold: a device's serial number and
    // description are its own to choose, control characters included.
    for (size_t i = 0; i < chosen.size(); ++i) {
        const std::string line = tavik::ListLine(static_cast<int>(i), chips[chosen[i]]);
        std::printf("%s\n", tavik::PrintableText(line).c_str());
    }
    if (tavik::FinishOutput("tavik") != 0) return 1;
    if (!chosen.empty()) return 0;
    ReportToStderr(choice.kind == tavik::DeviceChoice::Any
                       ? std::string("no FTDI chip found")
                       : "no FTDI chip matches '" + choice.given + "'");
    return 1;
}

// --list-sensors: each temperature sensor by the name the settings choose it by.
int ListSensors() {
    const std::vector<std::string> lines = tavik::SensorListLines(tavik::ReadTemperatureSensors());
    for (const std::string& line : lines) std::printf("%s\n", tavik::PrintableText(line).c_str());
    if (tavik::FinishOutput("tavik") != 0) return 1;
    if (!lines.empty()) return 0;
    ReportToStderr("no temperature sensor found");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const tavik::CommandLine line = tavik::ParseCommandLine(argc, argv, tavik::Options::Device);
    const int nAnswered = tavik::AnswerCommandLine(line, "tavik", kUsage);
    if (nAnswered >= 0) return nAnswered;
    if (line.action == tavik::CommandLine::ListSensors) return ListSensors();
    const int nPanel = tavik::CheckPanelOption(line, "tavik");
    if (nPanel >= 0) return nPanel;

    // The panel: --device, else TAVIK_DEVICE (how the service is told), else
    // the settings' [panel] device, else the first chip found; an empty
    // --device is the first chip too.
    tavik::DeviceChoice choice;
    const char* pszEnvironment = std::getenv("TAVIK_DEVICE");
    // An empty TAVIK_DEVICE (a blank line in /etc/default/tavik) leaves the
    // choice to the settings, as an unset one does.
    const bool bFromEnvironment =
        !line.bDevice && pszEnvironment != nullptr && *pszEnvironment != '\0';
    if (line.bDevice || bFromEnvironment) {
        std::string error;
        if (!tavik::ParseDeviceChoice(line.bDevice ? line.device : pszEnvironment, choice, error)) {
            return tavik::CommandLineError("tavik",
                                           (bFromEnvironment ? "TAVIK_DEVICE: " : "") + error);
        }
    }

    tavik::CD2xxLibftdi backend;
    // Else the settings' [panel] device, once they are read.
    if (line.bDevice || bFromEnvironment) backend.SetChoice(choice);
    if (line.action == tavik::CommandLine::List) return ListChips(backend, choice);
    // The settings: told of at start, on stderr, like the rest; a problem
    // with them leaves the defaults in its place and the program running,
    // unless the file named cannot be read at all. SIGHUP reads them again.
    const int nSettings = tavik::StartSettings(line, "tavik");
    if (nSettings >= 0) return nSettings;
    // The service takes no chip that is not named; a reload may name one.
    auto named = [&] {
        return line.bDevice || bFromEnvironment || !theApp.Settings().device.empty();
    };
    if (!named() && tavik::WaitsForNamedChip()) {
        const int nWaited = tavik::WaitForNamedChip(
            "tavik", [&] { return tavik::StartSettings(line, "tavik") < 0 && named(); });
        if (nWaited >= 0) return nWaited;
    }
    // Its messages go to stderr, whoever reads it: a reader gone away (a
    // closed pipe, a journal restarted) is no reason to die.
    signal(SIGPIPE, SIG_IGN);
    backend.SetReporter(ReportPanelTrouble);
    tavik::CScopedD2xxBackend scoped(&backend);
    // A panel that comes back, or comes late, is opened as soon as it is
    // there; one unplugged is given up at once. News of FTDI chips only, and
    // of those with the ids the DEVICE names (the settings' may change).
    tavik::PanelChips panelChips;
    panelChips.isOpen = [&backend](int nBus, int nAddress) {
        return backend.HoldsChip(nBus, nAddress);
    };
    panelChips.isLookedFor = [&backend](int nVendor, int nProduct) {
        const tavik::DeviceChoice& looked = backend.Choice();
        return looked.ByIds() && nVendor == looked.nVendor && nProduct == looked.nProduct;
    };
    tavik::CDeviceWatch devices(panelChips);
    return tavik::AfxRunApp(argc, argv);
}
