#pragma once

#include <QString>

// Looks at a data file before anything opens it: an open must never create or change a file that is
// not already a data file, never block on a FIFO or device, and never leave -wal/-shm files that a
// read-only file or folder would make unusable later.
namespace DataFileCheck {

// What is wrong with the file for reading and writing it in place; empty when nothing is.
QString problem(const QString &file);

} // namespace DataFileCheck
