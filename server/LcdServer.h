// CLcdServer: the protocol server's sockets and clients. It listens on one
// address, takes connections up to its limit, reads what each client sends a
// line at a time into its session and sends back the session's replies. It
// never waits: every socket is non-blocking and watched by the program's
// loop. A client that sends a line longer than the limit is told so and the
// line dropped; one whose replies pile up unread beyond the limit (it stalls,
// or floods without reading) is dropped, as is one that has gone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/Socket.h"
#include "server/ClientSession.h"

namespace tavik {

class CLcdServer {
public:
    typedef std::function<void(const std::string& text)> LogFn;

    CLcdServer(IScreenHost& host, const ServerLimits& limits, LogFn log);
    ~CLcdServer();
    CLcdServer(const CLcdServer&) = delete;
    CLcdServer& operator=(const CLcdServer&) = delete;

    // Listens on address; false, with why in error, when it cannot.
    bool Listen(const ListenAddress& address, std::string& error);
    // Every client dropped and the socket closed.
    void Stop();
    unsigned short Port() const { return m_listener.LocalPort(); }

    // Sends what the sessions have to send, as far as the sockets take it,
    // and drops the clients that asked to go or fell too far behind.
    void Flush();
    size_t ClientCount() const { return m_connections.size(); }

private:
    struct CConnection {
        CSocket socket;
        std::unique_ptr<CClientSession> session;
        std::string input;      // the line begun, not yet ended
        bool bTooLong = false;  // the rest of a line too long is dropped
        int nId = 0;
    };

    void OnAccept();
    void OnReadable(int nId);
    // False when the connection is to be dropped.
    bool Send(CConnection& connection);
    void Drop(int nId, const char* pszWhy);
    CConnection* Find(int nId);

    IScreenHost& m_host;
    ServerLimits m_limits;
    LogFn m_log;
    CSocket m_listener;
    std::vector<std::unique_ptr<CConnection>> m_connections;
    int m_nNextId = 1;
    bool m_bFullTold = false;
};

}  // namespace tavik
