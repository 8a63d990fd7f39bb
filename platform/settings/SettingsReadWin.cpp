#include <string>
#include <utility>

#include "settings/SettingsFile.h"
#include "win32/Win32.h"

namespace {

using tavik::SettingsFileText;

SettingsFileText Failed(SettingsFileText::Status status, std::string why) {
    SettingsFileText result;
    result.status = status;
    result.why = std::move(why);
    return result;
}

// The error as the Linux program words it, where it has a word for it.
SettingsFileText FromError(DWORD dwError) {
    switch (dwError) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return Failed(SettingsFileText::Missing, "No such file or directory");
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return Failed(SettingsFileText::Refused, "Permission denied");
        default:
            return Failed(SettingsFileText::Refused, "Windows error " + std::to_string(dwError));
    }
}

std::string TooLarge() {
    return "larger than " + std::to_string(tavik::kMostSettingsBytes / 1024) + " KiB";
}

}  // namespace

namespace tavik {

SettingsFileText ReadSettingsFile(const std::string& path) {
    if (path.empty()) return FromError(ERROR_FILE_NOT_FOUND);
    const DWORD dwAttributes = GetFileAttributesA(path.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES) return FromError(GetLastError());
    if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Failed(SettingsFileText::Refused, "a directory, not a regular file");
    // Shared every way: an editor may hold the file open while it is read.
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return FromError(GetLastError());
    SettingsFileText result;
    LARGE_INTEGER size;
    if (GetFileType(hFile) != FILE_TYPE_DISK) {
        result = Failed(SettingsFileText::Refused, "a device, not a regular file");
    } else if (!GetFileSizeEx(hFile, &size)) {
        result = FromError(GetLastError());
    } else if (static_cast<unsigned long long>(size.QuadPart) > kMostSettingsBytes) {
        result = Failed(SettingsFileText::Refused, TooLarge());
    } else {
        std::string text(kMostSettingsBytes + 1, '\0');
        DWORD nRead = 0;
        BOOL bRead = TRUE;
        while (nRead < text.size()) {
            DWORD n = 0;
            bRead =
                ReadFile(hFile, &text[nRead], static_cast<DWORD>(text.size() - nRead), &n, nullptr);
            if (!bRead || n == 0) break;
            nRead += n;
        }
        if (!bRead) {
            result = FromError(GetLastError());
            result.status = SettingsFileText::Refused;
        } else if (nRead > kMostSettingsBytes) {
            result = Failed(SettingsFileText::Refused, TooLarge());
        } else {
            text.resize(nRead);
            result.status = SettingsFileText::Read;
            result.text = std::move(text);
        }
    }
    CloseHandle(hFile);
    return result;
}

}  // namespace tavik
