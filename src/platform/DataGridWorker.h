#pragma once

#include "DataGridQuery.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <deque>
#include <optional>

// Runs a grid's statements on a thread of its own, over its own connection to the window's database
// (a clone of it, opened in that thread), so the window keeps answering while the database counts,
// sums or sorts a large table. Results come back by the signal `answered`. A server connection is
// closed once the worker has had nothing to do for a moment, so list windows left open do not use up
// the server's connections; a data file connection stays open (opening one costs the key derivation).
class DataGridWorker : public QThread
{
    Q_OBJECT

public:
    enum class Kind { Page, Summary, Values };

    struct Job
    {
        int generation = 0;   // the grid's state the job belongs to
        Kind kind = Kind::Page;
        int tag = 0;          // page: the first row; values: the column
        int span = 0;         // page: the number of rows asked for
        bool fromEnd = false; // page: the statement reads the rows backwards
        SqlStatement statement;

        bool sameAs(const Job &other) const
        {
            return generation == other.generation && kind == other.kind && tag == other.tag && span == other.span
                && fromEnd == other.fromEnd;
        }
    };

    struct Result
    {
        int generation = 0;
        Kind kind = Kind::Page;
        int tag = 0;
        int span = 0;
        bool fromEnd = false;
        QStringList fields;
        QList<QVariantList> rows;
        QString error;   // empty on success
    };

    explicit DataGridWorker(const QString &connectionName, QObject *parent = nullptr);
    ~DataGridWorker() override;

    void post(const Job &job);
    // Drops the page jobs that have not started and queues this one instead, unless it is running.
    void replacePages(const Job &page);
    // Drops every job that has not started.
    void dropPending();

Q_SIGNALS:
    void answered(const DataGridWorker::Result &result);

protected:
    void run() override;

private:
    enum class Next { Job, Idle, Stop };

    Next nextJob(Job *job, bool mayIdle);
    Result execute(const Job &job, const QString &connection);
    QString openConnection(const QString &name) const;

    QString m_source;
    bool m_closeWhenIdle = false;
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Job> m_jobs;
    std::optional<Job> m_running;
    bool m_stopping = false;
};

Q_DECLARE_METATYPE(DataGridWorker::Result)
