#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

class QSqlError;

namespace AdminLog {

// One row of 管理员日志 on the given connection, so that a booking writes it inside its transaction.
bool insertRow(const QSqlDatabase &db, const QString &event, const QString &note, const QString &operatorName,
               const QDateTime &moment, QSqlError *error);

} // namespace AdminLog
