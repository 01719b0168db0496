#include "platform/SqlCipherDriver.h"

#include "platform/SqlCipherResult.h"

#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlDriverCreator>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct ConnectOptions
{
    bool create = false;
    int busyTimeoutMs = 5000;
};

// "CREATE" and "BUSY_TIMEOUT=ms", separated by ';'. Anything else is refused, so a typing error in an
// option cannot go unnoticed.
std::optional<ConnectOptions> parseOptions(const QString &text)
{
    static const QString busyTimeout = u"BUSY_TIMEOUT="_s;
    ConnectOptions options;
    for (const QString &part : text.split(u';', Qt::SkipEmptyParts)) {
        const QString option = part.trimmed();
        if (option == u"CREATE") {
            options.create = true;
        } else if (option.startsWith(busyTimeout)) {
            bool ok = false;
            options.busyTimeoutMs = option.sliced(busyTimeout.size()).toInt(&ok);
            if (!ok || options.busyTimeoutMs < 0)
                return std::nullopt;
        } else if (!option.isEmpty()) {
            return std::nullopt;
        }
    }
    return options;
}

// The shared advisory lock that keeps the compaction tool from replacing a data file in use. Every
// connection of this process to one file shares one descriptor: closing any descriptor of a file
// drops all of the process's POSIX locks on it, SQLite's own included, so a connection must never
// close a descriptor of a file that another connection still has open.
using FileKey = std::pair<dev_t, ino_t>;

struct FileLock
{
    int fd = -1;
    int users = 0;
};

QMutex fileLocksMutex;
std::map<FileKey, FileLock> fileLocks;

enum class LockOutcome { Held, Missing, Busy, Failed };

struct LockAttempt
{
    LockOutcome outcome = LockOutcome::Failed;
    FileKey key{};
    bool created = false;
    int error = 0;
};

FileKey keyOf(const struct stat &info)
{
    return {info.st_dev, info.st_ino};
}

// Creates the file (owner only) when asked to and it is missing, else opens the existing one.
int openForLock(const QByteArray &path, bool create, bool *created)
{
    if (create) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        *created = fd >= 0;
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return ::open(path.constData(), O_RDONLY | O_CLOEXEC);
}

LockAttempt lockDataFile(const QByteArray &path, bool create)
{
    QMutexLocker guard(&fileLocksMutex);
    struct stat named{};
    if (::stat(path.constData(), &named) == 0) {
        const auto held = fileLocks.find(keyOf(named));
        if (held != fileLocks.end()) {
            ++held->second.users;
            return {LockOutcome::Held, held->first};
        }
    }
    LockAttempt attempt;
    const int fd = openForLock(path, create, &attempt.created);
    if (fd < 0)
        return {errno == ENOENT ? LockOutcome::Missing : LockOutcome::Failed, {}, false, errno};
    struct stat opened{};
    ::fstat(fd, &opened);
    attempt.key = keyOf(opened);
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        attempt.error = errno;
        attempt.outcome = attempt.error == EWOULDBLOCK ? LockOutcome::Busy : LockOutcome::Failed;
        ::close(fd);
        if (attempt.created)
            ::unlink(path.constData());
        return attempt;
    }
    fileLocks[attempt.key] = {fd, 1};
    attempt.outcome = LockOutcome::Held;
    return attempt;
}

void unlockDataFile(const FileKey &key)
{
    QMutexLocker guard(&fileLocksMutex);
    const auto held = fileLocks.find(key);
    if (held == fileLocks.end() || --held->second.users > 0)
        return;
    ::close(held->second.fd);
    fileLocks.erase(held);
}

bool pathNames(const QByteArray &path, const FileKey &key)
{
    struct stat named{};
    return ::stat(path.constData(), &named) == 0 && keyOf(named) == key;
}

QString engineMessage(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

int readSchema(sqlite3 *db)
{
    return sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
}

// Empty when the write-ahead log is on; else what stands in the way.
QString switchToWal(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr) != SQLITE_OK)
        return engineMessage(db);
    QString problem;
    if (sqlite3_step(stmt) != SQLITE_ROW) {
        problem = engineMessage(db);
    } else {
        const auto *mode = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        if (qstrcmp(mode, "wal") != 0)
            problem = u"journal_mode "_s + QString::fromUtf8(mode);
    }
    sqlite3_finalize(stmt);
    return problem;
}

