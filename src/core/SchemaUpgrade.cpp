/*
 * Carries a shop's database from its own version to the newest by running the missing entries of
 * an ordered step list. Most steps are built by small factories that take names and return a
 * closure, which later turns Schema's present definitions into statements and runs them.
 * bringUpToDate opens the transaction, reads the version, runs the steps and writes the new
 * version and a log row before it commits. The looks at a data file and at a server database only
 * read, so a caller can refuse a foreign or newer database beforehand. A step's place in the list
 * is its number, so the list's order is part of the stored format.
 */
#include "SchemaUpgrade.h"

#include "core/AdminLogRow.h"
#include "core/Schema.h"
#include "platform/CipherDatabase.h"
#include "platform/DatabaseError.h"
#include "platform/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <functional>

#include <sqlcipher/sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

using Connection::Engine;

// One step's work on a database of the version before it; false (and error says why) when it failed.
using StepWork = std::function<bool(const QSqlDatabase &db, Engine engine, QString *error)>;

struct Step
{
    QString what;   // as the administrator log tells it
    StepWork work;
};

// Runs the statements in order and stops at the first that fails. Those before it have taken
// effect by then, so the caller's transaction has to hold them together.
bool runStatements(const QSqlDatabase &db, const QStringList &statements, QString *error)
{
    QSqlQuery q(db);
    for (const QString &s : statements) {
        if (!q.exec(s)) {
            *error = DatabaseError::describe(q.lastError());
            return false;
        }
    }
    return true;
}

// The indexes of those names as the schema has them.
StepWork createIndexes(const QStringList &indexNames)
{
    // The names are captured by value: the closure is kept in the step list and runs long after
    // this call has returned.
    return [indexNames](const QSqlDatabase &db, Engine engine, QString *error) {
        QStringList statements;
        for (const QString &name : indexNames) {
            const QString statement = Schema::createIndexStatement(name, engine);
            if (!statement.isEmpty())   // an index the engine has no use for
                statements.append(statement);
        }
        return runStatements(db, statements, error);
    };
}

// Indexes whose columns changed, made again as the schema has them now.
StepWork remakeIndexes(const QStringList &indexNames)
{
    // The drop has to come first: the create statement passes over an index whose name already
    // exists, so the old columns would stay in place.
    return [indexNames](const QSqlDatabase &db, Engine engine, QString *error) {
        QStringList drops;
        for (const QString &name : indexNames)
            drops.append(u"drop index if exists "_s + name);
        return runStatements(db, drops, error) && createIndexes(indexNames)(db, engine, error);
    };
}

// The column as the schema has it now (a later step may widen it, never an earlier one).
StepWork addColumn(const QString &tableName, const QString &columnName)
{
    return [tableName, columnName](const QSqlDatabase &db, Engine engine, QString *error) {
        // Looked up when the step runs. Both names must be in Schema's tables, since the result is
        // dereferenced below.
        const Schema::Column *column = Schema::column(tableName, columnName);
        Q_ASSERT(column);
        return runStatements(
            db, {u"alter table "_s + tableName + u" add column "_s + Schema::columnDefinition(*column, engine)}, error);
    };
}

StepWork createTable(const QString &tableName)
{
    return [tableName](const QSqlDatabase &db, Engine engine, QString *error) {
        return runStatements(db, {Schema::createTableStatement(tableName, engine)}, error);
    };
}

// Server databases of the first program had 32-bit whole numbers and keys and texts of at most 255
// characters; the data file always had 64-bit numbers and unlimited texts.
bool widenServerColumns(const QSqlDatabase &db, Engine engine, QString *error)
{
    // Success with nothing done still counts as the step, so the version numbers mean the same on
    // both engines.
    if (engine != Engine::Postgres)
        return true;
    QSqlQuery q(db);
    if (!q.exec(u"select table_name, column_name, data_type from information_schema.columns"
                " where table_schema = current_schema() and data_type in ('integer', 'character varying')"
                " order by table_name, ordinal_position"_s)) {
        *error = DatabaseError::describe(q.lastError());
        return false;
    }
    // Changes are gathered by table so that each table gets one alter statement with all its
    // columns, as in: alter column "a" type bigint, alter column "b" type text. One statement per
    // column could make the server rewrite a long table again and again.
    QMap<QString, QStringList> changes;
    while (q.next()) {
        const QString table = q.value(0).toString();
        // Other tables in the same database schema are not this program's to change.
        if (!Schema::table(table))
            continue;
        const QString type = q.value(2).toString() == u"integer"_s ? u"bigint"_s : u"text"_s;
        changes[table].append(u"alter column \""_s + q.value(1).toString() + u"\" type "_s + type);
    }
    QStringList statements;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        statements.append(u"alter table "_s + it.key() + u' ' + it.value().join(u", "_s));
    // The keys' counters stop at the 32-bit limit until they are widened too.
    statements.append(u"do $$ declare counter text; begin"
                      " for counter in select pg_get_serial_sequence(quote_ident(c.table_name), c.column_name)"
                      " from information_schema.columns c where c.table_schema = current_schema()"
                      " and c.column_default like 'nextval(%' loop"
                      " execute 'alter sequence ' || counter || ' as bigint'; end loop; end $$"_s);
    return runStatements(db, statements, error);
}

