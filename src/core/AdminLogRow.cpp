/*
 * Writes rows of 管理员日志 with one prepared insert. writeNote supplies the shared connection, the
 * logged-in operator and the present time to insertRow, and turns a driver error into readable
 * text.
 */
#include "AdminLogRow.h"

#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace AdminLog {

// error must point to a real object: it is written without a null check, though only on failure.
bool insertRow(const QSqlDatabase &db, const QString &event, const QString &note, const QString &operatorName,
               const QDateTime &moment, QSqlError *error)
{
    QSqlQuery q(db);
    q.prepare(u"insert into 管理员日志 (事件, 日期, 管理员, 说明) values (?, ?, ?, ?)"_s);
    // Bound in the order of the columns, not of the parameters, so the note goes last.
    q.addBindValue(event);
    q.addBindValue(moment);
    q.addBindValue(operatorName);
    q.addBindValue(note);
    if (q.exec())
        return true;
    *error = q.lastError();
    return false;
}

bool writeNote(const QString &event, const QString &note, QString *error)
{
    QSqlError failure;
    if (insertRow(Session::db(), event, note, Session::operatorName(), Clock::now(), &failure))
        return true;
    if (error)
        *error = DatabaseError::describe(failure);
    return false;
}

} // namespace AdminLog
