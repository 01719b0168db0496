#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// One whole write of several rows: begun when made, rolled back when it goes out of scope without a
// successful commit(). On the data file it begins with the write lock held (BEGIN IMMEDIATE), so two
// counters never deadlock part-way. Only one may be open on a connection: a second one on the same
// connection does not begin (isOpen() is false and error() says why), so an inner write can never
// commit or undo part of an outer one.
class Transaction
{
public:
    explicit Transaction(const QSqlDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isOpen() const { return m_open; }
    // True when everything since the begin is stored; otherwise all of it is undone and error() says why.
    bool commit();
    void rollback();
    QString error() const { return m_error; }
    // The database's own error when the begin or the commit failed there; invalid otherwise (a
    // transaction already open on the connection).
    QSqlError databaseError() const { return m_databaseError; }
    // Whether a transaction is open on the connection of that name.
    static bool isOpenOn(const QString &connectionName);

private:
    void finish();

    QSqlDatabase m_db;
    bool m_open = false;
    QString m_error;
    QSqlError m_databaseError;
};

// A long read that sees the data as it was at its first statement, however long it takes, while other
// counters go on writing: on the data file a deferred transaction (the journal keeps its view), on
// the server a repeatable-read, read-only one. It writes nothing and ends with a rollback. Like a
// Transaction it is the only one open on its connection while it lasts.
class ReadSnapshot
{
public:
    explicit ReadSnapshot(const QSqlDatabase &db);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }

private:
    QSqlDatabase m_db;
    bool m_open = false;
    QString m_error;
};
