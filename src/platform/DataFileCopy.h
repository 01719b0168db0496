#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class CipherDatabase;

// Copies of an encrypted data file, taken and put back whole: a consistent copy of a file that
// others keep writing, the check of a copy, and the atomic replacement of the file by a copy.
namespace DataFileCopy {

struct Result
{
    bool ok = false;
    QString error;   // why not, in the operator's words, with the engine's message where there is one
};

// Writes a new file `target` (readable by its owner only before a byte is written) holding the state of `source` at one
// moment, encrypted with the same key. Writers of the source go on meanwhile. Fails when target exists.
Result copy(const QString &source, const QString &target, const QByteArray &key);

// Opens the file read-only with the key and has the engine check every page of it; then, on the same
// connection, `contents` looks at what the file holds (empty when it is what the caller expects, else why not).
Result check(const QString &file, const QByteArray &key, const std::function<QString(CipherDatabase &)> &contents = {});

enum class Replacement { Replaced, InUse, Failed };
// Replaces the data file by a copy of `replacement` in one rename, only while no program holds the
// data file open: the current file's log is folded into it first, so that no moment leaves a log
// beside a file it does not belong to. A missing data file is put in place the same way. `whileHeld`
// runs once the data file is held and the copy is ready, just before the rename (on false the file
// stays as it is). `error` says why when not Replaced.
Replacement replace(const QString &dataFile, const QString &replacement, const QByteArray &key, QString *error,
                    const std::function<bool(QString *error)> &whileHeld = {});

} // namespace DataFileCopy
