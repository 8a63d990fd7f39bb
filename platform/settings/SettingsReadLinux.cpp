#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "settings/SettingsFile.h"

namespace {

using tavik::SettingsFileText;

SettingsFileText Failed(SettingsFileText::Status status, std::string why) {
    SettingsFileText result;
    result.status = status;
    result.why = std::move(why);
    return result;
}

SettingsFileText FromErrno(int nError) {
    return Failed(nError == ENOENT || nError == ENOTDIR ? SettingsFileText::Missing
                                                        : SettingsFileText::Refused,
                  std::strerror(nError));
}

// What a file that is no regular one is, for the message.
std::string NotRegular(mode_t mode) {
    const char* pszKind = S_ISDIR(mode)    ? "a directory"
                          : S_ISFIFO(mode) ? "a FIFO"
                          : S_ISCHR(mode)  ? "a character device"
                          : S_ISBLK(mode)  ? "a block device"
                          : S_ISSOCK(mode) ? "a socket"
                                           : "no file";
    return std::string(pszKind) + ", not a regular file";
}

std::string TooLarge() {
    return "larger than " + std::to_string(tavik::kMostSettingsBytes / 1024) + " KiB";
}

}  // namespace

namespace tavik {

SettingsFileText ReadSettingsFile(const std::string& path) {
    if (path.empty()) return Failed(SettingsFileText::Missing, std::strerror(ENOENT));
    // Looked at before it is opened: opening a FIFO waits for a writer, and
    // opening a serial port's device may reset what hangs on it.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FromErrno(errno);
    if (!S_ISREG(st.st_mode)) return Failed(SettingsFileText::Refused, NotRegular(st.st_mode));
    // Without blocking, and looked at again once open, in case another file
    // took its place meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno);
    SettingsFileText result;
    if (::fstat(fd, &st) != 0) {
        result = FromErrno(errno);
    } else if (!S_ISREG(st.st_mode)) {
        result = Failed(SettingsFileText::Refused, NotRegular(st.st_mode));
    } else if (static_cast<unsigned long long>(st.st_size) > kMostSettingsBytes) {
        result = Failed(SettingsFileText::Refused, TooLarge());
    } else {
        // One byte more than the most, to see a file that grew since.
        std::string text(kMostSettingsBytes + 1, '\0');
        size_t nRead = 0;
        int nError = 0;
        while (nRead < text.size()) {
            const ssize_t n = ::read(fd, &text[nRead], text.size() - nRead);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) nError = errno;
            if (n <= 0) break;
            nRead += static_cast<size_t>(n);
        }
        if (nError != 0) {
            result = FromErrno(nError);
            result.status = SettingsFileText::Refused;
        } else if (nRead > kMostSettingsBytes) {
            result = Failed(SettingsFileText::Refused, TooLarge());
        } else {
            text.resize(nRead);
            result.status = SettingsFileText::Read;
            result.text = std::move(text);
        }
    }
    ::close(fd);
    return result;
}

}  // namespace tavik
