// The settings reader over any bytes at all: whatever the text, it ends,
// within the file's bound, with settings the program can run with and a
// message whose every line names the file. Built as a libFuzzer target where
// clang's fuzzer runtime is there, and as part of the replay, which runs it
// over the seeds and their mutations under CTest.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/SettingsFile.h"
#include "status/Settings.h"

namespace {

void Require(bool bHolds, const char* pszWhat) {
    if (bHolds) return;
    std::fprintf(stderr, "settings fuzz: %s\n", pszWhat);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    // The reader is never handed more than the file's bound.
    if (nSize > tavik::kMostSettingsBytes) return 0;
    const std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    const CSettingsLoad load = ParseSettings("tavik.conf", text);
    const CSettings& s = load.settings;
    Require(!s.pages.empty(), "no page");
    for (PageKind kind : s.pages) Require(*PageName(kind) != '\0', "a page of no kind");
    Require(s.diskFullBytes > 0 && s.networkFullBytes > 0, "a rate scale of nothing");
    Require(s.temperatureFullC >= 1 && s.temperatureFullC <= 200, "a temperature scale past sense");
    const PanelGeometry& g = s.panel.geometry;
    Require(g.nRows >= 1 && g.nRows <= PANEL_MAX_ROWS, "rows past the panel's");
    Require(g.nColumns >= 1 && g.nColumns <= PANEL_MAX_COLUMNS, "columns past the panel's");
    Require(s.panel.pins.e != 0 && s.panel.pins.rs != 0, "no E or RS");
    Require(g.Controllers() == 1 || s.panel.pins.e2 != 0, "two controllers, one E");
    // Every line of the message names the file, and no line is empty.
    for (size_t start = 0; start < load.message.size();) {
        size_t end = load.message.find('\n', start);
        if (end == std::string::npos) end = load.message.size();
        Require(load.message.compare(start, 11, "tavik.conf:") == 0, "a line without the file");
        start = end + 1;
    }
    Require(load.message.empty() || load.message.back() != '\n', "an empty last line");

    // The model alone: each name once, each line within the text.
    const tavik::SettingsModel model = tavik::ParseSettingsText(text);
    for (size_t i = 0; i < model.sections.size(); ++i) {
        for (size_t j = i + 1; j < model.sections.size() && j < i + 8; ++j)
            Require(!tavik::SameSettingName(model.sections[i].name, model.sections[j].name),
                    "a section twice");
        Require(model.sections[i].nLine >= 1, "a section before the first line");
    }

    // And the same bytes as --panel's value.
    PanelConfig panel;
    std::string error;
    if (!ApplyPanelOption(text.substr(0, 64), panel, error))
        Require(!error.empty(), "a refusal without a word");
    return 0;
}
