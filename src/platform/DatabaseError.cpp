#include "DatabaseError.h"

#include <QSqlError>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace DatabaseError {

namespace {

// The data file's driver gives SQLite's extended result code; the server's gives the SQLSTATE.
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;
constexpr int SqliteConstraintUnique = 2067;
constexpr int SqliteConstraintPrimaryKey = 1555;

// SQLite's codes are numbers of at most four digits; a SQLSTATE always has five characters, and many
// of them are digits alone (23505), so the length tells them apart.
bool isSqliteCode(const QString &code, int *value)
{
    constexpr qsizetype SqlStateLength = 5;
    bool ok = false;
    *value = code.toInt(&ok);
    return ok && code.size() < SqlStateLength;
}

// The PostgreSQL client library reports a dropped link in its own words, without a SQLSTATE; Qt's
// driver says "connection pointer is NULL" for a connection whose reopening did not succeed.
bool readsAsLostLink(const QString &text)
{
    static const QStringList phrases = {u"server closed the connection"_s, u"no connection to the server"_s,
                                        u"terminating connection"_s, u"could not receive data"_s,
                                        u"could not send data"_s, u"connection to server"_s,
                                        u"SSL connection has been closed"_s, u"connection pointer is NULL"_s};
    for (const QString &phrase : phrases) {
        if (text.contains(phrase, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

Kind classify(const QSqlError &error)
{
    // A statement that failed without a word: the server's driver does so when its link is gone, and
    // Qt when the connection is closed (after a reconnection that did not succeed).
    if (!error.isValid())
        return Kind::ConnectionLost;
    const QString code = error.nativeErrorCode();
    int sqlite = 0;
    if (isSqliteCode(code, &sqlite)) {
        if ((sqlite & 0xff) == SqliteBusy || (sqlite & 0xff) == SqliteLocked)
            return Kind::Busy;
        if (sqlite == SqliteConstraintUnique || sqlite == SqliteConstraintPrimaryKey)
            return Kind::Duplicate;
        return Kind::Other;
    }
    if (code == u"23505")
        return Kind::Duplicate;
    // lock_not_available, query_canceled (the statement time-out), deadlock, serialization failure
    if (code == u"55P03" || code == u"57014" || code == u"40P01" || code == u"40001")
        return Kind::Busy;
    // connection exceptions, and the server shutting down or restarting
    if (code.startsWith(u"08") || code == u"57P01" || code == u"57P02" || code == u"57P03")
        return Kind::ConnectionLost;
    if (error.type() == QSqlError::ConnectionError || readsAsLostLink(error.databaseText())
        || readsAsLostLink(error.driverText()))
        return Kind::ConnectionLost;
    return Kind::Other;
}

QString describe(const QSqlError &error)
{
    switch (classify(error)) {
    case Kind::Busy:
        return u"另一个收银台正在保存，请稍后再试。"_s;
    case Kind::ConnectionLost:
        return u"与数据库服务器的连接已断开，请稍后再试。"_s;
    case Kind::Duplicate:
        return u"这条数据已经存在，没有保存。"_s;
    case Kind::Other:
        break;
    }
    const QString detail = error.text().trimmed();
    return detail.isEmpty() ? u"数据库操作失败。"_s : u"数据库操作失败: "_s + detail;
}

} // namespace DatabaseError
