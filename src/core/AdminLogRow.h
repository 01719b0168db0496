#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

class QSqlError;

namespace AdminLog {

// One row of 管理员日志 on the given connection, so that a booking writes it inside its transaction.
bool insertRow(const QSqlDatabase &db, const QString &event, const QString &note, const QString &operatorName,
               const QDateTime &moment, QSqlError *error);
// One row for the operator logged in, now, on the shared connection; error (when given) says in the
// shop's words why it was not written.
bool writeNote(const QString &event, const QString &note, QString *error = nullptr);

} // namespace AdminLog
