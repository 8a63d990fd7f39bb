// The settings file and the figures of the pages to come, on Windows' side:
// the same files the Linux tests read through our GetPrivateProfileStringA,
// read here through wine's, must give the same settings and messages; and
// the figures without a counter or sensor behind them read as not available.
// Prints each disagreement, then PASSED or FAILED.
#include <cstdio>
#include <string>

#include "status/Settings.h"
#include "status/SystemFigures.h"
#include "tests/platform/win32/ProfileCases.h"
#include "tests/status/SettingsCases.h"
#include "win32/Win32.h"

namespace {

int g_nFailures = 0;

void Expect(bool bGood, const std::string& what) {
    if (bGood) return;
    ++g_nFailures;
    std::printf("FAIL: %s\n", what.c_str());
}

// A file of the check's text in the current folder, by its full path: a bare
// name would send the profile calls to the Windows folder.
std::string WriteFile(const char* pszName, const std::string& text) {
    FILE* pFile = std::fopen(pszName, "wb");
    if (!pFile) return "";
    std::fwrite(text.data(), 1, text.size(), pFile);
    std::fclose(pFile);
    char szFull[MAX_PATH];
    const DWORD n = GetFullPathNameA(pszName, MAX_PATH, szFull, nullptr);
    return n > 0 && n < MAX_PATH ? std::string(szFull) : std::string();
}

void CheckProfile() {
    const std::string path = WriteFile("profile.ini", tavik_test::kFile);
    for (const tavik_test::ValueCase& c : tavik_test::kValueCases) {
        char szValue[64];
        const DWORD n = GetPrivateProfileStringA(c.pszSection, c.pszKey, c.pszDefault, szValue,
                                                 sizeof szValue, path.c_str());
        Expect(std::string(szValue) == c.pszValue && n == std::string(c.pszValue).size(),
               std::string("profile ") + c.pszName + ": got \"" + szValue + "\", want \"" +
                   c.pszValue + "\"");
    }
    for (const tavik_test::ListCase& c : tavik_test::kListCases) {
        char sz[64];
        const DWORD n =
            GetPrivateProfileStringA(c.pszSection, nullptr, "x", sz, sizeof sz, path.c_str());
        const std::string shown = tavik_test::Shown(sz, n);
        Expect(shown == c.pszList, std::string("profile list ") +
                                       (c.pszSection ? c.pszSection : "(sections)") + ": got \"" +
                                       shown + "\", want \"" + c.pszList + "\"");
    }
    char szMissing[MAX_PATH];
    GetFullPathNameA(tavik_test::kMissingFile, MAX_PATH, szMissing, nullptr);
    for (const tavik_test::ListCase& c : tavik_test::kMissingFileCases) {
        char sz[16];
        const DWORD n = GetPrivateProfileStringA(c.pszSection, c.pszSection ? "1" : nullptr, "dflt",
                                                 sz, sizeof sz, szMissing);
        const std::string shown = tavik_test::Shown(sz, n);
        Expect(shown == c.pszList, std::string("missing file ") +
                                       (c.pszSection ? c.pszSection : "(sections)") + ": got \"" +
                                       shown + "\", want \"" + c.pszList + "\"");
    }
}

void CheckSettings() {
    for (const tavik_test::FileCase& c : tavik_test::kFileCases) {
        const std::string path = WriteFile("tavik.ini", c.pszText);
        std::string message;
        const CSettings settings = LoadSettings(path, false, message);
        const std::string name = std::string("settings ") + c.pszName + ": ";
        Expect(tavik_test::PageNames(settings.pages) == tavik_test::PageNames(c.pages),
               name + "pages " + tavik_test::PageNames(settings.pages));
        Expect(settings.diskFullBytes == c.diskFull, name + "disk scale");
        Expect(settings.networkFullBytes == c.networkFull, name + "network scale");
        Expect(settings.temperatureFullC == c.nTemperatureFull, name + "temperature scale");
        const std::string want = tavik_test::WithPath(c.pszMessage, path);
        Expect(message == want, name + "message\n  got:  " + message + "\n  want: " + want);
    }
}

// Wine's PDH has neither counter: both read as not available, and the
// uptime is the tick count's.
void CheckFigures() {
    CSystemFigures figures;
    uint64_t received = 0, sent = 0;
    int tenths = 0;
    for (int i = 0; i < 3; ++i) {
        const bool bNetwork = figures.SampleNetwork(received, sent);
        const bool bTemperature = figures.CpuTemperature(tenths);
        std::printf("network %s, temperature %s\n", bNetwork ? "read" : "n/a",
                    bTemperature ? "read" : "n/a");
        Sleep(100);
    }
    tavik::LoadAverages load;
    Expect(!figures.LoadAverage(load), "Windows keeps no load average");
    ULONGLONG seconds = 0;
    const ULONGLONG qwTicks = GetTickCount64();
    Expect(
        figures.Uptime(seconds) && seconds + 1 >= qwTicks / 1000 && seconds <= qwTicks / 1000 + 1,
        "uptime is the tick count's");
}

}  // namespace

int main() {
    CheckProfile();
    CheckSettings();
    CheckFigures();
    std::printf(g_nFailures ? "FAILED\n" : "PASSED\n");
    return g_nFailures ? 1 : 0;
}
