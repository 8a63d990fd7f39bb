// The settings file and the figures of the pages to come, on Windows' side:
// the same files the Linux tests read, read here by the Windows build of the
// reader (its own file calls), must give the same settings and messages;
// what is no file to read is refused; and the figures, over the tests'
// pdh.dll, sum and choose their instances. Prints each disagreement, then
// PASSED or FAILED.
#include <cstdio>
#include <string>

#include "settings/SettingsFile.h"
#include "status/CounterSource.h"
#include "status/Settings.h"
#include "status/SystemFigures.h"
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

void CheckSettings() {
    for (const tavik_test::FileCase& c : tavik_test::kFileCases) {
        const std::string path = WriteFile("tavik.ini", c.text);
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
        const std::string panel = tavik_test::PanelText(settings.panel);
        const std::string wantPanel =
            c.pszPanel ? c.pszPanel : tavik_test::PanelText(PanelConfig());
        Expect(panel == wantPanel, name + "panel\n  got:  " + panel + "\n  want: " + wantPanel);
        const std::string choices = tavik_test::ChoicesText(settings);
        const std::string wantChoices = c.pszChoices ? c.pszChoices : DEFAULT_CHOICES;
        Expect(choices == wantChoices,
               name + "choices\n  got:  " + choices + "\n  want: " + wantChoices);
    }
}

// A folder, or a file past 64 KiB, where the file should be: told, refused.
void CheckRefused() {
    CreateDirectoryA("folder.ini", nullptr);
    char szFolder[MAX_PATH];
    GetFullPathNameA("folder.ini", MAX_PATH, szFolder, nullptr);
    const std::string big = WriteFile("big.ini", std::string(70000, ';'));
    const struct {
        std::string path;
        const char* pszWhy;
    } refused[] = {
        {szFolder, "a directory, not a regular file"},
        {big, "larger than 64 KiB"},
    };
    for (const auto& r : refused) {
        const CSettingsLoad load = ReadSettings(r.path, false);
        const std::string want =
            r.path + ": cannot be read (" + r.pszWhy + "); the program runs as it does without one";
        Expect(load.bUnreadable && load.message == want,
               "refused " + r.path + "\n  got:  " + load.message + "\n  want: " + want);
    }
}

// tavik.ini in the user's application-data folder: not there, the defaults in
// silence; there, read. The file is removed again, as the prefix is shared.
void CheckUsualPlace() {
    const std::string path = tavik::DefaultSettingsPath();
    std::printf("settings file: %s\n", path.c_str());
    const std::string suffix = "\\tavik.ini";
    Expect(path.size() > suffix.size() &&
               path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0,
           "the usual place: " + path);
    DeleteFileA(path.c_str());
    CSettingsLoad load = LoadProgramSettings(CSettingsSource());
    Expect(load.message.empty() && tavik_test::PageNames(load.settings.pages) ==
                                       tavik_test::PageNames(tavik_test::kDefaultPages),
           "no file: the defaults, in silence; got " + load.message);
    if (FILE* pFile = std::fopen(path.c_str(), "wb")) {
        std::fputs("[pages]\r\n1 = clock\r\n", pFile);
        std::fclose(pFile);
    }
    load = LoadProgramSettings(CSettingsSource());
    DeleteFileA(path.c_str());
    Expect(load.message.empty() && tavik_test::PageNames(load.settings.pages) == "clock ",
           "the file in the usual place: " + tavik_test::PageNames(load.settings.pages) +
               load.message);
}

// The figures through the tests' pdh.dll, whose instances the check chooses.
void CheckFigures() {
    uint64_t received = 0, sent = 0;
    int tenths = 0;
    {
        // No Network Interface or Thermal Zone object: not available.
        CSystemFigures figures;
        for (int i = 0; i < 3; ++i) {
            Expect(!figures.SampleNetwork(received, sent), "no network object: n/a");
            Expect(!figures.CpuTemperature(tenths), "no thermal zone: n/a");
        }
    }

    // Many instances, so that the first read's buffer is too small.
    std::string net = "MS TCP Loopback interface:9999:9999,Intel[R] Ethernet:1000:500,Wi-Fi:24:0";
    for (int i = 0; i < 40; ++i)
        net += ",Teredo Tunneling Pseudo-Interface #" + std::to_string(i) + ":0:1";
    SetEnvironmentVariableA("TAVIK_TEST_PDH_NET", net.c_str());
    SetEnvironmentVariableA("TAVIK_TEST_PDH_THERMAL", "\\_TZ.THRM:300,\\_TZ.CPUZ:320");
    CSystemFigures figures;
    // A collection comes no sooner than RATE_SHORTEST_INTERVAL_MS after the last.
    const DWORD kApartMs = RATE_SHORTEST_INTERVAL_MS + 10;
    Expect(!figures.SampleNetwork(received, sent), "a rate needs two collections");
    Sleep(kApartMs);
    // The loopback and the Teredo tunnels left out: a physical adapter
    // carries the tunnels' bytes too.
    const bool bRate = figures.SampleNetwork(received, sent);
    Expect(bRate && received == 1024 && sent == 500,
           "network: " + std::to_string(received) + " received, " + std::to_string(sent) +
               " sent, want 1024 and 500, the loopback and the tunnels left out");
    // 320 K is 46.85 C: the zone named for the CPU, not the first.
    Expect(figures.CpuTemperature(tenths) && tenths == 468,
           "temperature " + std::to_string(tenths) + ", want 468");

    // An instance without a value this time spoils the second; the next counts again.
    SetEnvironmentVariableA("TAVIK_TEST_PDH_NET", "eth0:?:5,eth1:10:10");
    Sleep(kApartMs);
    Expect(!figures.SampleNetwork(received, sent), "an instance without a value: n/a");
    SetEnvironmentVariableA("TAVIK_TEST_PDH_NET", "eth0:7:5,eth1:10:10");
    Sleep(kApartMs);
    Expect(figures.SampleNetwork(received, sent) && received == 17 && sent == 15, "network again");

    SetEnvironmentVariableA("TAVIK_TEST_PDH_THERMAL", "\\_TZ.THRM:300");
    Expect(figures.CpuTemperature(tenths) && tenths == 268,
           "the first zone else: " + std::to_string(tenths) + ", want 268");
    SetEnvironmentVariableA("TAVIK_TEST_PDH_THERMAL", "\\_TZ.THRM:0");
    Expect(!figures.CpuTemperature(tenths), "a zone that reads 0 K gives no temperature");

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
    CheckSettings();
    CheckRefused();
    CheckUsualPlace();
    CheckFigures();
    std::printf(g_nFailures ? "FAILED\n" : "PASSED\n");
    return g_nFailures ? 1 : 0;
}
