#include "app/SettingsDlg.h"

#include <shellapi.h>

#include "d2xx/D2xxDeviceList.h"
#include "settings/SettingsFile.h"
#include "status/Settings.h"
#include "status/SettingsWriter.h"

BEGIN_MESSAGE_MAP(CSettingsDlg, CDialog)
ON_COMMAND(IDC_PAGE_ADD, OnPageAdd)
ON_COMMAND(IDC_PAGE_REMOVE, OnPageRemove)
ON_COMMAND(IDC_PAGE_UP, OnPageUp)
ON_COMMAND(IDC_PAGE_DOWN, OnPageDown)
END_MESSAGE_MAP()

namespace {

// The file is UTF-8; the controls are wide.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], n,
                        nullptr, nullptr);
    return text;
}

std::string ItemText(HWND hDlg, int nId) {
    HWND hItem = GetDlgItem(hDlg, nId);
    const int n = GetWindowTextLengthW(hItem);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(hItem, &text[0], n + 1);
    text.resize(static_cast<size_t>(n));
    return std::string(tavik::TrimSetting(Utf8(text)));
}

void AddChoices(HWND hDlg, int nId, std::initializer_list<const char*> choices) {
    for (const char* psz : choices)
        SendDlgItemMessageW(hDlg, nId, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(Wide(psz).c_str()));
}

// A drop-down list shows its value when it holds it; a value it does not
// hold (one the user wrote by hand) is added, so that OK keeps it.
void ShowChoice(HWND hDlg, int nId, const std::string& value) {
    const std::wstring wide = Wide(value);
    LRESULT n = SendDlgItemMessageW(hDlg, nId, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(wide.c_str()));
    if (n == CB_ERR)
        n = SendDlgItemMessageW(hDlg, nId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    SendDlgItemMessageW(hDlg, nId, CB_SETCURSEL, static_cast<WPARAM>(n), 0);
}

std::string ListText(HWND hList, int n) {
    const LRESULT nLength = SendMessageW(hList, LB_GETTEXTLEN, static_cast<WPARAM>(n), 0);
    if (nLength == LB_ERR) return std::string();
    std::wstring text(static_cast<size_t>(nLength) + 1, L'\0');
    SendMessageW(hList, LB_GETTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(nLength));
    return Utf8(text);
}

// The pages the program has, in their order.
std::vector<std::string> AllPages() {
    std::vector<std::string> pages;
    for (int n = 0; n < 64; ++n) {
        const char* pszName = PageName(static_cast<PageKind>(n));
        if (*pszName == '\0') break;
        pages.push_back(pszName);
    }
    return pages;
}

// Beside the file, then over it, so that a failed write leaves the old one whole.
bool WriteWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    HANDLE hFile = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    DWORD nWritten = 0;
    const BOOL bWritten =
        WriteFile(hFile, text.data(), static_cast<DWORD>(text.size()), &nWritten, nullptr) &&
        nWritten == text.size() && FlushFileBuffers(hFile);
    CloseHandle(hFile);
    if (bWritten && MoveFileExA(temporary.c_str(), path.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileA(temporary.c_str());
    return false;
}

// What is wrong with settings text, one problem a line, without the file and
// line each would have in the file.
std::string Faults(const std::string& text) {
    const std::string message = ParseSettings("", text).message;
    std::string faults;
    size_t start = 0;
    while (start < message.size()) {
        size_t end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        std::string line = message.substr(start, end - start);
        // ":LINE: what"
        const size_t colon = line.find(": ");
        if (!line.empty() && line[0] == ':' && colon != std::string::npos) line.erase(0, colon + 2);
        faults += (faults.empty() ? "" : "\n") + line;
        start = end + 1;
    }
    return faults;
}

const wchar_t kSettingsSwitch[] = L"/settings";

// The dialog up now, if any.
CSettingsDlg* g_pOpen = nullptr;

}  // namespace

CSettingsDlg::CSettingsDlg(CWnd* pParent, const std::string& path)
    : CDialog(CSettingsDlg::IDD, pParent), m_path(path) {}

BOOL CSettingsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HWND hDlg = m_hWnd;
    const tavik::SettingsFileText file = tavik::ReadSettingsFile(m_path);
    if (file.status == tavik::SettingsFileText::Read) m_text = file.text;
    // The pages in force (the defaults without a file), as the file names them.
    const CSettings settings = ParseSettings(m_path, m_text).settings;
    for (PageKind kind : settings.pages) m_pages.push_back(PageName(kind));
    FillPages();

    // Each value as the file gives it; a scale it does not give, as the program takes it.
    auto value = [&](const char* pszSection, const char* pszKey, const char* pszDefault) {
        const std::string v = tavik::SettingsValue(m_text, pszSection, pszKey);
        return v.empty() ? std::string(pszDefault) : v;
    };
    m_fields = {
        {IDC_DISK_FULL, "disk", "full", value("disk", "full", "1000KB/s")},
        {IDC_NETWORK_FULL, "network", "full", value("network", "full", "10MB/s")},
        {IDC_TEMPERATURE_FULL, "temperature", "full", value("temperature", "full", "100C")},
        {IDC_PANEL_SIZE, "panel", "size", value("panel", "size", "")},
        {IDC_PANEL_ADDRESSING, "panel", "addressing", value("panel", "addressing", "")},
        {IDC_PANEL_PINS, "panel", "pins", value("panel", "pins", "")},
        {IDC_PANEL_BACKLIGHT, "panel", "backlight", value("panel", "backlight", "")},
        {IDC_PANEL_KEYS, "panel", "keys", value("panel", "keys", "")},
        {IDC_SERVER_LISTEN, "server", "listen", value("server", "listen", "")},
    };
    AddChoices(hDlg, IDC_PANEL_SIZE,
               {"16x2", "16x1", "8x1", "8x2", "20x2", "20x4", "40x2", "40x4"});
    AddChoices(hDlg, IDC_PANEL_ADDRESSING, {"", "split", "plain"});
    AddChoices(hDlg, IDC_PANEL_PINS, {"tavik", "lcdproc", "ft245r"});
    AddChoices(hDlg, IDC_PANEL_BACKLIGHT, {"", "on", "off"});
    for (const Field& field : m_fields) {
        if (field.nId == IDC_PANEL_ADDRESSING || field.nId == IDC_PANEL_BACKLIGHT)
            ShowChoice(hDlg, field.nId, field.shown);
        else
            SetDlgItemTextW(hDlg, field.nId, Wide(field.shown).c_str());
    }

    // The chips there are, each with the text that names it; the first line
    // is the first chip found, whichever it is.
    std::vector<tavik::D2xxDeviceInfo> chips;
    tavik::ListD2xxDevices(chips);
    for (size_t i = 0; i < chips.size(); ++i) {
        m_deviceLines.push_back(tavik::D2xxDeviceLine(chips[i]));
        m_deviceTexts.push_back(tavik::D2xxDeviceText(chips[i], static_cast<int>(i)));
        SendDlgItemMessageW(hDlg, IDC_DEVICE, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(Wide(m_deviceLines.back()).c_str()));
    }
    m_fields.push_back({IDC_DEVICE, "panel", "device", value("panel", "device", "")});
    SetDlgItemTextW(hDlg, IDC_DEVICE, Wide(m_fields.back().shown).c_str());
    return TRUE;
}

