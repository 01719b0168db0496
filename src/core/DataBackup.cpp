#include "DataBackup.h"

#include "core/BackupCopies.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/PartFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace DataBackup {

namespace {

int backupSetting(const IniFile &deIni, const QString &key, int fallback)
{
    bool ok = false;
    const int value = deIni.value(u"backup"_s, key, QString::number(fallback)).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// Names the part, once written (why is empty), a copy of the folder when it passes its check; the
// copy's path, or empty, and why says why. A part that is not named goes.
QString publishChecked(const QString &part, const QString &folder, const CopyName &name, const QByteArray &key,
                       QString *why)
{
    if (why->isEmpty())
        *why = checkCopy(part, key).error;
    const QString file = why->isEmpty() ? publishAs(part, folder, name) : QString();
    if (file.isEmpty()) {
        QFile::remove(part);
        if (why->isEmpty())
            *why = u"无法命名备份文件 "_s + part;
    }
    return file;
}

// A checked copy: written under a part name of its own, named a copy only once it has passed its check.
Result takeCopy(const QString &dataFile, const QByteArray &key, const QString &folder, Kind kind)
{
    const CopyName name = CopyName::now(kind);
    const QString part = PartFile::nameFor(folder + u'/' + name.text());
    QString why = DataFileCopy::copy(dataFile, part, key).error;
    const QString file = publishChecked(part, folder, name, key, &why);
    return {!file.isEmpty(), file, why};
}

// The copy, checked again, in the mirror folder too, with the mirror's own number of copies kept. The
// folder is never made: missing, it is a USB stick not plugged in or a share not mounted.
void mirrorCopy(const QString &copy, const QByteArray &key, const Place &place, Result *told)
{
    if (place.mirror.isEmpty())
        return;
    if (!QFileInfo(place.mirror).isDir()) {
        told->mirror = Result::Mirror::Missing;
        told->mirrorError = place.mirror;
        return;
    }
    PartFile::removeLeftovers(place.mirror);
    const CopyName name = *CopyName::parse(QFileInfo(copy).fileName());
    const QString part = PartFile::nameFor(place.mirror + u'/' + name.text());
    QString why = PartFile::copyInto(copy, part);
    const QString mirrored = publishChecked(part, place.mirror, name, key, &why);
    if (mirrored.isEmpty()) {
        told->mirror = Result::Mirror::Failed;
        told->mirrorError = why;
        return;
    }
    told->mirror = Result::Mirror::Copied;
    removeBeyond(place.mirror, place.mirrorKeep, mirrored);
}

// A copy counts as made: the least trusted beyond those kept go, and the mirror gets it too.
void settleCopy(const QString &copy, const QByteArray &key, const Place &place, Result *told)
{
    removeBeyond(place.folder, place.keep, copy);
    for (const Copy &c : copies(place.folder))
        told->futureCopies += c.inFuture ? 1 : 0;
    mirrorCopy(copy, key, place, told);
}

// The data file as it was before a restore: a checked copy, or, when it cannot be read, its bytes as
// they are under a name no list offers. An empty or missing file leaves nothing to keep.
bool keepAsItWas(const QString &dataFile, const QByteArray &key, const QString &folder, Result *kept)
{
    if (QFileInfo(dataFile).size() == 0)
        return true;
    *kept = takeCopy(dataFile, key, folder, Kind::BeforeRestore);
    if (kept->ok)
        return true;
    const CopyName name = CopyName::damagedNow();
    const QString part = PartFile::nameFor(folder + u'/' + name.text());
    if (PartFile::copyInto(dataFile, part).isEmpty())
        kept->file = publishAs(part, folder, name);
    QFile::remove(part);
    return !kept->file.isEmpty();
}

// Where the data file really lies: a symbolic link is followed (through a chain of them, as far as
// the system would), so that a restore replaces the file it points to and leaves the link in place.
QString linkedFile(const QString &dataFile)
{
    QString file = dataFile;
    for (int hops = 0; hops < 40 && QFileInfo(file).isSymLink(); ++hops)
        file = QFileInfo(file).symLinkTarget();
    return file;
}

} // namespace

Place Place::of(const IniFile &deIni)
{
    const QDir installFolder = QFileInfo(deIni.path()).absoluteDir();
    const QString mirror = deIni.value(u"backup"_s, u"Mirror"_s).trimmed();
    const int keep = backupSetting(deIni, u"Keep"_s, 30);
    return {installFolder.absoluteFilePath(deIni.value(u"backup"_s, u"Folder"_s, u"backup"_s)), keep,
            mirror.isEmpty() ? QString() : installFolder.absoluteFilePath(mirror),
            backupSetting(deIni, u"MirrorKeep"_s, keep)};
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

Result backUp(const QString &dataFile, const QByteArray &key, const Place &place, Kind kind)
{
    Result result;
    if (!makeFolder(place.folder, &result.error))
        return result;
    removeLeftovers(dataFile, place);
    result = takeCopy(dataFile, key, place.folder, kind);
    if (result.ok)
        settleCopy(result.file, key, place, &result);
    return result;
}

Result restore(const QString &linkOrDataFile, const QByteArray &key, const QString &copyFile, const Place &place)
{
    const QString dataFile = linkedFile(linkOrDataFile);
    Result result;
    const DataFileCopy::Result checked = checkCopy(copyFile, key);
    if (!checked.ok) {
        result.error = checked.error;
        return result;
    }
    if (!makeFolder(place.folder, &result.error))
        return result;
    removeLeftovers(dataFile, place);
    // Kept just before the rename, while no one can change the file any more.
    Result kept;
    const auto keep = [&](QString *error) {
        if (keepAsItWas(dataFile, key, place.folder, &kept))
            return true;
        *error = u"无法保留当前的数据文件，没有恢复。"_s;
        return false;
    };
    if (DataFileCopy::replace(dataFile, copyFile, key, &result.error, keep) != DataFileCopy::Replacement::Replaced) {
        if (!kept.file.isEmpty())
            QFile::remove(kept.file);
        return result;
    }
    result = {true, copyFile, {}};
    if (kept.ok)
        settleCopy(kept.file, key, place, &result);
    else if (!kept.file.isEmpty())
        removeBeyond(place.folder, place.keep, kept.file);
    return result;
}

void removeLeftovers(const QString &dataFile, const Place &place)
{
    const QFileInfo data(dataFile);
    PartFile::removeLeftovers(data.absolutePath(), data.fileName() + u'.');
    // Earlier versions put a copy back through this one name and left it when they were cut off.
    QFile::remove(dataFile + u".restore"_s);
    PartFile::removeLeftovers(place.folder);
}

QStringList notices(const Result &result)
{
    QStringList out;
    if (result.futureCopies > 0) {
        out.append(u"备份文件夹中有 %1 份备份的时间晚于现在，请检查电脑的日期和时间"
                   "（这些备份排在最后，超出保留份数时先被删除）。"_s.arg(result.futureCopies));
    }
    if (result.mirror == Result::Mirror::Missing)
        out.append(u"镜像文件夹 %1 不存在（U 盘没有插上？），这份备份只在本机。"_s.arg(result.mirrorError));
    if (result.mirror == Result::Mirror::Failed)
        out.append(u"镜像备份失败: "_s + result.mirrorError + u"，这份备份只在本机。"_s);
    return out;
}

// Every server of the list goes to pg_dump in one conninfo text, so that it dumps whichever is the
// primary now.
QStringList pgDumpArguments(const Connection::Target &server, const QString &outputFile)
{
    return {u"--format=custom"_s, u"--file"_s, outputFile, u"--dbname"_s, Connection::serverConnInfo(server)};
}

QString pgDumpCommandText(const Connection::Target &server)
{
    QStringList words{u"pg_dump"_s};
    for (QString argument : pgDumpArguments(server, u"rentavo-备份.dump"_s)) {
        // In single quotes for the shell, as it will be pasted there.
        static const QRegularExpression plain(u"^[-\\w./=]+$"_s);
        if (!plain.match(argument).hasMatch())
            argument = u'\'' + argument.replace(u'\'', u"'\\''"_s) + u'\'';
        words.append(argument);
    }
    return words.join(u' ');
}

} // namespace DataBackup
