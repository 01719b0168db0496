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
    bool addedByUpgrade = false;   // made by a step of SchemaUpgrade: a database of an older version lacks it
};

const QList<Table> &tables();
const Table *table(const QString &name);
// The 26 permission columns of 管理员, in the order the login copies them.
const QStringList &permissionColumns();
// How a column of that name is used (money and date columns are shown and exported as such);
// Type::Text for names the schema does not know.
Type typeOfColumn(const QString &columnName);
bool isMoneyColumn(const QString &columnName);

// A column that must hold a number, and the condition under which a row holds something else there.
struct NumberColumn
{
    QString name;
    Type type;
    QString isBad;
};
// The columns of the table that must hold numbers: on the data file its amounts and quantities (the
// file keeps whatever is written into a column, and there a text or a blob sorts above every number;
// the server's number columns take nothing else), on both engines the texts that hold order numbers
// and the counters of them.
QList<NumberColumn> numberColumns(const Table &table, Connection::Engine engine);
// Any of them holding something else; empty when no column of the table can.
QString noNumberCondition(const Table &table, Connection::Engine engine);
// A condition that holds when the text column holds decimal digits and nothing else.
QString isWholeNumber(const QString &column);

// The upgrade of a database made before the right 撤销归还: the column, held at first by the accounts
// that may set rights (as the super administrator of a fresh database holds every right).
QStringList undoReturnRightUpgrade(Connection::Engine engine);

// The statements that create every table and index on the given engine, and note the database as
// being of the latest version (SchemaUpgrade).
QStringList createStatements(Connection::Engine engine);
// The statement that creates the table as the schema has it now.
QString createTableStatement(const QString &tableName, Connection::Engine engine);
// One column as `alter table ... add column` and `create table` write it.
QString columnDefinition(const Column &column, Connection::Engine engine);
const Column *column(const QString &tableName, const QString &columnName);
// The statement that creates the index of that name, unless the database has it already; empty when
// the engine has no such index.
QString createIndexStatement(const QString &indexName, Connection::Engine engine);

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