void CSettingsDlg::FillPages() {
    HWND hShown = GetDlgItem(m_hWnd, IDC_PAGES_SHOWN);
    HWND hAvailable = GetDlgItem(m_hWnd, IDC_PAGES_AVAILABLE);
    SendMessageW(hShown, LB_RESETCONTENT, 0, 0);
    SendMessageW(hAvailable, LB_RESETCONTENT, 0, 0);
    for (const std::string& page : m_pages)
        SendMessageW(hShown, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(page).c_str()));
    for (const std::string& page : AllPages()) {
        bool bShown = false;
        for (const std::string& shown : m_pages) bShown = bShown || shown == page;
        if (!bShown)
            SendMessageW(hAvailable, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(page).c_str()));
    }
}

std::vector<std::string> CSettingsDlg::ShownPages() const {
    std::vector<std::string> pages;
    HWND hShown = GetDlgItem(m_hWnd, IDC_PAGES_SHOWN);
    const LRESULT n = SendMessageW(hShown, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) pages.push_back(ListText(hShown, static_cast<int>(i)));
    return pages;
}

void CSettingsDlg::OnPageAdd() {
    HWND hAvailable = GetDlgItem(m_hWnd, IDC_PAGES_AVAILABLE);
    const LRESULT n = SendMessageW(hAvailable, LB_GETCURSEL, 0, 0);
    if (n == LB_ERR) return;
    m_pages = ShownPages();
    m_pages.push_back(ListText(hAvailable, static_cast<int>(n)));
    FillPages();
    SendDlgItemMessageW(m_hWnd, IDC_PAGES_SHOWN, LB_SETCURSEL, m_pages.size() - 1, 0);
}

void CSettingsDlg::OnPageRemove() {
    const LRESULT n = SendDlgItemMessageW(m_hWnd, IDC_PAGES_SHOWN, LB_GETCURSEL, 0, 0);
    m_pages = ShownPages();
    // A panel shows at least one page.
    if (n == LB_ERR || m_pages.size() <= 1) return;
    m_pages.erase(m_pages.begin() + n);
    FillPages();
}

