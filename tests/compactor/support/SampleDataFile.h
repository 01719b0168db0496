#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Encrypted data files for the tests, written and read through the engine's C interface.
class SampleDataFile
{
public:
    // A file in WAL mode with schema version 3 and `rows` rows in the table items, each carrying a
    // kilobyte of picture data; the same arguments give the same rows. All of it is merged into the file; no log is left beside it.
    static bool create(const QString &path, const QString &password, int rows);
    // Like create(), but `logRows` more rows are left only in the write-ahead log, as after a crash.
    static bool createWithRowsInLog(const QString &path, const QString &password, int rows, int logRows);
    static bool execute(const QString &path, const QString &password, const QString &sql);
    // Every row of items, then the schema version and the journal mode; nothing if the file cannot
    // be read with the password.
    static std::optional<QStringList> contents(const QString &path, const QString &password);
    static bool looksEncrypted(const QString &path);
};
