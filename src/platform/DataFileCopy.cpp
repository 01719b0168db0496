/*
 * Exports an encrypted database into a new file, checks such a copy, and swaps one in for the live
 * data file. The functions share no state, and on failure copy() and replace() remove the
 * unfinished file they made themselves. copy() gets its consistency from one read transaction,
 * replace() from an exclusive lock, a finished temporary file and a single rename.
 */
#include "DataFileCopy.h"

#include "CipherDatabase.h"
#include "ExclusiveFileLock.h"
#include "PartFile.h"

#include <QFile>
#include <QFileInfo>
#include <optional>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace DataFileCopy {

namespace {

// How long a copy waits for a writer's lock before it gives up.
constexpr int BusyTimeoutMs = 5000;

Result failure(const QString &what, const QString &detail)
{
    return {false, detail.isEmpty() ? what : what + u": "_s + detail};
}

} // namespace

Result copy(const QString &source, const QString &target, const QByteArray &key)
{
    // This failure returns without the cleanup of abandon() below: the target may be a file that
    // was there before, which must not be removed.
    if (!PartFile::create(target))
        return failure(u"无法建立备份文件"_s, QString::fromLocal8Bit(strerror(errno)));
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
    // The message is kept before ROLLBACK and DETACH run on the same connection and can replace
    // it. ROLLBACK has nothing to undo after a COMMIT, but after a failed step it ends the
    // transaction, inside which SQLite would refuse to detach.
    const QString error = copied ? QString() : from.errorMessage();
    from.run("ROLLBACK");
    from.run("DETACH DATABASE copy");
    if (!copied)
        return abandon(u"复制数据失败"_s, error);
    if (!PartFile::sync(target))
        return abandon(u"无法写入备份文件"_s, QString::fromLocal8Bit(strerror(errno)));
    return {true, {}};
}

Result check(const QString &file, const QByteArray &key, const std::function<QString(CipherDatabase &)> &contents)
{
    if (!QFileInfo(file).isFile())
        return failure(u"备份文件不存在"_s, file);
    CipherDatabase copy;
    if (copy.open(file, key, CipherDatabase::Access::ReadOnly, BusyTimeoutMs) != SQLITE_OK)
        return failure(u"无法打开备份文件"_s, copy.errorMessage());
    const std::optional<QVariant> verdict = copy.run("PRAGMA integrity_check");
    // A check that cannot run gives no value, while damage it finds comes back as text other than
    // "ok"; both are reported as a damaged file.
    if (!verdict)
        return failure(u"备份文件已损坏"_s, copy.errorMessage());
    if (verdict->toString() != u"ok")
        return failure(u"备份文件已损坏"_s, verdict->toString());
    const QString wrong = contents ? contents(copy) : QString();
    return {wrong.isEmpty(), wrong};
}

Replacement replace(const QString &dataFile, const QString &replacement, const QByteArray &key, QString *error,
                    const std::function<bool(QString *)> &whileHeld)
{
    // A missing file is put in place only while it is still missing; an existing one only while no
    // program holds it open.
    const bool missing = !QFileInfo::exists(dataFile);
    // Declared out here so that the lock object lives until the function returns, past the rename.
    std::optional<ExclusiveFileLock> lock;
    if (!missing) {
        lock.emplace(dataFile);
        if (lock->state() != ExclusiveFileLock::State::Held) {
            const bool inUse = lock->state() == ExclusiveFileLock::State::Refused;
            *error = inUse ? u"数据文件正被其他程序使用，请先关闭所有其他的收银台。"_s : u"无法打开数据文件 "_s + dataFile;
            return inUse ? Replacement::InUse : Replacement::Failed;
        }
    }
    const QString temp = PartFile::nameFor(dataFile);
    // An empty reason leaves *error as whileHeld has set it.
    const auto fail = [&](const QString &why) {
        QFile::remove(temp);
        if (!why.isEmpty())
            *error = why;
        return Replacement::Failed;
    };
    if (const QString why = PartFile::copyInto(replacement, temp); !why.isEmpty())
        return fail(u"无法复制备份文件: "_s + why);
    if (whileHeld && !whileHeld(error))
        return fail({});
    // A plain rename() would silently overwrite a file that has appeared since the check above.
    if (missing)
        return PartFile::publish(temp, dataFile) ? Replacement::Replaced : fail(u"数据文件已经存在，没有恢复。"_s);
    {
        // The inner scope closes this connection before the log files are removed and the file is
        // renamed over.
        CipherDatabase current;
        if (current.open(dataFile, key, CipherDatabase::Access::ReadWrite, BusyTimeoutMs) == SQLITE_OK
            && !current.run("PRAGMA wal_checkpoint(TRUNCATE)"))
            return fail(u"无法整理数据文件: "_s + current.errorMessage());
    }
    QFile::remove(dataFile + u"-wal"_s);
    QFile::remove(dataFile + u"-shm"_s);
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(dataFile).constData()) != 0)
        return fail(u"无法替换数据文件: "_s + QString::fromLocal8Bit(strerror(errno)));
    PartFile::sync(QFileInfo(dataFile).absolutePath());
    return Replacement::Replaced;
}

} // namespace DataFileCopy
