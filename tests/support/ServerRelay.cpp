/*
 * Passes bytes between TCP clients on the loopback address and the server's Unix socket, and can
 * break one connection at a chosen commit. The constructor opens the listener and the wake pipe,
 * then starts a thread whose loop in run() owns the connections and does all the relaying. The
 * caller's thread arms a cut through atomics, and the loop checks for it on data coming from a
 * client. The destructor stops the loop, waits for the thread and only then closes what the thread
 * was polling.
 */
#include "ServerRelay.h"

#include "TestSupport.h"

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One relayed connection. A client of -1 marks a closed link, which run() takes out of its list at
// the end of the round.
struct Link
{
    int client = -1;
    int server = -1;
};

int connectToServer(const QString &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    // The name must be shorter than sun_path, not equal to it, so that the zeroed address keeps a
    // terminating zero after the copy.
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    memcpy(address.sun_path, name.constData(), name.size());
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// send() may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a vanished peer into a false result; without it SIGPIPE would end the whole test process.
bool sendAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

// A simple-query message of the client that commits ('Q', its length, the text).
bool isCommit(const QByteArray &data)
{
    return data.startsWith('Q') && data.mid(5).trimmed().toUpper().startsWith("COMMIT");
}

// Resets the descriptors as well as closing them, so that the -1 is seen later and no number is
// closed twice after the system has reused it.
void closeLink(Link &link)
{
    close(link.client);
    close(link.server);
    link = {};
}

} // namespace

ServerRelay::ServerRelay(const TestServer &server)
    : m_serverSocket(server.host + QStringLiteral("/.s.PGSQL.") + QString::number(server.port))
{
    // The port is left at zero, so the system picks a free one and getsockname() reads it back.
    // pipe() comes last in the chain, so on failure only the listener needs closing.
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0
        || listen(m_listener, 16) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0
        || pipe(m_wake) != 0) {
        if (m_listener >= 0)
            close(m_listener);
        // Makes ok() false and tells the destructor that there is no thread to join.
        m_listener = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

ServerRelay::~ServerRelay()
{
    if (m_listener < 0)
        return;
    // Set before the wake byte is written, so the loop finds it when poll() returns. Were the byte
    // not written, the poll timeout of one second would still end the loop.
    m_stopping = true;
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = write(m_wake[1], &wake, 1);
    m_thread.join();
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
}

void ServerRelay::cutAtNextCommit(Cut how)
{
    // The kind of cut is stored before arming, because the relay thread reads it once it sees
    // m_armed.
    m_how = how;
    m_armed = true;
}

void ServerRelay::run()
{
    QList<Link> links;
    while (!m_stopping) {
        QList<pollfd> fds{{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // Each link adds two entries after the two fixed ones, client first, so link 0 is at 2 and
        // 3 and link 1 at 4 and 5.
        for (const Link &link : std::as_const(links)) {
            fds.append({link.client, POLLIN, 0});
            fds.append({link.server, POLLIN, 0});
        }
        if (poll(fds.data(), nfds_t(fds.size()), 1000) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int client = accept(m_listener, nullptr, nullptr);
            const int server = client >= 0 ? connectToServer(m_serverSocket) : -1;
            if (server >= 0)
                links.append({client, server});
            else if (client >= 0)
                close(client);
        }
        for (qsizetype i = 0; i < links.size(); ++i) {
            Link &link = links[i];
            const pollfd &fromClient = fds[2 + 2 * i];
            const pollfd &fromServer = fds[3 + 2 * i];
            char buffer[65536];
            // Hang-ups and errors are taken as readable too, so that recv() reports them and the
            // link gets closed.
            if (fromServer.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = recv(link.server, buffer, sizeof buffer, 0);
                if (got <= 0 || !sendAll(link.client, buffer, got)) {
                    closeLink(link);
                    continue;
                }
            }
            if (fromClient.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = recv(link.client, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    closeLink(link);
                    continue;
                }
                const QByteArray data(buffer, got);
                if (m_armed && isCommit(data)) {
                    // For a cut before the commit nothing is sent, so the server loses the
                    // connection with the COMMIT unseen.
                    if (m_how == Cut::AfterCommit && sendAll(link.server, buffer, got)) {
                        // The server's answer is read, so the commit is done, and never passed on.
                        pollfd answer{link.server, POLLIN, 0};
                        if (poll(&answer, 1, 10000) > 0)
                            recv(link.server, buffer, sizeof buffer, 0);
                    }
                    // Counted before disarming, so hasCut() cannot find the relay disarmed with
                    // the first cut not yet counted.
                    ++m_cuts;
                    m_armed = false;
                    closeLink(link);
                    continue;
                }
                if (!sendAll(link.server, buffer, got))
                    closeLink(link);
            }
        }
        // Closed links leave only after the loop, since removing one earlier would shift the rest
        // away from their poll entries.
        links.removeIf([](const Link &link) { return link.client < 0; });
    }
    for (Link &link : links)
        closeLink(link);
}
