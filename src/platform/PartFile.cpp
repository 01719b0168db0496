/*
 * Builds files under temporary names that tell the writing host and process, then renames them
 * into place once whole. A write takes its name from nameFor(), gets its part from create() or
 * copyInto(), and ends with publish(). removeLeftovers() reads the same name pattern back to find
 * the parts whose writer is gone.
 */
#include "PartFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <atomic>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// "<name>.<host>.<process>.<n>.part", or the bare ".part" of writers that did not name themselves;
// with the journal, log and index the engine keeps beside a part it writes.
const QRegularExpression PartName(u"^(.*?)(?:\\.([A-Za-z0-9_-]+)\\.(\\d+)\\.\\d+)?\\.part(-journal|-wal|-shm)?$"_s);
// No copy takes this long: a part older than this has no writer left, whoever it was.
constexpr qint64 AbandonedAfterSeconds = 24 * 3600;

QString thisHost()
{
    // A dot in the machine name would break the dotted pattern of the part's name, so "till.shop"
    // becomes "till_shop".
    static const QString host = [] {
        QString name = QSysInfo::machineHostName();
        name.replace(QRegularExpression(u"[^A-Za-z0-9_-]"_s), u"_"_s);
        return name.isEmpty() ? u"host"_s : name;
    }();
    return host;
}

bool isRunning(qint64 process)
{
    // Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs
    // to another user.
    return ::kill(pid_t(process), 0) == 0 || errno == EPERM;
}

bool writerIsGone(const QRegularExpressionMatch &m, const QFileInfo &info)
{
    // File ages are read on the system clock, the clock the file system writes them with.
    if (info.lastModified().secsTo(QDateTime::currentDateTime()) > AbandonedAfterSeconds)
        return true;
    // A bare ".part" leaves both groups empty, and thisHost() is never empty, so such a part goes
    // by age alone.
    return m.captured(2) == thisHost() && !isRunning(m.captured(3).toLongLong());
}

bool writeAll(int fd, const char *data, qint64 size)
{
    // write() may take fewer bytes than asked, so the loop moves on by what was taken; a call
    // interrupted by a signal is repeated.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

namespace PartFile {

QString nameFor(const QString &file)
{
    // Atomic, so threads writing the same file get different numbers: "a.db.till.4711.1.part",
    // then "a.db.till.4711.2.part".
    static std::atomic<int> written = 0;
    return u"%1.%2.%3.%4.part"_s.arg(file, thisHost()).arg(QCoreApplication::applicationPid()).arg(++written);
}

bool create(const QString &part)
{
    const int fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QString copyInto(const QString &source, const QString &part)
{
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly))
        return u"无法读取 "_s + source;
    // Created only after the source has opened, so an unreadable source leaves no part behind.
    const int fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return u"无法建立文件 %1: %2"_s.arg(part, QString::fromLocal8Bit(strerror(errno)));
    QByteArray block(1 << 20, Qt::Uninitialized);
    bool ok = true;
    for (qint64 n; ok && (n = from.read(block.data(), block.size())) != 0;)
        ok = n > 0 && writeAll(fd, block.constData(), n);
    const QString why = QString::fromLocal8Bit(strerror(errno));
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (ok)
        return {};
    QFile::remove(part);
    return u"无法写入文件 %1: %2"_s.arg(part, why);
}

bool publish(const QString &part, const QString &file)
{
    const QByteArray from = QFile::encodeName(part);
    const QByteArray to = QFile::encodeName(file);
    // The kernel checks for the target and renames in one step, so a file that appears at the last
    // moment is not replaced.
    int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    // File systems that cannot refuse to replace (network shares) are asked first.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS))
        rc = QFileInfo::exists(file) ? -1 : ::rename(from.constData(), to.constData());
    if (rc != 0)
        return false;
    // The new name is an entry of the folder; until the folder is flushed, a power failure can
    // undo the rename.
    sync(QFileInfo(file).absolutePath());
    return true;
}

void removeLeftovers(const QString &folder, const QString &prefix)
{
    // The wildcard only narrows the list; PartName decides what counts as a part.
    for (const QFileInfo &info : QDir(folder).entryInfoList({prefix + u"*.part*"_s}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = PartName.match(info.fileName());
        if (m.hasMatch() && writerIsGone(m, info))
            QFile::remove(info.absoluteFilePath());
    }
}

bool sync(const QString &path)
{
    // Reading is the only mode in which a folder can be opened, and it is enough for fsync().
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace PartFile
