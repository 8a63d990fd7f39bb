// tavik: the status display on a real panel, an FTDI chip found through libftdi1.
#include "afx/AfxLoop.h"
#include "app/linux/CommandLine.h"
#include "d2xx/D2xxLibftdi.h"

namespace {

const char kUsage[] =
    "Usage: tavik [OPTION]\n"
    "Shows this machine's CPU load, memory used and disk throughput on a 16x2\n"
    "character LCD whose four keys step through the pages. The panel hangs on the\n"
    "bit-bang pins of the first FTDI USB chip found (FT232R/BM, FT2232, FT4232,\n"
    "FT232H or FT-X). Runs until interrupted (Ctrl-C or SIGTERM), then puts the\n"
    "chip back in its normal mode and gives it back to the serial driver.\n"
    "\n"
    "Without root the chip must be open to you: install dist/linux/60-tavik.rules\n"
    "in /etc/udev/rules.d and be in the plugdev group (see README.md).\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    const int nAnswered =
        tavik::AnswerCommandLine(tavik::ParseCommandLine(argc, argv), "tavik", kUsage);
    if (nAnswered >= 0) return nAnswered;

    tavik::CD2xxLibftdi backend;
    tavik::CScopedD2xxBackend scoped(&backend);
    return tavik::AfxRunApp(argc, argv);
}
