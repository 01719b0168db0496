#pragma once

#include <QStringList>

class QTextStream;

// Rentavo --import members|rental|sales FILE: the rows of the file that pass the checks written into
// the installation's database in one booking, each refused row told on err with its reason.
// Returns the exit code: 0 when written, 1 when nothing was, 2 for wrong arguments.
int runImportCommand(const QStringList &args, const QString &installFolder, QTextStream &out, QTextStream &err);
