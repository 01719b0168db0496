#pragma once

#include "platform/Connection.h"

#include <QDateTime>
#include <QList>
#include <QString>

class IniFile;

// Copies of the shop's data file in the backup folder: taken at the first login of a day, before a
// data initialisation and by hand; the oldest go once there are more than the shop keeps.
namespace DataBackup {

// Section [backup] of de.ini: Folder (relative to the installation folder; default "backup") and
// Keep (how many copies stay; default 30).
struct Place
{
    QString folder;
    int keep = 30;
    static Place of(const IniFile &deIni);
};

struct Copy
{
    QString file;
    QDateTime taken;
    qint64 size = 0;
};

struct Result
{
    bool ok = false;
    QString file;    // the copy written
    QString error;
};

// The copies in the folder, newest first.
QList<Copy> copies(const QString &folder);
// Whether the folder holds a copy taken on that day.
bool hasCopyOf(const QString &folder, const QDate &day);

// Writes a checked copy of the data file into the folder, then removes the oldest copies beyond keep.
// A copy that fails its check is deleted and nothing older is touched.
Result backUp(const QString &dataFile, const QByteArray &key, const Place &place);

// Puts a copy back as the data file: the copy is checked, the current file is kept as one more copy
// (or, when it cannot be read, as a plain file beside the copies), then replaced in one rename while no
// program has it open.
Result restore(const QString &dataFile, const QByteArray &key, const QString &copyFile, const Place &place);

// The command that backs up a server database with the server's own tool (the password is passed in
// the environment, PGPASSWORD, never on the command line).
QStringList pgDumpArguments(const Connection::Target &server, const QString &outputFile);
QString pgDumpCommandText(const Connection::Target &server);

} // namespace DataBackup
