// The sockets on Windows: Winsock 2, made non-blocking and watched by
// WSAAsyncSelect, which posts their news to a message-only window of this
// layer's own. Whatever modal loop runs on the thread (the dialog's, a
// message box's) dispatches them, so nothing waits on a socket.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <map>
#include <utility>

#include "net/Socket.h"

namespace tavik {

namespace {

const UINT kSocketMessage = WM_APP + 0x40;

bool EnsureWinsock() {
    static bool s_bStarted = false;
    if (!s_bStarted) {
        WSADATA data;
        s_bStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    return s_bStarted;
}

std::map<SOCKET, std::function<void()>>& Watches() {
    static std::map<SOCKET, std::function<void()>> s_watches;
    return s_watches;
}

LRESULT CALLBACK SocketWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kSocketMessage) return DefWindowProcW(hWnd, message, wParam, lParam);
    auto it = Watches().find(static_cast<SOCKET>(wParam));
    // A socket closed after its news was posted: nothing to tell.
    if (it == Watches().end()) return 0;
    std::function<void()> onEvent = it->second;
    onEvent();
    return 0;
}

HWND SocketWindow() {
    static HWND s_hWnd = NULL;
    if (s_hWnd != NULL) return s_hWnd;
    WNDCLASSW wc{};
    wc.lpfnWndProc = SocketWindowProc;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = L"TavikSockets";
    RegisterClassW(&wc);
    s_hWnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                             wc.hInstance, NULL);
    return s_hWnd;
}

std::string SystemError(int nError) {
    char szText[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                   static_cast<DWORD>(nError), 0, szText, sizeof szText, NULL);
    std::string text(szText);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(nError) : text;
}

SOCKET Handle(intptr_t h) { return static_cast<SOCKET>(h); }

}  // namespace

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
    if (m_handle != kNone) closesocket(Handle(m_handle));
    m_handle = kNone;
}

bool CSocket::Listen(const ListenAddress& address, std::string& error) {
    Close();
    if (!EnsureWinsock()) {
        error = "Winsock could not start";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* pFound = nullptr;
    const std::string port = std::to_string(address.nPort);
    if (getaddrinfo(address.host.c_str(), port.c_str(), &hints, &pFound) != 0 || !pFound) {
        error = address.Text() + ": " + SystemError(WSAGetLastError());
        return false;
    }
    const SOCKET s = socket(pFound->ai_family, pFound->ai_socktype, pFound->ai_protocol);
    if (s == INVALID_SOCKET) {
        error = address.Text() + ": " + SystemError(WSAGetLastError());
        freeaddrinfo(pFound);
        return false;
    }
    // No other program may take the same port beside us.
    BOOL bOn = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&bOn), sizeof bOn);
    if (pFound->ai_family == AF_INET6) {
        DWORD dwOn = 1;
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&dwOn), sizeof dwOn);
    }
    u_long nNonBlocking = 1;
    const bool bBound = ioctlsocket(s, FIONBIO, &nNonBlocking) == 0 &&
                        bind(s, pFound->ai_addr, static_cast<int>(pFound->ai_addrlen)) == 0 &&
                        listen(s, 8) == 0;
    const int nError = WSAGetLastError();
    freeaddrinfo(pFound);
    if (!bBound) {
        error = address.Text() + ": " + SystemError(nError);
        closesocket(s);
        return false;
    }
    m_handle = static_cast<intptr_t>(s);
    return true;
}

bool CSocket::Accept(CSocket& connection) {
    if (m_handle == kNone) return false;
    const SOCKET s = accept(Handle(m_handle), nullptr, nullptr);
    if (s == INVALID_SOCKET) return false;
    // A taken connection shares its listener's WSAAsyncSelect events until it
    // gets its own; none until it is watched.
    WSAAsyncSelect(s, SocketWindow(), 0, 0);
    u_long nNonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nNonBlocking);
    connection.Close();
    connection.m_handle = static_cast<intptr_t>(s);
    return true;
}

int CSocket::Receive(char* pBuffer, int nSize) {
    if (m_handle == kNone) return -1;
    const int n = recv(Handle(m_handle), pBuffer, nSize, 0);
    if (n > 0) return n;
    if (n == 0) return -1;
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

int CSocket::Send(const char* pData, int nSize) {
    if (m_handle == kNone) return -1;
    const int n = send(Handle(m_handle), pData, nSize, 0);
    if (n >= 0) return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

unsigned short CSocket::LocalPort() const {
    sockaddr_storage local{};
    int nSize = sizeof local;
    if (m_handle == kNone ||
        getsockname(Handle(m_handle), reinterpret_cast<sockaddr*>(&local), &nSize) != 0)
        return 0;
    if (local.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
}

void CSocket::Watch(std::function<void()> onEvent) {
    Unwatch();
    if (m_handle == kNone) return;
    const HWND hWnd = SocketWindow();
    if (hWnd == NULL) return;
    Watches()[Handle(m_handle)] = std::move(onEvent);
    WSAAsyncSelect(Handle(m_handle), hWnd, kSocketMessage, FD_ACCEPT | FD_READ | FD_CLOSE);
    m_nWatch = 1;
}

void CSocket::Unwatch() {
    if (m_nWatch == 0) return;
    WSAAsyncSelect(Handle(m_handle), SocketWindow(), 0, 0);
    Watches().erase(Handle(m_handle));
    m_nWatch = 0;
}

}  // namespace tavik

namespace tavik {

void LogLine(const std::string& text) { OutputDebugStringA(("Tavik: " + text + "\n").c_str()); }

}  // namespace tavik
