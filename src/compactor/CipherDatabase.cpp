/*
 * Wraps one SQLCipher connection: open keys it and tests the key, run executes one statement, and
 * close releases it. open must have returned SQLITE_OK before run is used. Statements are held in
 * a Statement, so each is finalized on every way out before the connection is closed.
 */
#include "CipherDatabase.h"

#include <QFile>

#include <sqlcipher/sqlite3.h>

#include <memory>

namespace squeezo {

namespace {

struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Reads column 0 of the current row. Whatever is neither an integer nor null, a real number
// included, comes back as text.
QVariant columnValue(sqlite3_stmt *statement)
{
    switch (sqlite3_column_type(statement, 0)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(statement, 0)));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    }
}

bool bindTexts(sqlite3_stmt *statement, const QStringList &texts)
{
    for (int i = 0; i < texts.size(); ++i) {
        const QByteArray utf8 = texts.at(i).toUtf8();
        // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it copy the bytes,
        // which is needed because utf8 is gone after each turn of the loop.
        if (sqlite3_bind_text(statement, i + 1, utf8.constData(), utf8.size(), SQLITE_TRANSIENT) != SQLITE_OK)
            return false;
    }
    return true;
}

} // namespace

CipherDatabase::~CipherDatabase()
{
    close();
}

// A failure may leave a handle in m_db; close or the destructor releases it.
int CipherDatabase::open(const QString &path, const QString &password)
{
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    const QByteArray key = password.toUtf8();
    // The key must be set before anything is read. SQLCipher does not check it here, so a wrong
    // password usually still gives SQLITE_OK.
    rc = sqlite3_key(m_db, key.constData(), key.size());
    if (rc != SQLITE_OK)
        return rc;
    Statement probe;
    sqlite3_stmt *raw = nullptr;
    // Counting the schema entries forces a first page to be read and decrypted, which is where a
    // wrong password shows.
    rc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &raw, nullptr);
    probe.reset(raw);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_step(probe.get());
    // The count always yields a row, even 0 for an empty database, so any other result is passed
    // on as the error.
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

std::optional<QVariant> CipherDatabase::run(const char *sql, const QStringList &texts)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return std::nullopt;
    const Statement statement(raw);
    if (!bindTexts(statement.get(), texts))
        return std::nullopt;
    QVariant first;
    int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW)
        first = columnValue(statement.get());
    // Steps through the remaining rows as well, so that an error after the first row still counts
    // as a failure.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(statement.get());
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return first;
}

bool CipherDatabase::close()
{
    // Makes a second call harmless, such as the destructor's after an explicit close.
    if (!m_db)
        return true;
    const int rc = sqlite3_close(m_db);
    m_db = nullptr;
    return rc == SQLITE_OK;
}

} // namespace squeezo
