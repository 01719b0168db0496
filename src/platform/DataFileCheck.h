#pragma once

#include <QString>
#include <QStringList>

// Looks at a data file before anything opens it: an open must never create or change a file that is
// not already a data file, never block on a FIFO or device, and never leave -wal/-shm files that a
// read-only file or folder would make unusable later.
namespace DataFileCheck {

// What is wrong with the file for reading and writing it in place; empty when nothing is.
QString problem(const QString &file);

// The tables of `expected` that the file lacks, found through a connection that only reads, so that a
// file that is not of this program is left exactly as it was (never switched to the write-ahead log).
// Empty when it holds them all, and when the key does not open it (the open that follows tells why).
QStringList missingTables(const QString &file, const QString &key, const QStringList &expected);

} // namespace DataFileCheck
