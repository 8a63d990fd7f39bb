// TCP sockets for a server that lives in the program's own loop: every socket
// is non-blocking, and the loop calls back when one has something to read, a
// connection to take or has closed. On Linux through the loop's epoll
// (afx/AfxLoop.h); on Windows through WSAAsyncSelect to a message-only window
// of this layer's own, whose messages the dialog's modal loop dispatches.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tavik {

// Where a server listens: a numeric IPv4 or IPv6 address and a port.
struct ListenAddress {
    std::string host = "127.0.0.1";
    unsigned short nPort = 13666;
    // The address is this machine's own loopback (127.0.0.0/8, ::1).
    bool IsLoopback() const;
    // "127.0.0.1:13666", "[::1]:13666"
    std::string Text() const;
};

// "ADDR:PORT", "[IPV6]:PORT", "ADDR" (the port 13666) or "localhost[:PORT]";
// the address numeric, so that no name is looked up. False, with why in
// error, for anything else.
bool ParseListenAddress(std::string_view text, ListenAddress& address, std::string& error);

// One socket, closed with its owner.
class CSocket {
public:
    CSocket() = default;
    ~CSocket();
    CSocket(CSocket&& other) noexcept;
    CSocket& operator=(CSocket&& other) noexcept;
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    bool IsOpen() const { return m_handle != kNone; }
    void Close();

    // A listening socket on address; false, with the system's reason in error.
    bool Listen(const ListenAddress& address, std::string& error);
    // The next connection waiting on a listening socket, non-blocking; false
    // when none is waiting.
    bool Accept(CSocket& connection);
    // What arrived: >0 bytes read, 0 when nothing is there yet, -1 when the
    // peer has closed or the connection failed.
    int Receive(char* pBuffer, int nSize);
    // Bytes the system took (0 when its buffer is full), or -1 when the
    // connection failed.
    int Send(const char* pData, int nSize);
    // The port a listening socket has (for one asked to listen on port 0).
    unsigned short LocalPort() const;

    // Calls onEvent from the program's loop whenever the socket has something
    // to read or accept, or has closed; until Unwatch or Close. One watch a
    // socket.
    void Watch(std::function<void()> onEvent);
    void Unwatch();

    static constexpr intptr_t kNone = -1;

private:
    intptr_t m_handle = kNone;
    int m_nWatch = 0;
};

}  // namespace tavik

namespace tavik {

// One line in the program's log, as its other messages go: on stderr, after
// the program's name, on Linux (the journal, for the service); to the
// debugger's output on Windows.
void LogLine(const std::string& text);

}  // namespace tavik