// Empty on success, else the engine's message.
QString configure(sqlite3 *db)
{
    const QString walProblem = switchToWal(db);
    if (!walProblem.isEmpty())
        return walProblem;
    // `like` compares ASCII letters without regard to case (searches do so on both engines, see
    // SqlLike); the cache keeps a list's table warm.
    for (const char *pragma : {"PRAGMA foreign_keys=OFF", "PRAGMA case_sensitive_like=OFF",
                               "PRAGMA cache_size=-65536", "PRAGMA synchronous=NORMAL"}) {
        if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
            return engineMessage(db);
    }
    return {};
}

QString quoted(QString text)
{
    return u'\'' + text.replace(u'\'', u"''"_s) + u'\'';
}

class Driver : public QSqlDriver
{
public:
    ~Driver() override;

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString &file, const QString &user, const QString &password, const QString &host,
              int port, const QString &connectOptions) override;
    void close() override;
    QSqlResult *createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QStringList tables(QSql::TableType type) const override;
    QSqlRecord record(const QString &table) const override;
    QSqlIndex primaryIndex(const QString &table) const override;
    QString formatValue(const QSqlField &field, bool trimStrings) const override;
    QString escapeIdentifier(const QString &identifier, IdentifierType type) const override;
    QString stripDelimiters(const QString &identifier, IdentifierType type) const override;
    sqlite3 *engineHandle() const { return isOpen() ? m_connection->db : nullptr; }

private:
    enum class Attempt { Opened, Replaced, Failed };

    struct TableColumn
    {
        QSqlField field;
        int keyPosition = 0; // 1-based place in the primary key, 0 outside it
    };

    Attempt openOnce(const QByteArray &path, const QByteArray &key, const ConnectOptions &options);
    bool failOpen(const QString &driverText, const QString &databaseText = {}, int code = 0);
    bool failLock(const LockAttempt &lock, const QString &file);
    bool execControl(const char *sql, const QString &driverText);
    QStringList namesOfKind(const QString &kind) const;
    QList<TableColumn> tableColumns(const QString &table) const;

    std::shared_ptr<SqlCipherConnection> m_connection = std::make_shared<SqlCipherConnection>();
    FileKey m_lockKey{};
};

Driver::~Driver()
{
    close();
}

bool Driver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions: case BLOB: case Unicode: case PreparedQueries: case PositionalPlaceholders:
    case LastInsertId: case LowPrecisionNumbers: case FinishQuery:
        return true;
    case QuerySize: case NamedPlaceholders: case SimpleLocking: case EventNotifications:
    case MultipleResultSets: case BatchOperations: case CancelQuery:
        return false;
    }
    return false;
}

bool Driver::open(const QString &file, const QString &, const QString &password, const QString &, int,
                  const QString &connectOptions)
{
    if (isOpen())
        close();
    const std::optional<ConnectOptions> options = parseOptions(connectOptions);
    if (!options)
        return failOpen(u"连接选项无效"_s, connectOptions);
    // An empty key would leave the file unencrypted.
    if (password.isEmpty())
        return failOpen(u"没有数据库密码"_s);
    const QByteArray path = QFile::encodeName(file);
    // Once more if the compaction tool replaced the file between our lock and our open.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (openOnce(path, password.toUtf8(), *options)) {
        case Attempt::Opened: return true;
        case Attempt::Failed: return false;
        case Attempt::Replaced: break;
        }
    }
    return failOpen(u"数据文件在打开时被替换，请再试一次"_s, file);
}

