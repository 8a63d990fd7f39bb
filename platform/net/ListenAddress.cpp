#include <cstring>

#include "net/Socket.h"

namespace tavik {

namespace {

bool ParsePort(std::string_view text, unsigned short& nPort) {
    if (text.empty() || text.size() > 5) return false;
    unsigned long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (n == 0 || n > 65535) return false;
    nPort = static_cast<unsigned short>(n);
    return true;
}

bool IsIpv4(std::string_view text) {
    int nParts = 0;
    size_t i = 0;
    while (i <= text.size()) {
        size_t end = text.find('.', i);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(i, end - i);
        if (part.empty() || part.size() > 3) return false;
        int n = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + (c - '0');
        }
        if (n > 255) return false;
        ++nParts;
        i = end + 1;
    }
    return nParts == 4;
}

bool IsIpv6(std::string_view text) {
    if (text.size() < 2 || text.size() > 45) return false;
    int nColons = 0;
    for (char c : text) {
        const bool bHex =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (c == ':') {
            ++nColons;
        } else if (!bHex && c != '.') {
            return false;
        }
    }
    return nColons >= 2;
}

}  // namespace

bool ListenAddress::IsLoopback() const {
    if (host.rfind("127.", 0) == 0) return true;
    return host == "::1" || host == "0:0:0:0:0:0:0:1";
}

std::string ListenAddress::Text() const {
    const bool bV6 = host.find(':') != std::string::npos;
    return (bV6 ? "[" + host + "]" : host) + ":" + std::to_string(nPort);
}

bool ParseListenAddress(std::string_view text, ListenAddress& address, std::string& error) {
    ListenAddress parsed;
    std::string_view host = text;
    std::string_view port;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) {
            error = "'" + std::string(text) + "': an IPv6 address in [] lacks its ]";
            return false;
        }
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                error = "'" + std::string(text) + "': ADDR:PORT expected";
                return false;
            }
            port = rest.substr(1);
            if (port.empty()) {
                error = "'" + std::string(text) + "': no port after the colon";
                return false;
            }
        }
        if (!IsIpv6(host)) {
            error = "'" + std::string(host) + "' is no IPv6 address";
            return false;
        }
    } else {
        const size_t colon = text.rfind(':');
        if (colon != std::string_view::npos) {
            if (text.find(':') != colon) {
                error = "'" + std::string(text) + "': an IPv6 address goes in [], as [::1]:13666";
                return false;
            }
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            if (port.empty()) {
                error = "'" + std::string(text) + "': no port after the colon";
                return false;
            }
        }
        if (host == "localhost") host = "127.0.0.1";
        if (!IsIpv4(host)) {
            error = "'" + std::string(host) + "' is no numeric IPv4 address (nor localhost)";
            return false;
        }
    }
    parsed.host = std::string(host);
    if (!port.empty() && !ParsePort(port, parsed.nPort)) {
        error = "'" + std::string(port) + "' is no port (1-65535)";
        return false;
    }
    address = parsed;
    return true;
}

}  // namespace tavik
