#include "DataBackup.h"

#include "platform/Clock.h"
#include "platform/DataFileCopy.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace DataBackup {

namespace {

const QString TimeFormat = u"yyyyMMdd-HHmmss"_s;
const QRegularExpression CopyName(u"^data-(\\d{8}-\\d{6})(-\\d+)?\\.mdb$"_s);

// A name of its own for a copy taken now: data-yyyyMMdd-HHmmss.mdb, numbered when the second is taken.
QString newCopyName(const QString &folder)
{
    const QString stamp = Clock::now().toString(TimeFormat);
    QString name = u"data-"_s + stamp + u".mdb"_s;
    for (int n = 2; QFileInfo::exists(folder + u'/' + name) || QFileInfo::exists(folder + u'/' + name + u".part"_s); ++n)
        name = u"data-"_s + stamp + u'-' + QString::number(n) + u".mdb"_s;
    return name;
}

bool makeFolder(const QString &folder, QString *error)
{
    if (QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return true;
    }
    *error = u"无法建立备份文件夹 "_s + folder;
    return false;
}

void removeBeyond(const QString &folder, int keep)
{
    const QList<Copy> all = copies(folder);
    for (int i = qMax(keep, 1); i < all.size(); ++i)
        QFile::remove(all[i].file);
}

// A checked copy: written under a name no listing takes for a copy, named a copy only once it has
// passed its check.
Result takeCopy(const QString &dataFile, const QByteArray &key, const QString &folder)
{
    const QString file = folder + u'/' + newCopyName(folder);
    const QString part = file + u".part"_s;
    DataFileCopy::Result step = DataFileCopy::copy(dataFile, part, key);
    if (step.ok)
        step = DataFileCopy::check(part, key);
    if (step.ok && QFile::rename(part, file))
        return {true, file, {}};
    QFile::remove(part);
    return {false, {}, step.ok ? u"无法命名备份文件 "_s + file : step.error};
}

bool keepAsItIs(const QString &dataFile, const QString &folder)
{
    const QString kept = folder + u"/damaged-"_s + Clock::now().toString(TimeFormat) + u".mdb"_s;
    const QString part = kept + u".part"_s;
    if (!QFile::copy(dataFile, part) || !QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner)
        || !QFile::rename(part, kept)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

} // namespace

Place Place::of(const IniFile &deIni)
{
    const QString installFolder = QFileInfo(deIni.path()).absolutePath();
    const QString folder = deIni.value(u"backup"_s, u"Folder"_s, u"backup"_s);
    bool ok = false;
    const int keep = deIni.value(u"backup"_s, u"Keep"_s, u"30"_s).toInt(&ok);
    return {QDir(installFolder).absoluteFilePath(folder), ok && keep > 0 ? keep : 30};
}

QList<Copy> copies(const QString &folder)
{
    // Newest first: by the time in the name, then by the number of a copy taken in the same second.
    QList<std::pair<std::pair<QDateTime, int>, Copy>> found;
    for (const QFileInfo &info : QDir(folder).entryInfoList({u"data-*.mdb"_s}, QDir::Files)) {
        const QRegularExpressionMatch m = CopyName.match(info.fileName());
        if (!m.hasMatch())
            continue;
        const QDateTime taken = QDateTime::fromString(m.captured(1), TimeFormat);
        const int number = m.captured(2).isEmpty() ? 1 : m.captured(2).mid(1).toInt();
        found.append({{taken, number}, {info.absoluteFilePath(), taken, info.size()}});
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<Copy> newestFirst;
    for (const auto &entry : found)
        newestFirst.append(entry.second);
    return newestFirst;
}

bool hasCopyOf(const QString &folder, const QDate &day)
{
    for (const Copy &c : copies(folder)) {
        if (c.taken.date() == day)
            return true;
    }
    return false;
}

Result backUp(const QString &dataFile, const QByteArray &key, const Place &place)
{
    Result result;
    if (!makeFolder(place.folder, &result.error))
        return result;
    // What a copy cut off part-way (the program killed, the disk full) left behind.
    for (const QFileInfo &left : QDir(place.folder).entryInfoList({u"*.part"_s}, QDir::Files))
        QFile::remove(left.absoluteFilePath());
    result = takeCopy(dataFile, key, place.folder);
    if (result.ok)
        removeBeyond(place.folder, place.keep);
    return result;
}

Result restore(const QString &dataFile, const QByteArray &key, const QString &copyFile, const Place &place)
{
    Result result;
    const DataFileCopy::Result checked = DataFileCopy::check(copyFile, key);
    if (!checked.ok) {
        result.error = checked.error;
        return result;
    }
    if (!makeFolder(place.folder, &result.error))
        return result;
    // The current file stays as one more copy; when it cannot be read, as it is, under a name the
    // list of copies never offers.
    if (!takeCopy(dataFile, key, place.folder).ok && !keepAsItIs(dataFile, place.folder)) {
        result.error = u"无法保留当前的数据文件，没有恢复。"_s;
        return result;
    }
    QString error;
    if (DataFileCopy::replace(dataFile, copyFile, key, &error) != DataFileCopy::Replacement::Replaced) {
        result.error = error;
        return result;
    }
    return {true, copyFile, {}};
}

QStringList pgDumpArguments(const Connection::Target &server, const QString &outputFile)
{
    return {u"--format=custom"_s, u"--host"_s, server.host, u"--port"_s, QString::number(server.port),
            u"--username"_s, server.user, u"--file"_s, outputFile, u"--dbname"_s, server.database};
}

QString pgDumpCommandText(const Connection::Target &server)
{
    return u"pg_dump "_s + pgDumpArguments(server, u"rentavo-备份.dump"_s).join(u' ');
}

} // namespace DataBackup