// The lock comes first: while we hold it the compaction tool cannot replace the file, so the file
// SQLite opens next is the locked one as long as the path still names it afterwards.
Driver::Attempt Driver::openOnce(const QByteArray &path, const QByteArray &key, const ConnectOptions &options)
{
    const LockAttempt lock = lockDataFile(path, options.create);
    if (lock.outcome != LockOutcome::Held) {
        failLock(lock, QFile::decodeName(path));
        return Attempt::Failed;
    }
    sqlite3 *db = nullptr;
    const auto abandon = [&] {
        sqlite3_close_v2(db);
        const bool removeCreated = lock.created && pathNames(path, lock.key);
        unlockDataFile(lock.key);
        if (removeCreated)
            ::unlink(path.constData());
    };
    // The file exists by now (created above when asked to), so SQLite never creates one itself.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        failOpen(u"无法打开数据文件"_s, engineMessage(db), sqlite3_errcode(db));
        abandon();
        return Attempt::Failed;
    }
    if (!pathNames(path, lock.key)) {
        abandon();
        return Attempt::Replaced;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, options.busyTimeoutMs);
    // Nothing may write before the key has proved right: a wrong key leaves the file as it was.
    const int keyed = sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK ? readSchema(db) : SQLITE_ERROR;
    if (keyed != SQLITE_OK) {
        const bool busy = (keyed & 0xff) == SQLITE_BUSY;
        failOpen(busy ? u"数据文件正忙，请稍后再试。"_s : u"无法读取数据文件：数据库密码不对，或文件不是数据文件"_s,
                 engineMessage(db), keyed);
        abandon();
        return Attempt::Failed;
    }
    const QString problem = configure(db);
    if (!problem.isEmpty()) {
        failOpen(u"无法设置数据文件"_s, problem, sqlite3_extended_errcode(db));
        abandon();
        return Attempt::Failed;
    }
    m_connection->db = db;
    m_lockKey = lock.key;
    setOpen(true);
    setOpenError(false);
    return Attempt::Opened;
}

bool Driver::failOpen(const QString &driverText, const QString &databaseText, int code)
{
    setLastError(QSqlError(driverText, databaseText, QSqlError::ConnectionError,
                           code ? QString::number(code) : QString()));
    setOpenError(true);
    return false;
}

bool Driver::failLock(const LockAttempt &lock, const QString &file)
{
    switch (lock.outcome) {
    case LockOutcome::Missing: return failOpen(u"数据文件不存在"_s, file);
    case LockOutcome::Busy: return failOpen(u"数据文件正在被压缩，请稍后再试。"_s);
    default: return failOpen(u"无法打开数据文件"_s, QString::fromLocal8Bit(std::strerror(lock.error)));
    }
}

void Driver::close()
{
    sqlite3 *db = m_connection->db;
    if (!db)
        return;
    while (sqlite3_stmt *stmt = sqlite3_next_stmt(db, nullptr))
        sqlite3_finalize(stmt);
    ++m_connection->generation;
    m_connection->db = nullptr;
    sqlite3_close_v2(db);
    unlockDataFile(m_lockKey);
    setOpen(false);
    setOpenError(false);
}

QSqlResult *Driver::createResult() const
{
    return new SqlCipherResult(this, m_connection);
}

// IMMEDIATE takes the write lock at once, so two processes never both read a counter and then
// both write it.
bool Driver::beginTransaction()
{
    m_connection->releaseSnapshots(nullptr);
    m_connection->transactionFailed = false;
    return execControl("BEGIN IMMEDIATE", u"开始事务失败"_s);
}

// As on the server, a transaction in which a statement failed is rolled back rather than stored in part.
bool Driver::commitTransaction()
{
    if (m_connection->transactionFailed) {
        rollbackTransaction();
        setLastError(QSqlError(u"提交事务失败"_s, u"事务中有语句执行失败，全部操作已撤销"_s,
                               QSqlError::TransactionError));
        return false;
    }
    return execControl("COMMIT", u"提交事务失败"_s);
}

bool Driver::rollbackTransaction()
{
    m_connection->transactionFailed = false;
    return execControl("ROLLBACK", u"回滚事务失败"_s);
}

bool Driver::execControl(const char *sql, const QString &driverText)
{
    sqlite3 *db = m_connection->db;
    if (!db) {
        setLastError(QSqlError(driverText, u"数据库没有打开"_s, QSqlError::TransactionError));
        return false;
    }
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    setLastError(QSqlError(driverText, engineMessage(db), QSqlError::TransactionError,
                           QString::number(sqlite3_extended_errcode(db))));
    return false;
}

QStringList Driver::tables(QSql::TableType type) const
{
    QStringList names;
    if (type & QSql::Tables)
        names += namesOfKind(u"table"_s);
    if (type & QSql::Views)
        names += namesOfKind(u"view"_s);
    if (type & QSql::SystemTables)
        names += u"sqlite_master"_s;
    return names;
}

QStringList Driver::namesOfKind(const QString &kind) const
{
    QStringList names;
    if (!isOpen())
        return names;
    QSqlQuery query(createResult());
    query.setForwardOnly(true);
    query.prepare(u"select name from sqlite_master where type = ? and substr(name, 1, 7) <> 'sqlite_' "
                  u"order by name"_s);
    query.addBindValue(kind);
    query.exec();
    while (query.next())
        names += query.value(0).toString();
    return names;
}

