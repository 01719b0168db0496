/*
 * Walks a query's rows from first to last and hands each to a visitor, as raw values or as the
 * text the grid shows. The constructor runs a statement that returns no rows, just to learn the
 * fields and match them to grid columns; forEachRow() depends on that match and runs the real
 * statement. Failures of either end up in m_error as a description.
 */
#include "DataGridRows.h"

#include "Connection.h"
#include "DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace {

bool run(QSqlQuery &q, const SqlStatement &statement)
{
    // Must be set before the statement runs; it spares keeping rows already passed.
    q.setForwardOnly(true);
    if (!q.prepare(statement.text))
        return false;
    for (const QVariant &value : statement.values)
        q.addBindValue(value);
    return q.exec();
}

// A walk feeds an export or a printout, which may take longer than a window's statement is let run:
// on the server the session's statement limit is lifted while it lasts, and put back after.
class StatementLimitLifted
{
public:
    explicit StatementLimitLifted(const QSqlDatabase &db)
        : m_db(db)
    {
        if (Connection::engineOf(db) != Connection::Engine::Postgres)
            return;
        QSqlQuery q(db);
        if (!q.exec(u"select current_setting('statement_timeout')"_s) || !q.next())
            return;
        const QString limit = q.value(0).toString();
        // The old limit is kept only if lifting it worked, so an empty m_limit tells the
        // destructor there is nothing to put back.
        if (q.exec(u"set statement_timeout = 0"_s))
            m_limit = limit;
    }
    ~StatementLimitLifted()
    {
        if (!m_limit.isEmpty())
            QSqlQuery(m_db).exec(u"set statement_timeout = '"_s + m_limit + u'\'');
    }
    // A copy would put the limit back when it died, while the walk was still running.
    StatementLimitLifted(const StatementLimitLifted &) = delete;
    StatementLimitLifted &operator=(const StatementLimitLifted &) = delete;

private:
    QSqlDatabase m_db;
    QString m_limit;
};

} // namespace

DataGridRows::DataGridRows(const QSqlDatabase &db, const DataGridQuery &query,
                           const QList<DataGridColumn> &columns, Form form, bool empty, qint64 rowCount)
    : m_connection(db.connectionName()), m_statement(query.rows()), m_columns(columns), m_empty(empty),
      m_rowCount(empty ? 0 : rowCount)
{
    // With no fields learned, forEachRow() returns at once.
    if (query.isEmpty())
        return;
    QSqlQuery q(db);
    if (!run(q, query.fields())) {
        m_error = DatabaseError::describe(q.lastError());
        return;
    }
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i) {
        m_fields.append(record.fieldName(i));
        // -1 hands the value on raw, as for a field without a grid column or any form but Shown.
        int shownAs = -1;
        for (int c = 0; c < m_columns.size() && form == Form::Shown; ++c) {
            if (m_columns[c].field.compare(record.fieldName(i), Qt::CaseInsensitive) == 0)
                shownAs = c;
        }
        m_shownAs.append(shownAs);
    }
}

void DataGridRows::forEachRow(const std::function<bool(const QVariantList &)> &visit) const
{
    if (m_empty || m_fields.isEmpty())
        return;
    // Declared before the query, so it is destroyed after it and the limit returns once the query
    // is gone.
    const StatementLimitLifted unlimited(QSqlDatabase::database(m_connection, false));
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!run(q, m_statement)) {
        m_error = DatabaseError::describe(q.lastError());
        return;
    }
    const int count = int(m_fields.size());
    QVariantList row;
    while (q.next()) {
        row.clear();
        for (int i = 0; i < count; ++i) {
            const int shownAs = m_shownAs[i];
            row.append(shownAs >= 0 ? QVariant(m_columns[shownAs].displayText(q.value(i))) : q.value(i));
        }
        // A visitor that returns false ends the walk early, which sets no error.
        if (!visit(row))
            return;
    }
    // next() is false both at the end and on a failure midway; only the error tells them apart.
    if (q.lastError().isValid())
        m_error = DatabaseError::describe(q.lastError());
}
