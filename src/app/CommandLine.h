#pragma once

#include <QStringList>
#include <optional>

class QTextStream;

// The command-line forms that work without a window:
//   Rentavo --setup                                  first-use set-up of the shop's folder
//   Rentavo --create-database FILE                   a fresh encrypted data file
//   Rentavo --create-database --server "CONNECTION"  the schema in an empty PostgreSQL database; the
//                                                    string without its password, which comes from stdin
//   Rentavo --create-database --server               the same, the whole connection string from stdin
//   Rentavo --hash-password                          the stored form of a password read from stdin
//   Rentavo --import members|rental|sales FILE      members or goods from a CSV file or workbook
//   Rentavo --check                                  the checks of 数据检查 on the installation's database:
//                                                    0 when everything adds up, 1 when something does
//                                                    not, 2 when the checks could not run
// installFolder is the shop's folder (ShopFolder). Returns the exit code, or nothing when the
// arguments ask for the window.
std::optional<int> runCommandLine(const QStringList &arguments, const QString &installFolder, QTextStream &in,
                                  QTextStream &out, QTextStream &err);
// The same, reading the process's standard input.
std::optional<int> runCommandLine(const QStringList &arguments, const QString &installFolder,
                                  QTextStream &out, QTextStream &err);
