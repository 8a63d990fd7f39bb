#include "app/linux/ProgramSettings.h"

#include <string>

#include "afx/AfxLoop.h"
#include "app/TavikApp.h"
#include "status/Settings.h"

namespace tavik {

int CheckPanelOption(const CommandLine& line, const char* pszProgram) {
    if (!line.bPanel) return -1;
    PanelConfig panel;
    std::string error;
    if (ApplyPanelOption(line.panel, panel, error)) return -1;
    return CommandLineError(pszProgram, "--panel " + line.panel + ": " + error);
}

int StartSettings(const CommandLine& line, const char* pszProgram) {
    CSettingsSource source;
    source.bNamed = line.bConfig;
    source.named = line.config;
    source.panel = line.panel;
    std::string error;
    if (line.bServer && !ServerListenText(line, source.server, error))
        return CommandLineError(pszProgram, error);
    source.bServer = line.bServer;
    const CSettingsLoad load = LoadProgramSettings(source);
    ReportLines(pszProgram, load.message);
    if (load.bUnreadable && source.bNamed) return 2;
    theApp.UseSettings(load, source);
    const std::string program = pszProgram;
    theApp.m_tellSettings = [program](const std::string& message) {
        ReportLines(program.c_str(), message);
    };
    AfxSetHangUpCommand(ID_SETTINGS_RELOAD);
    return -1;
}

}  // namespace tavik
