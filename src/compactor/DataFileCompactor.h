#pragma once

#include <QString>

#include <optional>

class CipherDatabase;

namespace squeezo {

class CompactTempFile;

// How a compaction ended. Anything but Compacted leaves the data file as it was.
enum class CompactOutcome {
    Compacted,
    NoSuchFile,   // empty path, missing file, or not a plain file
    InUse,        // another program has the file open
    Unreadable,   // not a database (an empty file, say), or a wrong password
    ReadOnly,     // the file or its folder cannot be written
    NoTemporary,  // the new file cannot be made in the data file's folder
    CopyFailed,   // writing the compacted copy failed (no room left, ...)
    ReplaceFailed // the compacted copy could not be put in place
};

// Compacts one encrypted data file in place: the live content (including what is still only in the
// write-ahead log) is exported into a new file keyed with the same password, which is then renamed
// over the data file. An exclusive lock on the data file is held throughout.
class DataFileCompactor
{
public:
    DataFileCompactor(QString path, QString password);

    CompactOutcome run() const;

private:
    static std::optional<CompactOutcome> unsuitable(const QString &path);
    CompactOutcome compactLocked(const QString &path) const;
    CompactOutcome compactInto(const QString &path, CompactTempFile &temp) const;
    static bool mergeLog(CipherDatabase &source);
    bool exportInto(CipherDatabase &source, const QString &tempPath) const;
    static bool copySettings(CipherDatabase &source);
    static bool logFilesRemain(const QString &path);

    QString m_path;
    QString m_password;
};

} // namespace squeezo
