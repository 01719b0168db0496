#include "StatementWatch.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <libpq-fe.h>
#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;

// What the client library says it sends and receives (its trace, written on the connection's own
// thread as messages go out and come in) tells the watch, on its thread, whether a statement waits:
// a message went out after the server last said it is ready for the next one.
struct Watched
{
    ~Watched()
    {
        PQfreeCancel(cancel);
        if (trace)
            fclose(trace);
    }

    void traced(std::string_view text)
    {
        for (const char c : text) {
            if (c != '\n') {
                line.push_back(c);
                continue;
            }
            // "F<tab>length<tab>Query ..." for a message sent, "B<tab>..." for one received.
            const bool sent = line.starts_with("F\t");
            if (sent && !waiting) {
                waitingSince = Clock::now().time_since_epoch().count();
                waiting = true;
            } else if (!sent && line.find("\tReadyForQuery") != std::string::npos) {
                waiting = false;
            }
            line.clear();
        }
    }

    // How long the statement has waited for its answer; nothing while none waits.
    std::optional<std::chrono::milliseconds> unansweredFor() const
    {
        if (!waiting)
            return std::nullopt;
        const Clock::duration since(waitingSince.load());
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch() - since);
    }

    int socket = -1;
    PGcancel *cancel = nullptr;
    FILE *trace = nullptr;
    std::chrono::milliseconds limit{};
    // Written by the connection's thread only.
    std::string line;
    std::atomic<bool> waiting{false};
    std::atomic<Clock::rep> waitingSince{0};
    // The watch's own: when the waiting statement was cancelled, told by when it began waiting (a later
    // statement starts the count again).
    std::optional<Clock::time_point> cancelledAt;
    Clock::rep cancelledSince = 0;
};

ssize_t writeTrace(void *cookie, const char *data, size_t size)
{
    static_cast<Watched *>(cookie)->traced(std::string_view(data, size));
    return ssize_t(size);
}

class Watcher
{
public:
    static Watcher &instance()
    {
        static Watcher watcher;
        return watcher;
    }

    void add(const QString &name, std::shared_ptr<Watched> watched)
    {
        std::lock_guard lock(m_mutex);
        m_watched.insert(name, std::move(watched));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }

    void remove(const QString &name)
    {
        std::lock_guard lock(m_mutex);
        m_watched.remove(name);
    }

private:
    ~Watcher()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void run()
    {
        constexpr auto Interval = std::chrono::milliseconds(250);
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, Interval, [this] { return m_stopping; })) {
            // A copy: look() lets the lock go for a while, and the list may change meanwhile.
            const QList<std::shared_ptr<Watched>> watched = m_watched.values();
            for (const std::shared_ptr<Watched> &one : watched)
                look(one, lock);
        }
    }

    // Called with the lock held; lets it go while the cancel request is on its way (it connects to the
    // server, which may take a while), so that unwatch() never waits on the server.
    void look(const std::shared_ptr<Watched> &watched, std::unique_lock<std::mutex> &lock)
    {
        const std::optional<std::chrono::milliseconds> waited = watched->unansweredFor();
        if (!waited) {
            watched->cancelledAt.reset();
            return;
        }
        const Clock::rep since = watched->waitingSince;
        if (watched->cancelledAt && since != watched->cancelledSince)
            watched->cancelledAt.reset();   // a later statement
        if (!watched->cancelledAt) {
            if (*waited < watched->limit + std::chrono::seconds(StatementWatch::CancelAfterLimitSeconds))
                return;
            watched->cancelledAt = Clock::now();
            watched->cancelledSince = since;
            lock.unlock();
            char error[256];
            PQcancel(watched->cancel, error, sizeof error);
            lock.lock();
            return;
        }
        if (Clock::now() - *watched->cancelledAt < std::chrono::seconds(StatementWatch::DropAfterCancelSeconds))
            return;
        // Still watched means the socket is still the connection's: it is closed only after unwatch().
        if (m_watched.values().contains(watched))
            shutdown(watched->socket, SHUT_RDWR);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QHash<QString, std::shared_ptr<Watched>> m_watched;
    std::thread m_thread;
    bool m_stopping = false;
};

PGconn *linkOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

} // namespace

namespace StatementWatch {

void watch(const QSqlDatabase &db, int limitSeconds)
{
    PGconn *link = linkOf(db);
    if (!link || limitSeconds <= 0 || PQsocket(link) < 0)
        return;
    auto watched = std::make_shared<Watched>();
    watched->trace = fopencookie(watched.get(), "w", {nullptr, writeTrace, nullptr, nullptr});
    if (!watched->trace)
        return;
    setvbuf(watched->trace, nullptr, _IOLBF, 0);
    watched->socket = PQsocket(link);
    watched->cancel = PQgetCancel(link);
    watched->limit = std::chrono::seconds(limitSeconds);
    PQtrace(link, watched->trace);
    PQsetTraceFlags(link, PQTRACE_SUPPRESS_TIMESTAMPS);   // after PQtrace, which clears them
    Watcher::instance().add(db.connectionName(), std::move(watched));
}

void unwatch(const QSqlDatabase &db)
{
    if (PGconn *link = linkOf(db))
        PQuntrace(link);
    Watcher::instance().remove(db.connectionName());
}

} // namespace StatementWatch
