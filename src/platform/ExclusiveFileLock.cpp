#include "ExclusiveFileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ExclusiveFileLock::ExclusiveFileLock(const QString &path)
    : m_state(lock(path))
{
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the descriptor releases the lock
}

ExclusiveFileLock::State ExclusiveFileLock::lock(const QString &path)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0)
        return State::Missing;
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return State::Refused;
    return stillNamesLockedFile(path) ? State::Held : State::Missing;
}

// The name may have been replaced between open() and flock(); only a lock on the file that the
// name still points to counts.
bool ExclusiveFileLock::stillNamesLockedFile(const QString &path)
{
    struct stat named = {};
    if (::fstat(m_fd, &m_status) != 0 || ::stat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    return S_ISREG(m_status.st_mode) && named.st_dev == m_status.st_dev && named.st_ino == m_status.st_ino;
}
