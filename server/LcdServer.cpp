/*
 * Carries bytes between the clients' sockets and their sessions. The listener's callback gives an
 * accepted socket a session and a fresh id; that socket's own callback then reads a chunk, cuts it
 * at newlines, hands the lines within the limit to the session and sends what the session put in
 * its output. Flush sends output that is still waiting between reads. A single client leaves
 * through Drop, by its id, while Stop clears them all.
 */
#include "server/LcdServer.h"

#include <algorithm>
#include <utility>

namespace tavik {

namespace {

// Read at most this much from one client at a time, so that one that floods
// has the loop only as long as another.
const int kReadChunk = 4096;

}  // namespace

CLcdServer::CLcdServer(IScreenHost& host, const ServerLimits& limits, LogFn log)
    : m_host(host), m_limits(limits), m_log(std::move(log)) {}

CLcdServer::~CLcdServer() { Stop(); }

// Stop comes first, so a failed call leaves the server with no listener and no clients, even if it
// was listening before.
bool CLcdServer::Listen(const ListenAddress& address, std::string& error) {
    Stop();
    if (!m_listener.Listen(address, error)) return false;
    m_listener.Watch([this] { OnAccept(); });
    return true;
}

void CLcdServer::Stop() {
    m_listener.Close();
    // Each session's screens leave the display as it goes.
    while (!m_connections.empty()) m_connections.pop_back();
}

void CLcdServer::OnAccept() {
    CSocket socket;
    while (m_listener.Accept(socket)) {
        if (m_connections.size() >= m_limits.nClients) {
            // Taken and closed at once, so that the waiting ones do not fill
            // the queue; said once until there is room again.
            if (!m_bFullTold && m_log)
                m_log("a client turned away: " + std::to_string(m_limits.nClients) +
                      " clients already");
            m_bFullTold = true;
            socket.Close();
            continue;
        }
        auto connection = std::make_unique<CConnection>();
        connection->socket = std::move(socket);
        connection->session = std::make_unique<CClientSession>(m_host, m_limits);
        connection->nId = m_nNextId++;
        const int nId = connection->nId;
        // The callback holds the id, not a pointer: once the connection is dropped, Find gives
        // null and a late call does nothing.
        connection->socket.Watch([this, nId] { OnReadable(nId); });
        m_connections.push_back(std::move(connection));
    }
}

CLcdServer::CConnection* CLcdServer::Find(int nId) {
    for (const std::unique_ptr<CConnection>& connection : m_connections)
        if (connection->nId == nId) return connection.get();
    return nullptr;
}

void CLcdServer::OnReadable(int nId) {
    CConnection* pConnection = Find(nId);
    if (pConnection == nullptr) return;
    CConnection& connection = *pConnection;
    char buffer[kReadChunk];
    const int nRead = connection.socket.Receive(buffer, kReadChunk);
    // Zero leaves the connection as it is, to be read at a later call; only a negative result ends
    // it, and without a log line.
    if (nRead == 0) return;
    if (nRead < 0) {
        Drop(nId, nullptr);
        return;
    }
    CClientSession& session = *connection.session;
    size_t nStart = 0;
    for (int i = 0; i < nRead; ++i) {
        if (buffer[i] != '\n') continue;
        const size_t nEnd = static_cast<size_t>(i);
        // This newline ends a line already answered as too long, so nothing more is said and the
        // next line starts afresh.
        if (connection.bTooLong) {
            connection.bTooLong = false;
        } else if (connection.input.size() + (nEnd - nStart) > m_limits.nLine) {
            session.Output() += "huh? Line too long\n";
        } else {
            // The line may have begun in earlier reads: "ab" held in input and "c\n" now read give
            // the session "abc", without the newline.
            connection.input.append(buffer + nStart, nEnd - nStart);
            session.HandleLine(connection.input);
        }
        connection.input.clear();
        nStart = nEnd + 1;
        // Lines after the one that made the session want to close are not handled.
        if (session.WantsClose()) break;
    }
    // What follows the last newline is kept for the next read. With a limit of 10, 8 bytes held
    // and 5 more make 13, which is too long before any newline has come.
    if (!session.WantsClose() && !connection.bTooLong && nStart < static_cast<size_t>(nRead)) {
        const size_t nRest = static_cast<size_t>(nRead) - nStart;
        if (connection.input.size() + nRest > m_limits.nLine) {
            // Told now; the rest of it, up to its newline, goes unread.
            session.Output() += "huh? Line too long\n";
            connection.input.clear();
            connection.bTooLong = true;
        } else {
            connection.input.append(buffer + nStart, nRest);
        }
    }
    if (session.WantsClose()) {
        // The last replies get one try; what the socket does not take now goes with the
        // connection.
        Send(connection);
        Drop(nId, nullptr);
        return;
    }
    if (!Send(connection)) Drop(nId, "its replies went unread");
}

bool CLcdServer::Send(CConnection& connection) {
    std::string& output = connection.session->Output();
    while (!output.empty()) {
        const int nChunk = static_cast<int>(std::min<size_t>(output.size(), 64 * 1024));
        const int nSent = connection.socket.Send(output.data(), nChunk);
        if (nSent < 0) return false;
        // The socket takes no more for now; the rest stays at the front of the output for the next
        // Send.
        if (nSent == 0) break;
        output.erase(0, static_cast<size_t>(nSent));
    }
    return output.size() <= m_limits.nOutput;
}

void CLcdServer::Flush() {
    // Drop erases from m_connections, so the ids are gathered first and dropped once the loop over
    // that list is done.
    std::vector<std::pair<int, const char*>> dropped;
    for (const std::unique_ptr<CConnection>& connection : m_connections) {
        if (connection->session->WantsClose())
            dropped.emplace_back(connection->nId, nullptr);
        else if (!Send(*connection))
            dropped.emplace_back(connection->nId, "its replies went unread");
    }
    for (const auto& drop : dropped) Drop(drop.first, drop.second);
}

void CLcdServer::Drop(int nId, const char* pszWhy) {
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [&](const std::unique_ptr<CConnection>& c) { return c->nId == nId; });
    if (it == m_connections.end()) return;
    if (pszWhy != nullptr && m_log) m_log(std::string("a client dropped: ") + pszWhy);
    // Out of the list before the session goes, so that nothing its going
    // sets off reaches it.
    std::unique_ptr<CConnection> connection = std::move(*it);
    m_connections.erase(it);
    connection.reset();
    // With room again, the next client turned away is logged anew.
    if (m_connections.size() < m_limits.nClients) m_bFullTold = false;
}

}  // namespace tavik
