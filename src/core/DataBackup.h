#pragma once

#include "platform/Connection.h"
#include "platform/DataFileCopy.h"

#include <QDateTime>
#include <QList>
#include <QString>

class IniFile;

// Copies of the shop's data file in the backup folder (and, where the shop has one, in a second folder
// off the machine): taken at the first login of a day, by hand, before a data initialisation and
// before a restore; the least trusted go once there are more than the shop keeps.
namespace DataBackup {

// Section [backup] of de.ini: Folder (relative to the installation folder; default "backup"), Keep
// (how many copies stay; default 30), Mirror (a second folder for every copy, such as a USB stick or
// a network share; none by default) and MirrorKeep (how many stay there; default Keep).
struct Place
{
    QString folder;
    int keep = 30;
    QString mirror;
    int mirrorKeep = 30;
    static Place of(const IniFile &deIni);
};

enum class Kind { Daily, ByHand, BeforeCleanUp, BeforeRestore, BeforeUpgrade, Unmarked };
// 每日, 手动, 清理前, 恢复前, 升级前 (and 未注明 for copies of earlier versions, whose names do not say).
QString kindText(Kind kind);

struct Copy
{
    QString file;
    QDateTime taken;        // the time in its name
    qint64 size = 0;
    Kind kind = Kind::Unmarked;
    bool inFuture = false;  // taken after now: the clock was wrong then, or is now
    bool inMirror = false;
};

struct Result
{
    bool ok = false;
    QString file;    // the copy written, or the copy put back
    QString error;
    // What the shop should know though the copy was made.
    int futureCopies = 0;   // copies in the folder whose time lies after now
    enum class Mirror { None, Copied, Missing, Failed } mirror = Mirror::None;
    QString mirrorError;
};

// The copies that can be put back, the most trusted first: those taken up to now, newest first, then
// those whose time lies in the future. The place's lists the copies of both folders in that order, a
// copy of the backup folder ahead of its mirror.
QList<Copy> copies(const QString &folder);
QList<Copy> copies(const Place &place);
// Whether the folder holds a daily copy (or a copy of an earlier version) taken on that day.
bool hasDailyCopyOf(const QString &folder, const QDate &day);

// A copy can be put back only when it is whole and holds the shop's data: every table of the program
// with its columns, the row of 系统信息 and at least one account.
DataFileCopy::Result checkCopy(const QString &file, const QByteArray &key);

// Writes a checked copy of the data file into the folder (and the mirror), then removes the least
// trusted copies beyond those kept, never the one just made. A copy that fails its check is deleted
// and nothing older is touched. What dead copies and restores left is removed first.
Result backUp(const QString &dataFile, const QByteArray &key, const Place &place, Kind kind);

// Puts a checked copy back as the data file, in one rename, only while no program has it open (or
// while it is missing). The file as it was is kept as a copy (as it is, and never offered, when it
// cannot be read), once it is certain to be replaced. A data file that is a symbolic link is restored
// where the link points; the link stays.
Result restore(const QString &dataFile, const QByteArray &key, const QString &copyFile, const Place &place);

// Removes what copies and restores cut off part-way left beside the data file and in the backup
// folder (not in the mirror: a missing share could keep the caller waiting).
void removeLeftovers(const QString &dataFile, const Place &place);

// The notes for the operator on a copy that was made: copies dated in the future, the mirror.
QStringList notices(const Result &result);

// Creates the folder (readable by its owner only) when it is missing.
bool makeFolder(const QString &folder, QString *error);

// The command that backs up a server database with the server's own tool (the password is passed in
// the environment, PGPASSWORD, never on the command line).
QStringList pgDumpArguments(const Connection::Target &server, const QString &outputFile);
QString pgDumpCommandText(const Connection::Target &server);

} // namespace DataBackup
