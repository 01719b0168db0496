// Compacting a data file of about 1 GB with half its rows deleted.
//   bench_squeezo [FOLDER [ROWS]]
// Writes the file into FOLDER (a new temporary folder by default, removed afterwards), deletes every
// other row, then compacts it in a child process and prints the time taken and that process's peak
// memory. The files are removed at the end.
#include "DataFileCompactor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

namespace {

// The parent keys the new file with this constant, and the child, being the same program, gives
// the same one to the compactor, so only the path has to be passed on.
const char *const kPassword = "864209753";
constexpr int kDefaultRows = 900000; // about 1.1 KB each on disk

struct Closer
{
    // sqlite3_close refuses with SQLITE_BUSY while a statement is still unfinalised, so a
    // statement must be gone before its database handle is; insertRows finalizes its own on
    // return.
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};

bool exec(sqlite3 *db, const char *sql)
{
    // SQLite allocates the message, so it is given back with sqlite3_free once printed.
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql, error);
    sqlite3_free(error);
    return false;
}

bool insertRows(sqlite3 *db, int rows)
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO items(id, title, cover) VALUES(?, ?, ?)", -1, &raw, nullptr) != SQLITE_OK)
        return false;
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> insert(raw, sqlite3_finalize);
    QByteArray cover(1000, Qt::Uninitialized);
    bool ok = true;
    for (int id = 1; ok && id <= rows; ++id) {
        // Rows go in by transactions of 10000: id 1 begins, id 10000 commits, id 10001 begins
        // again. The last row commits whatever its number, so 25000 rows end with a batch of 5000.
        // After a failure the open batch is left to be rolled back when the database closes.
        if (id % 10000 == 1)
            ok = exec(db, "BEGIN");
        // Bytes run from 0 to 250 and depend on the row: row 1 starts at 131, row 2 at 262 % 251 =
        // 11. Neighbouring covers therefore differ.
        for (int i = 0; i < cover.size(); ++i)
            cover[i] = static_cast<char>((id * 131 + i * 17) % 251);
        const QByteArray title = u"影碟 %1"_s.arg(id).toUtf8();
        sqlite3_bind_int(raw, 1, id);
        sqlite3_bind_text(raw, 2, title.constData(), title.size(), SQLITE_TRANSIENT);
        sqlite3_bind_blob(raw, 3, cover.constData(), cover.size(), SQLITE_TRANSIENT);
        // The reset has to follow each step, since SQLite takes no new bindings on a statement
        // that has been stepped and not reset.
        ok = ok && sqlite3_step(raw) == SQLITE_DONE && sqlite3_reset(raw) == SQLITE_OK;
        if (ok && (id % 10000 == 0 || id == rows))
            ok = exec(db, "COMMIT");
    }
    return ok;
}

bool generate(const QString &path, int rows)
{
    sqlite3 *raw = nullptr;
    // SQLite usually hands back a handle even when opening fails, and that one needs closing too,
    // so it is owned before the first use.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const std::unique_ptr<sqlite3, Closer> db(raw);
    // The key must come before anything that touches the file. The final checkpoint moves the
    // log's pages into the main file, whose size main() then reports.
    return sqlite3_key(raw, kPassword, int(std::strlen(kPassword))) == SQLITE_OK && exec(raw, "PRAGMA journal_mode = WAL")
           && exec(raw, "CREATE TABLE items(id INTEGER PRIMARY KEY, title TEXT NOT NULL, cover BLOB)")
           && exec(raw, "CREATE INDEX items_title ON items(title)") && insertRows(raw, rows)
           && exec(raw, "DELETE FROM items WHERE id % 2 = 0") && exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)");
}

// The compaction runs in a process of its own, so that its peak memory is its own.
int compactInChild(const char *self, const QString &path, rusage *usage)
{
    const QByteArray file = QFile::encodeName(path);
    char *argv[] = {const_cast<char *>(self), const_cast<char *>("--compact-only"), const_cast<char *>(file.constData()),
                    nullptr};
    pid_t pid = 0;
    // The path leads to the running executable, so the child is this program whatever argv[0]
    // says.
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    // wait4 gives the usage of this one child. A child ended by a signal has no exit code and
    // yields -1, which no real exit code can equal.
    if (wait4(pid, &status, 0, usage) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

double mib(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char *argv[])
{
    // The child's branch comes before the scratch folder and the timer; the compactor's outcome
    // becomes the exit code that compactInChild reads.
    if (argc == 3 && std::strcmp(argv[1], "--compact-only") == 0)
        return int(squeezo::DataFileCompactor(QFile::decodeName(argv[2]), QString::fromLatin1(kPassword)).run());

    // A given folder only holds the scratch folder, so what is removed at the end is the subfolder
    // and not the caller's folder.
    QTemporaryDir scratch(argc > 1 ? QFile::decodeName(argv[1]) + u"/squeezo-bench-XXXXXX"_s : QDir::tempPath() + u"/squeezo-bench-XXXXXX"_s);
    const int rows = argc > 2 ? std::atoi(argv[2]) : kDefaultRows;
    const QString path = scratch.filePath(u"data.mdb"_s);
    QElapsedTimer timer;
    timer.start();
    if (!scratch.isValid() || !generate(path, rows)) {
        std::fprintf(stderr, "could not write the data file\n");
        return 1;
    }
    std::printf("generated:  %d rows, half deleted, %.1f MiB in %.1f s\n", rows, mib(QFileInfo(path).size()),
                timer.elapsed() / 1000.0);

    rusage usage{};
    timer.restart();
    const int outcome = compactInChild(argv[0], path, &usage);
    const double seconds = timer.elapsed() / 1000.0;
    // Linux counts ru_maxrss in KiB, so one division by 1024 gives MiB.
    std::printf("compacted:  outcome %d, %.1f MiB after, %.1f s, peak memory %.1f MiB\n", outcome,
                mib(QFileInfo(path).size()), seconds, usage.ru_maxrss / 1024.0);
    return outcome == 0 ? 0 : 1;
}
