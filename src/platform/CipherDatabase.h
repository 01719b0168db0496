#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

struct sqlite3;

// One connection to an encrypted data file through the engine's C interface, for the work the Qt
// driver does not do: copies, checks and compaction.
class CipherDatabase
{
public:
    // Untouched: read as the file lies, without locks and without its write-ahead log, and without
    // making a file beside it. For a look that must leave no trace; what another connection has not
    // yet moved from its log into the file is not seen.
    enum class Access { ReadWrite, ReadOnly, Untouched };

    CipherDatabase() = default;
    ~CipherDatabase();
    CipherDatabase(const CipherDatabase &) = delete;
    CipherDatabase &operator=(const CipherDatabase &) = delete;

    // Opens an existing file with the key and proves the key by reading the schema, waiting at most
    // busyTimeoutMs for another connection's lock. Returns the engine's result code (SQLITE_OK,
    // SQLITE_NOTADB for a wrong key or a file that is no database, SQLITE_BUSY while another
    // connection writes).
    int open(const QString &path, const QByteArray &key, Access access = Access::ReadWrite, int busyTimeoutMs = 0);
    // Runs one statement to its end with `texts` bound in order; returns the first column of the
    // first row (a null value when there is no row), or nothing on failure.
    std::optional<QVariant> run(const char *sql, const QList<QByteArray> &texts = {});
    // The engine's message for the last call that failed.
    QString errorMessage() const;
    // Closes the connection; false if the engine could not close it cleanly.
    bool close();

private:
    sqlite3 *m_db = nullptr;
};