QList<Driver::TableColumn> Driver::tableColumns(const QString &table) const
{
    QList<TableColumn> columns;
    if (!isOpen())
        return columns;
    const QString name = stripDelimiters(table, TableName);
    QSqlQuery query(createResult());
    query.setForwardOnly(true);
    // A pragma takes no bound values: the table's name goes in as a quoted identifier.
    query.exec(u"PRAGMA table_info("_s + escapeIdentifier(name, TableName) + u')');
    while (query.next()) {
        const QString declared = query.value(2).toString();
        const int keyPosition = query.value(5).toInt();
        QSqlField field(query.value(1).toString(),
                        SqlCipherResult::metaTypeOf(SqlCipherResult::kindOfDeclaredType(declared)), name);
        field.setRequiredStatus(query.value(3).toBool() ? QSqlField::Required : QSqlField::Optional);
        field.setAutoValue(keyPosition > 0 && declared.compare(u"INTEGER", Qt::CaseInsensitive) == 0);
        columns.append({field, keyPosition});
    }
    // Only a lone INTEGER primary key stands for the row id, which the engine fills in.
    if (std::count_if(columns.cbegin(), columns.cend(), [](const TableColumn &c) { return c.keyPosition > 0; }) > 1) {
        for (TableColumn &column : columns)
            column.field.setAutoValue(false);
    }
    return columns;
}

QSqlRecord Driver::record(const QString &table) const
{
    QSqlRecord result;
    for (const TableColumn &column : tableColumns(table))
        result.append(column.field);
    return result;
}

QSqlIndex Driver::primaryIndex(const QString &table) const
{
    QList<TableColumn> columns = tableColumns(table);
    columns.removeIf([](const TableColumn &column) { return column.keyPosition == 0; });
    std::sort(columns.begin(), columns.end(), [](const TableColumn &a, const TableColumn &b) {
        return a.keyPosition < b.keyPosition;
    });
    QSqlIndex index(stripDelimiters(table, TableName));
    for (const TableColumn &column : columns)
        index.append(column.field);
    return index;
}

// The literal form of a value, matching what binding the value stores.
QString Driver::formatValue(const QSqlField &field, bool trimStrings) const
{
    const QVariant value = field.value();
    if (SqlCipherResult::isNullValue(value))
        return u"NULL"_s;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? u"1"_s : u"0"_s;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return QString::number(value.toLongLong());
    case QMetaType::Double: case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        return u"X'"_s + QString::fromLatin1(value.toByteArray().toHex()) + u'\'';
    case QMetaType::QDateTime: case QMetaType::QDate: case QMetaType::QTime:
        return quoted(SqlCipherResult::temporalText(value));
    default:
        return quoted(trimStrings ? value.toString().trimmed() : value.toString());
    }
}

QString Driver::escapeIdentifier(const QString &identifier, IdentifierType type) const
{
    if (isIdentifierEscaped(identifier, type))
        return identifier;
    QString escaped = identifier;
    return u'"' + escaped.replace(u'"', u"\"\""_s) + u'"';
}

QString Driver::stripDelimiters(const QString &identifier, IdentifierType type) const
{
    if (!isIdentifierEscaped(identifier, type))
        return identifier;
    return identifier.sliced(1, identifier.size() - 2).replace(u"\"\""_s, u"\""_s);
}

} // namespace

void SqlCipher::registerDriver()
{
    static const bool registered = [] {
        // Counting every allocation takes one lock shared by all connections: list workers reading at
        // once would wait on it. Set before the library's first use.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        QSqlDatabase::registerSqlDriver(QString::fromLatin1(DriverName), new QSqlDriverCreator<Driver>);
        return true;
    }();
    Q_UNUSED(registered);
}

sqlite3 *SqlCipher::handleOf(const QSqlDatabase &db)
{
    const auto *driver = dynamic_cast<const Driver *>(db.driver());
    return driver ? driver->engineHandle() : nullptr;
}

long long SqlCipher::pagesRead(const QSqlDatabase &db)
{
    int misses = 0, highest = 0;
    if (sqlite3 *handle = handleOf(db))
        sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 0);
    return misses;
}

void SqlCipher::releaseCache(const QSqlDatabase &db)
{
    if (sqlite3 *handle = handleOf(db))
        sqlite3_db_release_memory(handle);
}
