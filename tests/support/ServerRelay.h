#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

struct TestServer;

// A relay between the program and the test server: it takes TCP connections on 127.0.0.1 and carries
// each to the server's Unix socket, on a thread of its own (the program waits on the server on its
// thread). It can cut a link at the next COMMIT that passes: before the COMMIT reaches the server, or
// after the server has answered it, the answer never arriving.
class ServerRelay
{
public:
    enum class Cut { BeforeCommit, AfterCommit };

    explicit ServerRelay(const TestServer &server);
    ~ServerRelay();
    ServerRelay(const ServerRelay &) = delete;
    ServerRelay &operator=(const ServerRelay &) = delete;

    bool ok() const { return m_listener >= 0; }
    int port() const { return m_port; }
    // Cuts the link that carries the next COMMIT, as said; once.
    void cutAtNextCommit(Cut how);
    // The cut asked for has been made.
    bool hasCut() const { return !m_armed.load() && m_cuts.load() > 0; }

private:
    void run();

    QString m_serverSocket;
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_armed{false};
    std::atomic<Cut> m_how{Cut::BeforeCommit};
    std::atomic<int> m_cuts{0};
    std::thread m_thread;
};
