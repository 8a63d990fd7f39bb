#include "sim/win/PanelHost.h"

#include <cstdio>

#include "settings/SettingsFile.h"
#include "sim/PanelSettings.h"
#include "sim/win/PanelWindowProtocol.h"

namespace sim {

namespace {

class CLock {
public:
    explicit CLock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~CLock() { LeaveCriticalSection(&m_cs); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};

std::string EnvironmentValue(const char* pszName) {
    char szValue[MAX_PATH];
    DWORD n = GetEnvironmentVariableA(pszName, szValue, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(szValue, n) : std::string();
}

}  // namespace

CPanelHost& CPanelHost::Instance() {
    static CPanelHost* pHost = new CPanelHost();
    return *pHost;
}

CPanelHost::CPanelHost() : m_panel(m_time), m_statePath(EnvironmentValue(kStateFileVariable)) {
    InitializeCriticalSection(&m_lock);
    // The panel on the user's desk, as the program's own settings file says.
    const PanelSettings settings = ReadPanelSettings(tavik::DefaultSettingsPath());
    m_panel.SetModule(settings.module);
    m_panel.SetWiring(settings.wiring);
    m_settingsNote = settings.note;
    // The slowest controller a real panel may have: what the driver sends too
    // soon shows here first.
    m_panel.SetOscillatorKHz(CEmulatedPanel::kSlowestOscillatorKHz);
    m_panel.SetChangeListener([this] { m_bChanged = true; });
    // A panel to be plugged in later: powered down until its cable goes in.
    if (EnvironmentValue(kCableVariable) == "out") SetPluggedLocked(false);
}

FT_STATUS CPanelHost::Call(const std::function<FT_STATUS(CEmulatedPanel&)>& call) {
    CLock lock(m_lock);
    FT_STATUS status = call(m_panel);
    PublishLocked();
    return status;
}

FT_STATUS CPanelHost::Open(int nDevice, FT_HANDLE* pHandle) {
    return Call([&](CEmulatedPanel& panel) {
        const FT_STATUS status = panel.Open(nDevice, pHandle);
        ++m_nOpenTries;
        if (status == FT_OK) ++m_nOpens;
        return status;
    });
}

void CPanelHost::SetKey(int nLine, bool bDown) {
    CLock lock(m_lock);
    if (bDown) {
        m_panel.PressKey(nLine);
    } else {
        m_panel.ReleaseKey(nLine);
    }
    m_bChanged = true;
    PublishLocked();
}

bool CPanelHost::SetPlugged(bool bPlugged) {
    CLock lock(m_lock);
    if (m_panel.IsPlugged() == bPlugged) return false;
    SetPluggedLocked(bPlugged);
    PublishLocked();
    return true;
}

void CPanelHost::SetPluggedLocked(bool bPlugged) {
    if (bPlugged) {
        m_panel.Replug();
    } else {
        m_panel.Unplug();
    }
    m_qwCableAtUs = m_time.NowNs() / 1000u;
    m_bChanged = true;
}

PanelSnapshot CPanelHost::Snapshot() {
    CLock lock(m_lock);
    m_bWindowTold = false;
    PanelSnapshot snap;
    snap.nColumns = m_panel.Columns();
    snap.nRows = m_panel.Rows();
    for (int row = 0; row < snap.nRows; ++row) {
        snap.rows.push_back(m_panel.RowCodes(row));
        snap.rowControllers.push_back(m_panel.Module().ControllerOf(row));
    }
    for (int c = 0; c < m_panel.Controllers(); ++c) {
        for (int n = 0; n < 8; ++n) {
            snap.glyphs[static_cast<size_t>(c)][static_cast<size_t>(n)] = m_panel.Glyph(n, c);
        }
    }
    for (int line = 0; line < 4; ++line) {
        snap.keysHeld[static_cast<size_t>(line)] = m_panel.IsKeyHeld(line);
    }
    snap.bOpen = m_panel.IsOpen();
    snap.bPlugged = m_panel.IsPlugged();
    snap.nBitMode = m_panel.BitMode();
    snap.bBacklightOn = m_panel.IsBacklightOn();
    snap.settingsNote = m_settingsNote;
    return snap;
}

void CPanelHost::SetWindow(HWND hWnd) {
    CLock lock(m_lock);
    m_hWnd = hWnd;
}

void CPanelHost::PublishLocked() {
    std::string state = StateTextLocked();
    bool bStateChanged = state != m_seenState;
    if (bStateChanged) {
        m_seenState = state;
        m_qwSeenAtUs = m_time.NowNs() / 1000u;
    }
    state += "changedus=" + std::to_string(m_qwSeenAtUs) + "\n";
    // A state that could not be written is tried again after the next call.
    if (!m_statePath.empty() && state != m_writtenState && WriteStateFile(state)) {
        m_writtenState = state;
    }
    // One message until the window has looked: a page drawn character by
    // character would otherwise post (through the wine server, under wine)
    // once a character.
    if ((bStateChanged || m_bChanged) && m_hWnd && !m_bWindowTold) {
        m_bWindowTold = PostMessageA(m_hWnd, WM_PANEL_CHANGED, 0, 0) != FALSE;
    }
    m_bChanged = false;
}

std::string CPanelHost::StateTextLocked() const {
    const std::vector<std::string>& violations = m_panel.Violations();
    std::string text;
    text += "open=" + std::to_string(m_panel.IsOpen() ? 1 : 0) + "\n";
    text += "bitmode=" + std::to_string(m_panel.BitMode()) + "\n";
    text += "initialised=" + std::to_string(m_panel.IsInitialised() ? 1 : 0) + "\n";
    text += "display=" + std::to_string(m_panel.IsDisplayOn() ? 1 : 0) + "\n";
    text += "violations=" + std::to_string(m_panel.ViolationCount()) + "\n";
    text += "lastviolation=" + (violations.empty() ? std::string() : violations.back()) + "\n";
    text += "plugged=" + std::to_string(m_panel.IsPlugged() ? 1 : 0) + "\n";
    text += "opens=" + std::to_string(m_nOpens) + "\n";
    text += "opentries=" + std::to_string(m_nOpenTries) + "\n";
    text += "cableus=" + std::to_string(m_qwCableAtUs) + "\n";
    text += "size=" + m_panel.Module().SizeText() + "\n";
    text += "backlight=" + std::to_string(m_panel.IsBacklightOn() ? 1 : 0) + "\n";
    for (int row = 0; row < m_panel.Rows(); ++row) {
        text += "row" + std::to_string(row) + "=" + m_panel.RowPicture(row) + "\n";
    }
    return text;
}

bool CPanelHost::WriteStateFile(const std::string& text) const {
    // Readers must never see half a state: write a file beside it, then move it
    // over the old one.
    std::string tempPath = m_statePath + ".new";
    HANDLE hFile = CreateFileA(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    DWORD nWritten = 0;
    BOOL bWritten =
        WriteFile(hFile, text.data(), static_cast<DWORD>(text.size()), &nWritten, nullptr) &&
        nWritten == text.size();
    CloseHandle(hFile);
    if (!bWritten) {
        DeleteFileA(tempPath.c_str());
        return false;
    }
    // A reader that has the old file open can hold up the move for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (MoveFileExA(tempPath.c_str(), m_statePath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return true;
        }
        Sleep(2);
    }
    DeleteFileA(tempPath.c_str());
    return false;
}

}  // namespace sim
