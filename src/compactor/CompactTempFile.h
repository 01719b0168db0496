#pragma once

#include <QString>

#include <sys/stat.h>

namespace squeezo {

// The new, compacted file while it is being written: "~CP<name>.XXXXXX" in the data file's own
// folder, so that it can be renamed over the data file. Removed (with any journal the engine left
// beside it) unless it was put in place.
class CompactTempFile
{
public:
    explicit CompactTempFile(const QString &targetPath);
    ~CompactTempFile();
    CompactTempFile(const CompactTempFile &) = delete;
    CompactTempFile &operator=(const CompactTempFile &) = delete;

    // Removes what an interrupted run left for this data file. Only safe while holding the data
    // file's exclusive lock: a run that is still going holds that lock itself.
    static void clearLeftovers(const QString &targetPath);

    // Reserves a fresh name, with the data file's mode and owner.
    bool create(const struct stat &like);
    QString path() const { return m_path; }
    // Flushes the file to disk, renames it over the data file and flushes the folder.
    bool replaceTarget();

private:
    static void removeWithJournals(const QString &path);
    bool syncFile() const;
    void syncFolder() const;

    QString m_targetPath;
    QString m_path;
};

} // namespace squeezo