// Each step takes a database of the version before it to the next: step n leads to version n + 1.
// A new step goes at the end of the list; one that adds a column adds it to Schema's tables too.
const QList<Step> &steps()
{
    // The entry at index 0 leads from version 1 to 2, and the eight entries make 9 the latest
    // version. Removing or moving an entry would change what the numbers stored in existing
    // databases stand for.
    static const QList<Step> all = {
        {u"出租记录按是否已还建立索引"_s, createIndexes({u"ix_出租记录_已还"_s})},
        {u"整数改为 64 位，文字不限长度"_s, widenServerColumns},
        {u"商品类型增加租期"_s, addColumn(u"商品类型"_s, u"租期"_s)},
        {u"管理员增加撤销归还权限"_s,
         [](const QSqlDatabase &db, Engine engine, QString *error) {
             return runStatements(db, Schema::undoReturnRightUpgrade(engine), error);
         }},
        {u"查找不分大小写的索引"_s,
         createIndexes({u"ix_会员库_会员卡号_ci"_s, u"ix_销售库_条形码_ci"_s, u"ix_出租记录_条形码_ci"_s,
                        u"ix_出租记录_会员卡号_ci"_s, u"ix_出租记录_出租单号_ci"_s, u"ix_销售记录_条形码_ci"_s,
                        u"ix_销售记录_销售单号_ci"_s, u"ix_退货记录_销售记录id"_s})},
        {u"数据检查用的索引"_s,
         [](const QSqlDatabase &db, Engine engine, QString *error) {
             // The first two indexes exist already with other columns and must be dropped; the
             // other three are new and only need creating.
             return remakeIndexes({u"ix_出租记录_出租单号"_s, u"ix_销售记录_销售单号"_s})(db, engine, error)
                    && createIndexes({u"ix_出租记录_非数字"_s, u"ix_销售记录_非数字"_s, u"ix_收入记录_非数字"_s})(db, engine, error);
         }},
        {u"记账标识表"_s, createTable(u"记账标识"_s)},
        {u"支付方式表, 收入记录记下支付方式"_s,
         [](const QSqlDatabase &db, Engine engine, QString *error) {
             return createTable(u"支付方式"_s)(db, engine, error)
                    && addColumn(u"收入记录"_s, u"支付方式"_s)(db, engine, error);
         }},
    };
    return all;
}

const QString VersionTable = u"数据库版本"_s;
// Whatever number, as long as no other part of the program takes the same lock.
constexpr int ServerUpgradeLock = 530011;

std::optional<int> queryVersion(const QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        if (error)
            *error = DatabaseError::describe(q.lastError());
        return std::nullopt;
    }
    // The floor of 1 covers a data file whose user_version was never set (0), and an empty version
    // table, where max() gives a null that reads as 0.
    return q.next() ? std::max(1, q.value(0).toInt()) : 1;
}

// The list of steps done is left empty, because a failed upgrade does not commit the ones that
// ran.
SchemaUpgrade::Result failed(const QString &error)
{
    return {false, {}, error};
}

} // namespace

