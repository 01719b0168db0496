#pragma once

#include "platform/Connection.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Brings the database of an existing shop up to the schema of this program. A database's version is
// 1 plus the number of upgrade steps it has had: `PRAGMA user_version` on the data file, the one row
// of 数据库版本 on the server (a server database without that table is of version 1). A new database
// is made at the latest version.
namespace SchemaUpgrade {

int latestVersion();
// The statements that note the database as being of that version.
QStringList versionStatements(Connection::Engine engine, int version);

// What one look at a data file tells before it is opened for work. The file is read as it lies (a change
// another program has not yet moved from its write-ahead log is not seen), and nothing is written to
// it or beside it: a file of another program is never switched to the write-ahead log.
struct DataFileLook
{
    int version = 1;
    bool isShopFile = true;   // holds the tables every data file of this program holds
};
// Nothing (and error says why) when the file could not be read with the key.
std::optional<DataFileLook> lookAtDataFile(const QString &file, const QByteArray &key, QString *error);
// Why the data file is not for this program to open (not a shop's data file, or one of a newer
// program), after one look at it; empty when it is, or when it could not be read with the key (the
// open tells why).
QString dataFileProblem(const QString &file, const QByteArray &key);
// Why the server database on the connection is not a shop's (it lacks the tables every shop's database
// holds); empty when it is one.
QString serverDatabaseProblem(const QSqlDatabase &db, const QString &databaseName);
// The version of the database on the connection; nothing (and error, when given, says why) when it
// could not be read.
std::optional<int> versionOf(const QSqlDatabase &db, QString *error);

// Why this program does not use a database of that version, newer than itself.
QString newerDatabaseText(int version);

struct Result
{
    bool ok = false;
    QStringList done;   // the steps run, as the administrator log tells them
    QString error;
};

// Told as each step begins: its number (the version it starts from), what it does, and how many
// steps this upgrade runs (the first of them is number latestVersion() - count + 1).
using StepStarted = std::function<void(int step, const QString &what, int count)>;

// Runs the steps the database lacks, in one transaction, and notes them in the administrator log
// with the copy taken before (none on the server). A current database is left as it is; a newer one
// is refused and not written to.
Result bringUpToDate(const QSqlDatabase &db, const QDateTime &moment, const QString &backupFile = {},
                     const StepStarted &stepStarted = {});

} // namespace SchemaUpgrade
