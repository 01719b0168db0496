#pragma once

#include "platform/Connection.h"

#include <QList>
#include <QString>

class QSqlDatabase;

// The shop's tables as data: every table and column with the type the program uses it as. The
// names are part of the stored format.
namespace Schema {

enum class Type { Key, Text, Memo, Integer, Money, Factor, DateTime, Boolean, Picture };

struct Column
{
    QString name;
    Type type;
};

struct Table
{
    QString name;
    QList<Column> columns;
    QString primaryKey;            // a text primary key, where the table has one
    QStringList uniqueColumns;
};

// Bumped when a later program adds an index or a column; stored in the data file.
inline constexpr int Version = 1;

const QList<Table> &tables();
const Table *table(const QString &name);
// The 25 permission columns of 管理员, in the order the login copies them.
const QStringList &permissionColumns();
// How a column of that name is used (money and date columns are shown and exported as such);
// Type::Text for names the schema does not know.
Type typeOfColumn(const QString &columnName);
bool isMoneyColumn(const QString &columnName);

// The statements that create every table and index on the given engine.
QStringList createStatements(Connection::Engine engine);

struct FreshRows
{
    QString adminPasswordHash;     // the hash of the default administrator password
};

// Creates the tables, indexes and the rows a fresh database must contain, in one transaction.
// Refuses a database that already has the tables.
bool create(QSqlDatabase &db, const FreshRows &rows, QString *error);
bool hasTables(const QSqlDatabase &db);
// Tables every data file of this program holds, and files of other programs do not.
QStringList identifyingTables();

} // namespace Schema
