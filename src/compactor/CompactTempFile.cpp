#include "CompactTempFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace squeezo {

namespace {

const auto kPrefix = u"~CP"_s;

// mkstemp() replaces exactly six characters from [A-Za-z0-9]; the engine may add a journal suffix.
QRegularExpression leftoverPattern(const QString &targetName)
{
    return QRegularExpression(u"^"_s + QRegularExpression::escape(kPrefix + targetName)
                              + u"\\.[A-Za-z0-9]{6}(-journal|-wal|-shm)?$"_s);
}

} // namespace

CompactTempFile::CompactTempFile(const QString &targetPath)
    : m_targetPath(targetPath)
{
}

CompactTempFile::~CompactTempFile()
{
    if (!m_path.isEmpty())
        removeWithJournals(m_path);
}

void CompactTempFile::clearLeftovers(const QString &targetPath)
{
    const QFileInfo target(targetPath);
    const QDir folder = target.absoluteDir();
    const QRegularExpression pattern = leftoverPattern(target.fileName());
    const QStringList names = folder.entryList({kPrefix + u"*"_s}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (pattern.match(name).hasMatch())
            QFile::remove(folder.filePath(name));
    }
}

bool CompactTempFile::create(const struct stat &like)
{
    const QFileInfo target(m_targetPath);
    QByteArray name = QFile::encodeName(target.absoluteDir().filePath(kPrefix + target.fileName() + u".XXXXXX"_s));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false;
    m_path = QFile::decodeName(name);
    // Same owner and mode as the data file, so that whoever could use it before still can. Only
    // root may give a file away; a group change may fail too, which leaves our own group.
    [[maybe_unused]] const bool ownedAlike =
        ::fchown(fd, like.st_uid, like.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), like.st_gid) == 0;
    const bool modeSet = ::fchmod(fd, like.st_mode & 07777) == 0;
    return ::close(fd) == 0 && modeSet;
}

bool CompactTempFile::replaceTarget()
{
    if (!syncFile())
        return false;
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_targetPath).constData()) != 0)
        return false;
    m_path.clear();
    syncFolder();
    return true;
}

void CompactTempFile::removeWithJournals(const QString &path)
{
    for (const QString &suffix : {QString(), u"-journal"_s, u"-wal"_s, u"-shm"_s})
        QFile::remove(path + suffix);
}

bool CompactTempFile::syncFile() const
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// The rename has happened by now; a failure here only means it may not yet be on disk.
void CompactTempFile::syncFolder() const
{
    const QByteArray folder = QFile::encodeName(QFileInfo(m_targetPath).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace squeezo
