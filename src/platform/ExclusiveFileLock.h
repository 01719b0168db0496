#pragma once

#include <QString>

#include <sys/stat.h>

// An exclusive advisory lock (flock) on a data file, taken without waiting and held for the object's
// lifetime. Rentavo holds a shared lock on its data file while its connection is open, so the lock is
// refused while any Rentavo works on the file.
class ExclusiveFileLock
{
public:
    enum class State { Held, Missing, Refused };

    explicit ExclusiveFileLock(const QString &path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock &) = delete;
    ExclusiveFileLock &operator=(const ExclusiveFileLock &) = delete;

    State state() const { return m_state; }
    // The locked file's status (mode and owner), valid while the lock is held.
    const struct stat &fileStatus() const { return m_status; }

private:
    State lock(const QString &path);
    bool stillNamesLockedFile(const QString &path);

    int m_fd = -1;
    struct stat m_status = {};
    State m_state;
};