void CSettingsDlg::OnPageUp() {
    const LRESULT n = SendDlgItemMessageW(m_hWnd, IDC_PAGES_SHOWN, LB_GETCURSEL, 0, 0);
    if (n == LB_ERR || n == 0) return;
    m_pages = ShownPages();
    std::swap(m_pages[static_cast<size_t>(n)], m_pages[static_cast<size_t>(n) - 1]);
    FillPages();
    SendDlgItemMessageW(m_hWnd, IDC_PAGES_SHOWN, LB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
}

void CSettingsDlg::OnPageDown() {
    const LRESULT n = SendDlgItemMessageW(m_hWnd, IDC_PAGES_SHOWN, LB_GETCURSEL, 0, 0);
    m_pages = ShownPages();
    if (n == LB_ERR || static_cast<size_t>(n) + 1 >= m_pages.size()) return;
    std::swap(m_pages[static_cast<size_t>(n)], m_pages[static_cast<size_t>(n) + 1]);
    FillPages();
    SendDlgItemMessageW(m_hWnd, IDC_PAGES_SHOWN, LB_SETCURSEL, static_cast<WPARAM>(n + 1), 0);
}

void CSettingsDlg::Tell(UINT nIdText, const std::string& detail) {
    CStringW text;
    text.LoadString(nIdText);
    const std::wstring shown = std::wstring(static_cast<LPCWSTR>(text)) + L"\n" + Wide(detail);
    MessageBoxW(m_hWnd, shown.c_str(), L"Tavik", MB_OK | MB_ICONWARNING);
}

// A chip chosen from the list is named by its text; anything else as written.
std::string CSettingsDlg::DeviceGiven() const {
    const std::string given = ItemText(m_hWnd, IDC_DEVICE);
    for (size_t i = 0; i < m_deviceLines.size(); ++i)
        if (given == m_deviceLines[i]) return m_deviceTexts[i];
    return given;
}

void CSettingsDlg::OnOK() {
    std::string text = m_text;
    std::vector<std::string> initial;
    const CSettings settings = ParseSettings(m_path, m_text).settings;
    for (PageKind kind : settings.pages) initial.push_back(PageName(kind));
    const std::vector<std::string> pages = ShownPages();
    if (pages != initial) text = tavik::SetPagesInText(text, pages);
    // Only what was changed is written: a file without a scale keeps
    // following the program's default.
    std::vector<tavik::SettingsEdit> edits;
    for (const Field& field : m_fields) {
        const std::string now =
            field.nId == IDC_DEVICE ? DeviceGiven() : ItemText(m_hWnd, field.nId);
        if (now != field.shown) edits.push_back({field.pszSection, field.pszKey, now});
    }
    // The dialog's values alone, read as the program will read them: what it
    // could not use is said here, and nothing is written until it is mended.
    std::vector<tavik::SettingsEdit> given;
    for (const Field& field : m_fields) {
        if (field.nId == IDC_DEVICE) continue;  // the chip is the library's to find
        given.push_back({field.pszSection, field.pszKey, ItemText(m_hWnd, field.nId)});
    }
    const std::string faults =
        Faults(tavik::SetPagesInText(tavik::EditSettingsText("", given), pages));
    if (!faults.empty()) {
        Tell(IDS_SETTINGS_NOT_USED, faults);
        return;
    }
    text = tavik::EditSettingsText(text, edits);
    if (text != m_text && !WriteWhole(m_path, text)) {
        Tell(IDS_SETTINGS_NOT_WRITTEN, m_path);
        return;
    }
    CDialog::OnOK();
}

void EditSettings(CWnd* pOwner) {
    // One dialog at a time: a second request brings the first forward.
    if (g_pOpen != nullptr) {
        SetForegroundWindow(g_pOpen->GetSafeHwnd());
        return;
    }
    const std::string path = tavik::DefaultSettingsPath();
    if (path.empty()) return;
    CSettingsDlg dlg(pOwner, path);
    g_pOpen = &dlg;
    const INT_PTR nResult = dlg.DoModal();
    g_pOpen = nullptr;
    if (nResult == IDOK && pOwner != nullptr)
        PostMessageW(pOwner->GetSafeHwnd(), WM_COMMAND, ID_SETTINGS_RELOAD, 0);
}

bool SettingsAskedFor() {
    int nArgs = 0;
    LPWSTR* ppArgs = CommandLineToArgvW(GetCommandLineW(), &nArgs);
    if (ppArgs == nullptr) return false;
    bool bAsked = false;
    for (int i = 1; i < nArgs; ++i) bAsked = bAsked || lstrcmpiW(ppArgs[i], kSettingsSwitch) == 0;
    LocalFree(ppArgs);
    return bAsked;
}

void PassSettingsRequest() {
    // The running copy has no window in the foreground to give it the right.
    AllowSetForegroundWindow(ASFW_ANY);
    PostMessageW(HWND_BROADCAST, RegisterWindowMessageA(TAVIK_SETTINGS_REQUEST), 0, 0);
}
