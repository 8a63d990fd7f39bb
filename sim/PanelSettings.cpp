#include "sim/PanelSettings.h"

#include "settings/SettingsFile.h"

namespace sim {

namespace {

constexpr const char* kSection = "panel";

// The file's [panel] value of key, "" when it has none.
std::string Value(const tavik::SettingsModel& model, const char* pszKey) {
    for (const tavik::SettingsSection& section : model.sections) {
        if (!tavik::SameSettingName(section.name, kSection)) continue;
        for (const tavik::SettingsEntry& entry : section.entries)
            if (tavik::SameSettingName(entry.key, pszKey)) return entry.value;
    }
    return std::string();
}

void Note(std::string& note, const std::string& line) {
    if (!note.empty()) note += "\n";
    note += line;
}

}  // namespace

PanelSettings ReadPanelSettings(const std::string& path) {
    PanelSettings settings;
    if (path.empty()) return settings;
    const tavik::SettingsFileText file = tavik::ReadSettingsFile(path);
    if (file.status != tavik::SettingsFileText::Read) return settings;
    const tavik::SettingsModel model = tavik::ParseSettingsText(file.text);

    OneRowAddressing addressing = OneRowAddressing::Split;
    const std::string addressingText = Value(model, "addressing");
    if (!addressingText.empty() && !ParseOneRowAddressing(addressingText, addressing)) {
        Note(settings.note, "addressing = " + addressingText + " is neither split nor plain");
    }
    const std::string size = Value(model, "size");
    if (!size.empty() && !ModuleForSize(size, addressing, settings.module)) {
        Note(settings.note, "size = " + size + " is no module size; a 16x2 is plugged in");
    }
    const std::string pins = Value(model, "pins");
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
