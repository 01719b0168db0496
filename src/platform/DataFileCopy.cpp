#include "DataFileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace DataFileCopy {

namespace {

// One raw connection to a data file, closed when it goes out of scope.
class RawFile
{
public:
    RawFile(const QString &file, const QByteArray &key, bool readOnly)
    {
        const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr) != SQLITE_OK
            || sqlite3_key(m_db, key.constData(), int(key.size())) != SQLITE_OK) {
            m_error = message();
            return;
        }
        sqlite3_busy_timeout(m_db, 5000);
        // A wrong key shows only on the first read.
        if (!exec("select count(*) from sqlite_master"))
            m_error = m_error.isEmpty() ? message() : m_error;
    }
    ~RawFile() { sqlite3_close_v2(m_db); }
    RawFile(const RawFile &) = delete;
    RawFile &operator=(const RawFile &) = delete;

    bool isOpen() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // Runs one statement with text values bound; the first column of its first row in *first.
    bool exec(const char *sql, const QList<QByteArray> &values = {}, QByteArray *first = nullptr)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            m_error = message();
            return false;
        }
        for (int i = 0; i < values.size(); ++i)
            sqlite3_bind_text(stmt, i + 1, values[i].constData(), int(values[i].size()), SQLITE_TRANSIENT);
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW && first)
            *first = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE)
            m_error = message();
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

private:
    QString message() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    sqlite3 *m_db = nullptr;
    QString m_error;
};

Result failure(const QString &what, const QString &detail)
{
    return {false, detail.isEmpty() ? what : what + u": "_s + detail};
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool syncFile(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

Result copy(const QString &source, const QString &target, const QByteArray &key)
{
    // The copy is made readable by its owner only before a byte of it is written.
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return failure(u"无法建立备份文件"_s, QString::fromLocal8Bit(strerror(errno)));
    ::close(fd);
    const auto abandon = [&](const QString &why, const QString &detail) {
        QFile::remove(target);
        QFile::remove(target + u"-journal"_s);
        return failure(why, detail);
    };

    RawFile from(source, key, false);
    if (!from.isOpen())
        return abandon(u"无法打开数据文件"_s, from.error());
    QByteArray version;
    // One read transaction: the copy holds the file as it was at its start, whatever others write.
    const bool copied = from.exec("ATTACH DATABASE ? AS copy KEY ?", {QFile::encodeName(target), key})
                        && from.exec("BEGIN") && from.exec("PRAGMA main.user_version", {}, &version)
                        && from.exec("SELECT sqlcipher_export('copy')")
                        && from.exec(("PRAGMA copy.user_version = " + QByteArray::number(version.toLongLong())).constData())
                        && from.exec("COMMIT");
    const QString error = from.error();
    from.exec("ROLLBACK");
    from.exec("DETACH DATABASE copy");
    if (!copied)
        return abandon(u"复制数据失败"_s, error);
    if (!syncFile(target))
        return abandon(u"无法写入备份文件"_s, QString::fromLocal8Bit(strerror(errno)));
    return {true, {}};
}

Result check(const QString &file, const QByteArray &key)
{
    if (!QFileInfo(file).isFile())
        return failure(u"备份文件不存在"_s, file);
    RawFile copy(file, key, true);
    if (!copy.isOpen())
        return failure(u"无法打开备份文件"_s, copy.error());
    QByteArray verdict;
    if (!copy.exec("PRAGMA integrity_check", {}, &verdict))
        return failure(u"备份文件已损坏"_s, copy.error());
    if (verdict != "ok")
        return failure(u"备份文件已损坏"_s, QString::fromUtf8(verdict));
    return {true, {}};
}

Replacement replace(const QString &dataFile, const QString &replacement, const QByteArray &key, QString *error)
{
    const QByteArray path = QFile::encodeName(dataFile);
    const int lockFd = ::open(path.constData(), O_RDONLY);
    if (lockFd < 0) {
        *error = u"无法打开数据文件: "_s + QString::fromLocal8Bit(strerror(errno));
        return Replacement::Failed;
    }
    // Every program that has the data file open holds a shared lock on it.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        *error = u"数据文件正被其他程序使用，请先关闭所有其他的收银台。"_s;
        return Replacement::InUse;
    }
    const auto fail = [&](const QString &why) {
        ::close(lockFd);
        *error = why;
        return Replacement::Failed;
    };

    const QString folder = QFileInfo(dataFile).absolutePath();
    const QString temp = dataFile + u".restore"_s;
    QFile::remove(temp);
    if (!QFile::copy(replacement, temp) || !QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner)
        || !syncFile(temp)) {
        QFile::remove(temp);
        return fail(u"无法复制备份文件"_s);
    }
    {
        RawFile current(dataFile, key, false);
        if (current.isOpen() && !current.exec("PRAGMA wal_checkpoint(TRUNCATE)")) {
            QFile::remove(temp);
            return fail(u"无法整理数据文件: "_s + current.error());
        }
    }
    QFile::remove(dataFile + u"-wal"_s);
    QFile::remove(dataFile + u"-shm"_s);
    if (::rename(QFile::encodeName(temp).constData(), path.constData()) != 0) {
        QFile::remove(temp);
        return fail(u"无法替换数据文件: "_s + QString::fromLocal8Bit(strerror(errno)));
    }
    syncFolder(folder);
    ::close(lockFd);
    return Replacement::Replaced;
}

} // namespace DataFileCopy
