#include <sys/stat.h>

#include <cstdlib>

#include "settings/SettingsFile.h"

namespace tavik {

std::string UserSettingsPath(const char* pszConfigHome, const char* pszHome) {
    if (pszConfigHome && pszConfigHome[0] == '/')
        return std::string(pszConfigHome) + "/tavik/tavik.conf";
    if (pszHome && pszHome[0] == '/') return std::string(pszHome) + "/.config/tavik/tavik.conf";
    return "";
}

std::string DefaultSettingsPath() {
    const std::string user = UserSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    struct stat st;
    if (!user.empty() && ::stat(user.c_str(), &st) == 0) return user;
    return "/etc/tavik.conf";
}

}  // namespace tavik
