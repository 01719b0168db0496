/*
 * Makes and reads SQLCipher databases whose rows depend only on the arguments. connect() opens a
 * file and sets its key, createFile() adds the schema and rows, and the public functions build on
 * these two. A connection closes when its unique_ptr goes, and some functions depend on when that
 * happens, because closing the last connection merges the write-ahead log into the file.
 */
#include "SampleDataFile.h"

#include <QFile>

#include <sqlcipher/sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct Closer
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection connect(const QString &path, const QString &password, int flags)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    // Owned before the result is looked at, because sqlite3_open_v2 usually gives a handle even
    // when it fails, and that must be closed too.
    Connection db(raw);
    const QByteArray key = password.toUtf8();
    // Setting the key does not test it: a wrong password shows only when the file is first read,
    // so a connection returned here may still be unusable.
    if (rc != SQLITE_OK || sqlite3_key(raw, key.constData(), key.size()) != SQLITE_OK)
        return nullptr;
    return db;
}

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A kilobyte that differs from row to row but is the same in every file made.
QByteArray coverOf(int id)
{
    QByteArray cover(1000, Qt::Uninitialized);
    // Row 1 starts with the bytes 31, 38, 45 and row 2 with 62, 69, 76.
    for (int i = 0; i < cover.size(); ++i)
        cover[i] = static_cast<char>((id * 31 + i * 7) % 256);
    return cover;
}

bool insertRows(sqlite3 *db, int from, int count)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO items(id, title, cover) VALUES(?, ?, ?)", -1, &raw, nullptr) != SQLITE_OK)
        return false;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> insert(raw, sqlite3_finalize);
    // One transaction for all rows: from 21 and count 30 give ids 21 to 50. After a failure it
    // stays open, and is rolled back when the caller drops the connection.
    bool ok = exec(db, "BEGIN");
    for (int id = from; ok && id < from + count; ++id) {
        const QByteArray title = u"影碟 %1"_s.arg(id).toUtf8();
        sqlite3_bind_int(raw, 1, id);
        const QByteArray cover = coverOf(id);
        sqlite3_bind_text(raw, 2, title.constData(), title.size(), SQLITE_TRANSIENT);
        sqlite3_bind_blob(raw, 3, cover.constData(), cover.size(), SQLITE_TRANSIENT);
        ok = sqlite3_step(raw) == SQLITE_DONE && sqlite3_reset(raw) == SQLITE_OK;
    }
    return ok && exec(db, "COMMIT");
}

Connection createFile(const QString &path, const QString &password, int rows)
{
    Connection db = connect(path, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (db && exec(db.get(), "PRAGMA journal_mode = WAL")
        && exec(db.get(), "CREATE TABLE items(id INTEGER PRIMARY KEY, title TEXT NOT NULL, cover BLOB)")
        && exec(db.get(), "CREATE INDEX items_title ON items(title)") && exec(db.get(), "PRAGMA user_version = 3")
        && insertRows(db.get(), 1, rows))
        return db;
    return nullptr;
}

QStringList rowsOf(sqlite3 *db, const char *sql)
{
    QStringList rows;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return {u"error"_s};
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> query(raw, sqlite3_finalize);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
    // An error part-way replaces the rows already read, so that a partial list is not taken for a
    // whole one.
    if (rc != SQLITE_DONE)
        return {u"error"_s};
    return rows;
}

} // namespace

bool SampleDataFile::create(const QString &path, const QString &password, int rows)
{
    // The connection is a temporary that closes within this statement, which merges the log into
    // the file and removes it.
    return createFile(path, password, rows) != nullptr;
}

// The log is copied away while the writing connection is still open, as if it had died there.
bool SampleDataFile::createWithRowsInLog(const QString &path, const QString &password, int rows, int logRows)
{
    const QString writing = path + u".writing"_s;
    Connection db = createFile(writing, password, rows);
    // The checkpoint empties the log into the file, and with automatic ones off the next rows stay
    // in the log. With 20 and 30, the file holds ids 1 to 20 and the log 21 to 50.
    if (!db || !exec(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)") || !exec(db.get(), "PRAGMA wal_autocheckpoint = 0")
        || !insertRows(db.get(), rows + 1, logRows))
        return false;
    const bool copied = QFile::copy(writing, path) && QFile::copy(writing + u"-wal"_s, path + u"-wal"_s);
    // Closed after the copying, since closing removes the log, and before the removal, so that
    // only the main file is left to delete.
    db.reset();
    return QFile::remove(writing) && copied;
}

bool SampleDataFile::execute(const QString &path, const QString &password, const QString &sql)
{
    // Without the create flag, a missing file is an error and not a new database.
    const Connection db = connect(path, password, SQLITE_OPEN_READWRITE);
    return db && exec(db.get(), sql.toUtf8().constData());
}

std::optional<QStringList> SampleDataFile::contents(const QString &path, const QString &password)
{
    const Connection db = connect(path, password, SQLITE_OPEN_READWRITE);
    // The first real read of the file, where a wrong password comes to light.
    if (!db || !exec(db.get(), "SELECT count(*) FROM sqlite_master"))
        return std::nullopt;
    QStringList all = rowsOf(db.get(), "SELECT id || '|' || title || '|' || hex(cover) FROM items ORDER BY id");
    all << rowsOf(db.get(), "PRAGMA user_version") << rowsOf(db.get(), "PRAGMA journal_mode");
    return all;
}

bool SampleDataFile::looksEncrypted(const QString &path)
{
    QFile file(path);
    // An unencrypted SQLite file starts with this text; an empty or unopenable file counts as not
    // encrypted.
    return file.open(QIODevice::ReadOnly) && file.size() > 0 && !file.read(16).startsWith("SQLite format 3");
}
