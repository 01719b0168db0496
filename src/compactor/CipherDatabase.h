#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

struct sqlite3;

namespace squeezo {

// One SQLCipher connection through the engine's C interface, keyed with the database password.
class CipherDatabase
{
public:
    CipherDatabase() = default;
    ~CipherDatabase();
    CipherDatabase(const CipherDatabase &) = delete;
    CipherDatabase &operator=(const CipherDatabase &) = delete;

    // Opens an existing file and proves the password by reading the schema. Returns the engine's
    // result code (SQLITE_OK, SQLITE_NOTADB for a wrong password or a file that is no database,
    // SQLITE_BUSY while another connection writes).
    int open(const QString &path, const QString &password);
    // Runs one statement to its end with `texts` bound in order; returns the first column of the
    // first row (a null value when there is no row), or nothing on failure.
    std::optional<QVariant> run(const char *sql, const QStringList &texts = {});
    // Closes the connection; false if the engine could not close it cleanly.
    bool close();

private:
    sqlite3 *m_db = nullptr;
};

} // namespace squeezo
