/*
 * Ties a database transaction to the lifetime of an object and keeps a second one off the same
 * connection. Transaction and ReadSnapshot share a per-thread set of connection names: each looks
 * there before it begins, enters the name once begun and removes it at the end. A begin can fail,
 * so callers check isOpen() first.
 */
#include "Transaction.h"

#include "Connection.h"
#include "DatabaseError.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Names of the connections that have a transaction open. A connection is used only on the thread
// that opened it, so each thread keeps its own (the upgrade at a first start writes on a worker).
QSet<QString> &openConnections()
{
    thread_local QSet<QString> names;
    return names;
}

} // namespace

Transaction::Transaction(const QSqlDatabase &db)
    : m_db(db)
{
    // m_open stays false on this path, so the destructor's rollback() returns at once and the
    // outer transaction goes on untouched.
    if (openConnections().contains(m_db.connectionName())) {
        m_error = u"另一个数据库操作尚未结束"_s;
        return;
    }
    if (!m_db.transaction()) {
        m_databaseError = m_db.lastError();
        m_error = DatabaseError::describe(m_databaseError);
        return;
    }
    m_open = true;
    openConnections().insert(m_db.connectionName());
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit()
{
    if (!m_open)
        return false;
    const bool committed = m_db.commit();
    if (!committed) {
        m_databaseError = m_db.lastError();
        m_error = DatabaseError::describe(m_databaseError);
        // A failed commit can leave the transaction open in the database, so it is ended before
        // finish() frees the name; the error was saved first.
        m_db.rollback();
    }
    finish();
    return committed;
}

void Transaction::rollback()
{
    if (!m_open)
        return;
    m_db.rollback();
    finish();
}

bool Transaction::isOpenOn(const QString &connectionName)
{
    return openConnections().contains(connectionName);
}

void Transaction::finish()
{
    m_open = false;
    openConnections().remove(m_db.connectionName());
}

ReadSnapshot::ReadSnapshot(const QSqlDatabase &db)
    : m_db(db)
{
    if (openConnections().contains(m_db.connectionName())) {
        m_error = u"另一个数据库操作尚未结束"_s;
        return;
    }
    const QString begin = Connection::engineOf(m_db) == Connection::Engine::Postgres
                              ? u"start transaction isolation level repeatable read, read only"_s
                              : u"begin deferred"_s;
    // Begun with a statement of its own, because QSqlDatabase::transaction() takes no mode.
    QSqlQuery q(m_db);
    if (!q.exec(begin)) {
        m_error = DatabaseError::describe(q.lastError());
        return;
    }
    m_open = true;
    openConnections().insert(m_db.connectionName());
}

ReadSnapshot::~ReadSnapshot()
{
    if (!m_open)
        return;
    m_db.rollback();
    openConnections().remove(m_db.connectionName());
}
