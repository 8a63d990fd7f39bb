#include "sim/PanelSettings.h"

#include "win32/Win32.h"

namespace sim {

namespace {

constexpr const char* kSection = "panel";

std::string Value(const std::string& path, const char* pszKey) {
    char szValue[256] = "";
    GetPrivateProfileStringA(kSection, pszKey, "", szValue, sizeof szValue, path.c_str());
    return szValue;
}

void Note(std::string& note, const std::string& line) {
    if (!note.empty()) note += "\n";
    note += line;
}

}  // namespace

PanelSettings ReadPanelSettings(const std::string& path) {
    PanelSettings settings;
    if (path.empty()) return settings;

    OneRowAddressing addressing = OneRowAddressing::Split;
    const std::string addressingText = Value(path, "addressing");
    if (!addressingText.empty() && !ParseOneRowAddressing(addressingText, addressing)) {
        Note(settings.note, "addressing = " + addressingText + " is neither split nor plain");
    }
    const std::string size = Value(path, "size");
    if (!size.empty() && !ModuleForSize(size, addressing, settings.module)) {
        Note(settings.note, "size = " + size + " is no module size; a 16x2 is plugged in");
    }
    const std::string pins = Value(path, "pins");
    std::string error;
    if (!pins.empty() && !ParseWiring(pins, settings.wiring, error)) {
        Note(settings.note, "pins = " + pins + ": " + error + "; the tavik wiring is taken");
    }
    if (settings.module.Controllers() == 2 && settings.wiring.nE2 == 0) {
        Note(settings.note, "the wiring has no e2: the " + settings.module.SizeText() +
                                "'s second controller is never strobed");
    }
    return settings;
}

}  // namespace sim
