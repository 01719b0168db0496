/*
 * Holds one SQLCipher handle and keeps its order of calls: open() sets the key before the first
 * read, run() works on the open handle, close() or the destructor gives it up. A failed open()
 * keeps the handle, so errorMessage() can still read the reason. Statements live in a unique_ptr
 * that finalizes them on each way out.
 */
#include "CipherDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlcipher/sqlite3.h>

#include <memory>

namespace {

struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

QVariant columnValue(sqlite3_stmt *statement)
{
    switch (sqlite3_column_type(statement, 0)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(statement, 0)));
    case SQLITE_NULL:
        return QVariant();
    // Floating-point numbers and blobs also come back as text.
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    }
}

bool bindTexts(sqlite3_stmt *statement, const QList<QByteArray> &texts)
{
    // SQLite counts parameters from 1, so text 0 goes to parameter 1. SQLITE_TRANSIENT makes
    // SQLite take its own copy.
    for (int i = 0; i < texts.size(); ++i) {
        const QByteArray &text = texts.at(i);
        if (sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            return false;
    }
    return true;
}

} // namespace

CipherDatabase::~CipherDatabase()
{
    close();
}

int CipherDatabase::open(const QString &path, const QByteArray &key, Access access, int busyTimeoutMs)
{
    const int flags = (access == Access::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    // The path is percent-encoded because a "?" in a file name would otherwise start the URI's
    // parameters.
    const QByteArray name = access == Access::Untouched
                                ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1"
                                : QFile::encodeName(path);
    int rc = sqlite3_open_v2(name.constData(), &m_db, flags | (access == Access::Untouched ? SQLITE_OPEN_URI : 0), nullptr);
    if (rc != SQLITE_OK)
        return rc;
    // A wrong key is not noticed here: SQLCipher first decrypts a page when the probe below reads
    // the schema.
    rc = sqlite3_key(m_db, key.constData(), int(key.size()));
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    Statement probe;
    sqlite3_stmt *raw = nullptr;
    rc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &raw, nullptr);
    probe.reset(raw);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_step(probe.get());
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

std::optional<QVariant> CipherDatabase::run(const char *sql, const QList<QByteArray> &texts)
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
    // The remaining rows are stepped through because an error can still come after the first row,
    // and it turns the result into nothing.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(statement.get());
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return first;
}

QString CipherDatabase::errorMessage() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

bool CipherDatabase::close()
{
    if (!m_db)
        return true;
    const int rc = sqlite3_close(m_db);
    m_db = nullptr;
    return rc == SQLITE_OK;
}