namespace SchemaUpgrade {

int latestVersion()
{
    return int(steps().size()) + 1;
}

QStringList versionStatements(Engine engine, int version)
{
    if (engine == Engine::Embedded)
        return {u"pragma user_version = "_s + QString::number(version)};
    // Deleting before inserting keeps the table at one row, whether it was just created or held an
    // earlier version.
    return {u"create table if not exists "_s + VersionTable + u" (版本 integer not null)"_s,
            u"delete from "_s + VersionTable,
            u"insert into "_s + VersionTable + u" (版本) values ("_s + QString::number(version) + u')'};
}

std::optional<DataFileLook> lookAtDataFile(const QString &file, const QByteArray &key, QString *error)
{
    CipherDatabase data;
    if (data.open(file, key, CipherDatabase::Access::Untouched) != SQLITE_OK) {
        *error = data.errorMessage();
        return std::nullopt;
    }
    const std::optional<QVariant> version = data.run("PRAGMA user_version");
    if (!version) {
        *error = data.errorMessage();
        return std::nullopt;
    }
    // Only the version is given here; isShopFile starts as true and the loop can only turn it
    // false.
    DataFileLook look{std::max(1, version->toInt())};
    for (const QString &table : Schema::identifyingTables()) {
        const auto found = data.run("select count(*) from sqlite_master where type = 'table' and name = ?",
                                    {table.toUtf8()});
        // One missing table settles the answer, and a lookup that fails counts as a missing table.
        look.isShopFile = look.isShopFile && found && found->toInt() > 0;
    }
    return look;
}

QString dataFileProblem(const QString &file, const QByteArray &key)
{
    QString ignored;
    const auto look = lookAtDataFile(file, key, &ignored);
    if (!look)
        return {};
    // Asked before the version, since a user_version set by another program says nothing about
    // this schema.
    if (!look->isShopFile)
        return u"数据文件 %1 不是本软件的数据文件。"_s.arg(file);
    if (look->version > latestVersion())
        return newerDatabaseText(look->version);
    return {};
}

QString serverDatabaseProblem(const QSqlDatabase &db, const QString &databaseName)
{
    const QStringList tables = Schema::identifyingTables();
    QSqlQuery q(db);
    // The two placeholders match a list of exactly two identifying tables; the comparison with the
    // list's size below relies on that too.
    q.prepare(u"select count(*) from pg_tables where schemaname = current_schema() and tablename in (?, ?)"_s);
    q.addBindValue(tables.value(0));
    q.addBindValue(tables.value(1));
    if (!q.exec() || !q.next())
        return DatabaseError::describe(q.lastError());
    if (q.value(0).toInt() == int(tables.size()))
        return {};
    return u"数据库 %1 中没有本软件的数据（缺少数据表 %2）。请在数据库设置中选择本软件的数据库，"
           "或用 Rentavo --create-database --server 建立新的数据库。"_s.arg(databaseName, tables.join(u" 或 "_s));
}

std::optional<int> versionOf(const QSqlDatabase &db, QString *error)
{
    if (Connection::engineOf(db) == Engine::Embedded)
        return queryVersion(db, u"pragma user_version"_s, error);
    // queryVersion never returns less than 1, so a plain count of 0 or 1 would look the same. With
    // one added, a missing table gives 1 and an existing one gives 2.
    const std::optional<int> hasTable =
        queryVersion(db, u"select count(*) + 1 from pg_tables where schemaname = current_schema() and tablename = '"_s
                             + VersionTable + u'\'', error);
    // Passes on either a failed query or the 1 of a missing table, which is also the right version
    // for such a database. Selecting from a missing table instead would fail, and on PostgreSQL
    // would spoil the transaction bringUpToDate has open.
    if (!hasTable || *hasTable == 1)
        return hasTable;
    return queryVersion(db, u"select max(版本) from "_s + VersionTable, error);
}

QString newerDatabaseText(int version)
{
    return u"数据库的版本是 %1，比本程序（版本 %2）新，本程序不能使用它，也没有改动它。请使用新版本的 Rentavo。"_s
        .arg(version)
        .arg(latestVersion());
}

Result bringUpToDate(const QSqlDatabase &db, const QDateTime &moment, const QString &backupFile,
                     const StepStarted &stepStarted)
{
    const Engine engine = Connection::engineOf(db);
    QString error;
    // Every failure below returns without reaching the commit, so the steps, the version and the
    // log row are stored together or not at all.
    Transaction transaction(db);
    if (!transaction.isOpen())
        return failed(transaction.error());
    // Two counters started together: the second waits here, then finds the work done. Rewriting a
    // table of years of records may take longer than a window's statement is allowed.
    if (engine == Engine::Postgres
        && !runStatements(db, {u"select pg_advisory_xact_lock(%1)"_s.arg(ServerUpgradeLock),
                               u"set local statement_timeout = 0"_s}, &error))
        return failed(error);
    // Read after the lock is held, not taken from the caller: a version read earlier may be out of
    // date, and its steps would then run a second time.
    const std::optional<int> version = versionOf(db, &error);
    if (!version)
        return failed(error);
    if (*version > latestVersion())
        return failed(newerDatabaseText(*version));
    Result result{true, {}, {}};
    // From version 7 to 9, v takes 7 and 8 and runs the entries at index 6 and 7. The handler
    // hears step 7 and then step 8, each time with a count of 2.
    for (int v = *version; v < latestVersion(); ++v) {
        const Step &step = steps().at(v - 1);
        if (stepStarted)
            stepStarted(v, step.what, latestVersion() - *version);
        if (!step.work(db, engine, &error))
            return failed(u"数据库升级第 %1 步（%2）失败: "_s.arg(v).arg(step.what) + error);
        result.done.append(u"%1. %2"_s.arg(v).arg(step.what));
    }
    // Without a step there is nothing to store, so no version or log row is written and the commit
    // is skipped.
    if (result.done.isEmpty())
        return result;
    // From version 7 the note begins 版本 7 升到 9: 7. 记账标识表；8. and goes on with the text of the last
    // step.
    QString note = u"版本 %1 升到 %2: "_s.arg(*version).arg(latestVersion()) + result.done.join(u"；"_s);
    if (!backupFile.isEmpty())
        note += u"。升级前的备份: "_s + backupFile;
    QSqlError logError;
    if (!runStatements(db, versionStatements(engine, latestVersion()), &error)
        || !AdminLog::insertRow(db, u"数据库升级"_s, note, u"系统"_s, moment, &logError)) {
        // runStatements fills error only when it fails, so an empty error here means that the log
        // row was the part that failed.
        return failed(error.isEmpty() ? DatabaseError::describe(logError) : error);
    }
    if (!transaction.commit())
        return failed(transaction.error());
    return result;
}

} // namespace SchemaUpgrade
