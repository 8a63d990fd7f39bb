// The sockets on Linux: non-blocking, close-on-exec, watched by the loop's epoll.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "afx/AfxLoop.h"
#include "net/Socket.h"

namespace tavik {

CSocket::~CSocket() { Close(); }

CSocket::CSocket(CSocket&& other) noexcept
    : m_handle(std::exchange(other.m_handle, kNone)), m_nWatch(std::exchange(other.m_nWatch, 0)) {}

CSocket& CSocket::operator=(CSocket&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, kNone);
        m_nWatch = std::exchange(other.m_nWatch, 0);
    }
    return *this;
}

void CSocket::Close() {
    Unwatch();
    if (m_handle != kNone) close(static_cast<int>(m_handle));
    m_handle = kNone;
}

bool CSocket::Listen(const ListenAddress& address, std::string& error) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* pFound = nullptr;
    const std::string port = std::to_string(address.nPort);
    const int nFound = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &pFound);
    if (nFound != 0 || pFound == nullptr) {
        error = address.Text() + ": " + gai_strerror(nFound);
        return false;
    }
    const int fd = socket(pFound->ai_family, pFound->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          pFound->ai_protocol);
    if (fd < 0) {
        error = address.Text() + ": " + std::strerror(errno);
        freeaddrinfo(pFound);
        return false;
    }
    const int nOn = 1;
    // A restarted program takes its port back at once, not after TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    // An IPv6 address is only that: "::" does not take the IPv4 port too.
    if (pFound->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &nOn, sizeof nOn);
    const bool bBound = bind(fd, pFound->ai_addr, pFound->ai_addrlen) == 0 && listen(fd, 8) == 0;
    const int nError = errno;
    freeaddrinfo(pFound);
    if (!bBound) {
        error = address.Text() + ": " + std::strerror(nError);
        close(fd);
        return false;
    }
    m_handle = fd;
    return true;
}

bool CSocket::Accept(CSocket& connection) {
    if (m_handle == kNone) return false;
    const int fd =
        accept4(static_cast<int>(m_handle), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return false;
    connection.Close();
    connection.m_handle = fd;
    return true;
}

int CSocket::Receive(char* pBuffer, int nSize) {
    if (m_handle == kNone) return -1;
    for (;;) {
        const ssize_t n = recv(static_cast<int>(m_handle), pBuffer, static_cast<size_t>(nSize), 0);
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return -1;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

int CSocket::Send(const char* pData, int nSize) {
    if (m_handle == kNone) return -1;
    for (;;) {
        // MSG_NOSIGNAL: a peer gone is a failed send, not a SIGPIPE.
        const ssize_t n =
            send(static_cast<int>(m_handle), pData, static_cast<size_t>(nSize), MSG_NOSIGNAL);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

unsigned short CSocket::LocalPort() const {
    sockaddr_storage local{};
    socklen_t nSize = sizeof local;
    if (m_handle == kNone ||
        getsockname(static_cast<int>(m_handle), reinterpret_cast<sockaddr*>(&local), &nSize) != 0)
        return 0;
    if (local.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
}

void CSocket::Watch(std::function<void()> onEvent) {
    Unwatch();
    if (m_handle == kNone) return;
    m_nWatch = AfxWatchInput(static_cast<int>(m_handle), std::move(onEvent));
}

void CSocket::Unwatch() {
    if (m_nWatch != 0) AfxUnwatchInput(m_nWatch);
    m_nWatch = 0;
}

}  // namespace tavik

namespace tavik {

void LogLine(const std::string& text) {
    std::string shown;
    for (char c : text) shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, shown.c_str());
}

}  // namespace tavik
