#pragma once

#include "DataGridKeys.h"
#include "DataGridQuery.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <deque>
#include <memory>
#include <optional>

// Runs a grid's statements on a thread of its own, over its own connection to the window's database
// (a clone of it, opened in that thread), so the window keeps answering while the database counts,
// sums or sorts a large table. Results come back by the signal `answered`. A server connection is
// closed once the worker has had nothing to do for ten seconds, so list windows left open do not use up
// the server's connections; a data file connection stays open (opening one costs the key derivation).
//
// Grids take their workers with take() and give them back with giveBack(): a few are kept per
// connection, so the next list opens on a connection that is open and a cache that is warm.
class DataGridWorker : public QThread
{
    Q_OBJECT

public:
    enum class Kind { Page, Summary, Values, Keys };
    // How a page's statement reads its rows: in the list's order, from its end back, or by key.
    enum class Read { Forward, FromEnd, ByKeys };

    struct Job
    {
        int generation = 0;   // the grid's state the job belongs to
        Kind kind = Kind::Page;
        int tag = 0;          // page: the first row; values: the column
        int span = 0;         // page: the number of rows asked for; keys: the number expected
        Read read = Read::Forward;
        SqlStatement statement;
        int lease = 0;        // set by the worker: which grid's use of it posted the job
        // Keys on the data file: the statement gives them unordered, the worker sorts them so.
        std::optional<Qt::SortOrder> orderHere;

        bool sameAs(const Job &other) const
        {
            return lease == other.lease && generation == other.generation && kind == other.kind && tag == other.tag && span == other.span
                && read == other.read;
        }
    };

    struct Result
    {
        int generation = 0;
        Kind kind = Kind::Page;
        int tag = 0;
        int span = 0;
        Read read = Read::Forward;
        QStringList fields;
        QList<QVariantList> rows;                  // keys: none
        std::shared_ptr<const DataGridKeys> keys;  // keys only
        QString error;   // empty on success
        bool cycledCache = false;   // the statement read more of its table than the cache holds
    };

    // A worker for a grid on this connection: a kept one when there is one, else a new one.
    static DataGridWorker *take(const QString &connectionName);
    // Ends the grid's use of the worker: its jobs are dropped and none of them is answered any more.
    // The worker is kept for the next grid, or ends once its running statement is done.
    static void giveBack(DataGridWorker *worker);
    // Starts workers for this connection ahead of the first list, so that it does not wait for their
    // connections (on a data file each costs the key derivation). Nothing for a server connection.
    static void prepare(const QString &connectionName, int count);
    // Ends the kept workers of a connection that is being closed.
    static void forget(const QString &connectionName);

    void post(const Job &job);
    // Drops the page jobs that have not started and queues this one instead, unless it is running.
    void replacePages(const Job &page);
    // Drops every job that has not started.
    void dropPending();
    // The list is on a table too big for the cache (the grid's other worker found so): its next
    // statements read through a small one.
    void streamFromNowOn();

Q_SIGNALS:
    void answered(const DataGridWorker::Result &result);

protected:
    void run() override;

private:
    enum class Next { Job, Idle, Stop };

    explicit DataGridWorker(const QString &connectionName);
    ~DataGridWorker() override;
    static void stopAll();
    void stop();
    void endLease();
    void emitIfCurrent(const Job &job, const Result &result);

    Next nextJob(Job *job, bool mayIdle);
    Result execute(const Job &job, const QString &connection);
    Result sortKeys(const Job &job, const QString &connection);
    QString openConnection(const QString &name);
    void setCache(const QString &connection, int kib);
    void sizeCacheForList(const QString &connection, int lease);
    bool cycledCache(const QString &connection, long long pagesBefore) const;
    void streamThroughSmallCache(const QString &connection);

    QString m_source;
    int m_opening = 0;   // which opening of the source connection the worker's clone belongs to
    bool m_closeWhenIdle = false;
    // The data file connection's page size (0 on a server), its cache's size now, and the lease it
    // was set for: each list starts with the large cache. Used by the worker's thread alone.
    int m_pageSize = 0;
    int m_cacheKib = 0;
    int m_cacheLease = -1;
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Job> m_jobs;
    std::optional<Job> m_running;
    bool m_stopping = false;
    int m_lease = 0;   // bumped when a grid gives the worker back
    int m_streamingLease = -1;   // the lease whose list streams (streamFromNowOn)
};

Q_DECLARE_METATYPE(DataGridWorker::Result)
