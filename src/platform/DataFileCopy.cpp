#include "DataFileCopy.h"

#include "CipherDatabase.h"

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

// How long a copy waits for a writer's lock before it gives up.
constexpr int BusyTimeoutMs = 5000;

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

    CipherDatabase from;
    if (from.open(source, key, CipherDatabase::Access::ReadWrite, BusyTimeoutMs) != SQLITE_OK)
        return abandon(u"无法打开数据文件"_s, from.errorMessage());
    std::optional<QVariant> version;
    // One read transaction: the copy holds the file as it was at its start, whatever others write.
    const bool copied = from.run("ATTACH DATABASE ? AS copy KEY ?", {QFile::encodeName(target), key})
                        && from.run("BEGIN") && (version = from.run("PRAGMA main.user_version"))
                        && from.run("SELECT sqlcipher_export('copy')")
                        && from.run(("PRAGMA copy.user_version = " + QByteArray::number(version->toLongLong())).constData())
                        && from.run("COMMIT");
    const QString error = copied ? QString() : from.errorMessage();
    from.run("ROLLBACK");
    from.run("DETACH DATABASE copy");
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
    CipherDatabase copy;
    if (copy.open(file, key, CipherDatabase::Access::ReadOnly, BusyTimeoutMs) != SQLITE_OK)
        return failure(u"无法打开备份文件"_s, copy.errorMessage());
    const std::optional<QVariant> verdict = copy.run("PRAGMA integrity_check");
    if (!verdict)
        return failure(u"备份文件已损坏"_s, copy.errorMessage());
    if (verdict->toString() != u"ok")
        return failure(u"备份文件已损坏"_s, verdict->toString());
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
        CipherDatabase current;
        if (current.open(dataFile, key, CipherDatabase::Access::ReadWrite, BusyTimeoutMs) == SQLITE_OK
            && !current.run("PRAGMA wal_checkpoint(TRUNCATE)")) {
            QFile::remove(temp);
            return fail(u"无法整理数据文件: "_s + current.errorMessage());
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
