#include "DataFileCompactor.h"

#include "CompactTempFile.h"
#include "platform/CipherDatabase.h"
#include "platform/ExclusiveFileLock.h"

#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace squeezo {

namespace {

// Writable for this user, and meant to be written at all: with no write permission for anyone it is
// read-only even for the administrator, whose writes the permission check lets through.
bool writable(const QByteArray &path, const struct stat &st)
{
    return ::access(path.constData(), W_OK) == 0 && (st.st_mode & 0222) != 0;
}

} // namespace

DataFileCompactor::DataFileCompactor(QString path, QString password)
    : m_path(std::move(path))
    , m_password(std::move(password))
{
}

CompactOutcome DataFileCompactor::run() const
{
    // Work on the file itself, so that a link keeps pointing at the compacted file.
    const QString path = m_path.isEmpty() ? QString() : QFileInfo(m_path).canonicalFilePath();
    if (path.isEmpty())
        return CompactOutcome::NoSuchFile;
    if (const auto refused = unsuitable(path))
        return *refused;
    return compactLocked(path);
}

// Looked at before anything opens the file: the engine would turn an empty file into a database, and
// on a read-only file or folder it would leave read-only -wal/-shm files that block every later open.
std::optional<CompactOutcome> DataFileCompactor::unsuitable(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat st {};
    if (::stat(file.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return CompactOutcome::NoSuchFile;
    if (st.st_size == 0)
        return CompactOutcome::Unreadable;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat folderSt {};
    if (::stat(folder.constData(), &folderSt) != 0 || !writable(file, st) || !writable(folder, folderSt))
        return CompactOutcome::ReadOnly;
    return std::nullopt;
}

CompactOutcome DataFileCompactor::compactLocked(const QString &path) const
{
    const ExclusiveFileLock lock(path);
    if (lock.state() == ExclusiveFileLock::State::Refused)
        return CompactOutcome::InUse;
    if (lock.state() == ExclusiveFileLock::State::Missing)
        return CompactOutcome::NoSuchFile;
    CompactTempFile::clearLeftovers(path);
    CompactTempFile temp(path);
    if (!temp.create(lock.fileStatus()))
        return CompactOutcome::NoTemporary;
    return compactInto(path, temp);
}

CompactOutcome DataFileCompactor::compactInto(const QString &path, CompactTempFile &temp) const
{
    CipherDatabase source;
    const int opened = source.open(path, m_password.toUtf8());
    if (opened == SQLITE_BUSY || opened == SQLITE_LOCKED)
        return CompactOutcome::InUse;
    if (opened != SQLITE_OK)
        return CompactOutcome::Unreadable;
    if (!mergeLog(source))
        return CompactOutcome::InUse;
    if (!exportInto(source, temp.path()))
        return CompactOutcome::CopyFailed;
    // Our connection is the last one, so closing it removes the log files; if they stay, some
    // program that does not lock the file still has it open.
    if (!source.close() || logFilesRemain(path))
        return CompactOutcome::InUse;
    return temp.replaceTarget() ? CompactOutcome::Compacted : CompactOutcome::ReplaceFailed;
}

// Moves everything from the write-ahead log into the file and empties the log.
bool DataFileCompactor::mergeLog(CipherDatabase &source)
{
    const std::optional<QVariant> busy = source.run("PRAGMA main.wal_checkpoint(TRUNCATE)");
    return busy && busy->toLongLong() == 0;
}

bool DataFileCompactor::exportInto(CipherDatabase &source, const QString &tempPath) const
{
    if (!source.run("ATTACH DATABASE ? AS compacted KEY ?", {QFile::encodeName(tempPath), m_password.toUtf8()}))
        return false;
    const bool exported = source.run("SELECT sqlcipher_export('compacted')") && copySettings(source);
    const bool detached = source.run("DETACH DATABASE compacted").has_value();
    return exported && detached;
}

// sqlcipher_export copies schema and rows; the schema version number and the journal mode live in
// the file header and are carried over here.
bool DataFileCompactor::copySettings(CipherDatabase &source)
{
    const std::optional<QVariant> version = source.run("PRAGMA main.user_version");
    const std::optional<QVariant> mode = source.run("PRAGMA main.journal_mode");
    if (!version || !mode)
        return false;
    // A pragma takes no bound values; the number comes from the engine, not from any input.
    const QByteArray setVersion = "PRAGMA compacted.user_version = " + QByteArray::number(version->toLongLong());
    if (!source.run(setVersion.constData()))
        return false;
    if (mode->toString() != u"wal"_s)
        return true;
    const std::optional<QVariant> newMode = source.run("PRAGMA compacted.journal_mode = WAL");
    return newMode && newMode->toString() == u"wal"_s;
}

bool DataFileCompactor::logFilesRemain(const QString &path)
{
    return QFileInfo::exists(path + u"-wal"_s) || QFileInfo::exists(path + u"-shm"_s);
}

} // namespace squeezo
