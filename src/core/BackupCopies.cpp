#include "BackupCopies.h"

#include "core/Schema.h"
#include "platform/CipherDatabase.h"
#include "platform/Clock.h"
#include "platform/PartFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace DataBackup {

namespace {

const QString StampFormat = u"yyyyMMdd-HHmmss"_s;
const QRegularExpression CopyPattern(
    u"^(data|damaged)-(\\d{8}-\\d{6})(?:-(\\d+))?(?:-(daily|manual|before-cleanup|before-restore|before-upgrade))?\\.mdb$"_s);

struct KindName
{
    Kind kind;
    const char16_t *suffix;
    const char16_t *text;
};
constexpr KindName KindNames[] = {
    {Kind::Daily, u"daily", u"每日"},
    {Kind::ByHand, u"manual", u"手动"},
    {Kind::BeforeCleanUp, u"before-cleanup", u"清理前"},
    {Kind::BeforeRestore, u"before-restore", u"恢复前"},
    {Kind::BeforeUpgrade, u"before-upgrade", u"升级前"},
    {Kind::Unmarked, u"", u"未注明"},
};

const KindName &nameOf(Kind kind)
{
    return *std::find_if(std::begin(KindNames), std::end(KindNames), [kind](const KindName &k) { return k.kind == kind; });
}

Kind kindOfSuffix(const QString &suffix)
{
    for (const KindName &k : KindNames) {
        if (suffix == QStringView(k.suffix))
            return k.kind;
    }
    return Kind::Unmarked;
}

struct KeptFile
{
    Copy copy;
    CopyName name;
};

// What can be trusted first: a copy taken up to now, newest first, ahead of one whose time lies in
// the future (taken while the clock was ahead, or found while it is behind); copies of one second by
// their number; the backup folder's copy ahead of its mirror.
bool moreTrusted(const KeptFile &a, const KeptFile &b)
{
    return std::tuple(!a.copy.inFuture, a.copy.taken, a.name.number, !a.copy.inMirror)
           > std::tuple(!b.copy.inFuture, b.copy.taken, b.name.number, !b.copy.inMirror);
}

// Every copy in the folder, the unreadable files kept as they were among them, in no order.
QList<KeptFile> keptIn(const QString &folder, bool isMirror)
{
    const QDateTime now = Clock::now();
    QList<KeptFile> found;
    for (const QFileInfo &info : QDir(folder).entryInfoList({u"*.mdb"_s}, QDir::Files)) {
        const auto name = CopyName::parse(info.fileName());
        if (!name)
            continue;
        const QDateTime taken = name->taken();
        found.append({{info.absoluteFilePath(), taken, info.size(), name->kind, taken > now, isMirror}, *name});
    }
    return found;
}

QList<Copy> offeredCopies(QList<KeptFile> kept)
{
    std::sort(kept.begin(), kept.end(), moreTrusted);
    QList<Copy> out;
    for (const KeptFile &k : kept) {
        if (!k.name.damaged)
            out.append(k.copy);
    }
    return out;
}

// The shop's tables, the row of 系统信息 and an account; empty when all are there. A copy taken before
// an upgrade lacks the columns and tables later steps add, and is the shop's data all the same:
// opening it upgrades it.
QString shopDataProblem(CipherDatabase &db)
{
    for (const Schema::Table &table : Schema::tables()) {
        if (table.addedByUpgrade)
            continue;
        const QString probe = u"select * from \""_s + table.name + u"\" limit 0"_s;
        if (!db.run(probe.toUtf8().constData()))
            return u"备份文件不是本软件的数据: 缺少数据表 "_s + table.name;
    }
    if (db.run("select count(*) from 系统信息").value_or(0).toLongLong() == 0)
        return u"备份文件不是本软件的数据: 系统信息 中没有数据"_s;
    if (db.run("select count(*) from 管理员").value_or(0).toLongLong() == 0)
        return u"备份文件不是本软件的数据: 没有管理员账号"_s;
    return {};
}

} // namespace

CopyName CopyName::now(Kind kind)
{
    return {Clock::now().toString(StampFormat), 1, kind, false};
}

CopyName CopyName::damagedNow()
{
    return {Clock::now().toString(StampFormat), 1, Kind::Unmarked, true};
}

std::optional<CopyName> CopyName::parse(const QString &fileName)
{
    const QRegularExpressionMatch m = CopyPattern.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    const int number = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
    return CopyName{m.captured(2), number, kindOfSuffix(m.captured(4)), m.captured(1) == u"damaged"};
}

QString CopyName::text() const
{
    const QString suffix = QString::fromUtf16(nameOf(kind).suffix);
    return (damaged ? u"damaged-"_s : u"data-"_s) + stamp + (number > 1 ? u'-' + QString::number(number) : QString())
           + (suffix.isEmpty() ? QString() : u'-' + suffix) + u".mdb"_s;
}

QDateTime CopyName::taken() const
{
    return QDateTime::fromString(stamp, StampFormat);
}

QString kindText(Kind kind)
{
    return QString::fromUtf16(nameOf(kind).text);
}

QList<Copy> copies(const QString &folder)
{
    return offeredCopies(keptIn(folder, false));
}

QList<Copy> copies(const Place &place)
{
    QList<KeptFile> both = keptIn(place.folder, false);
    if (!place.mirror.isEmpty())
        both += keptIn(place.mirror, true);
    return offeredCopies(both);
}

bool hasDailyCopyOf(const QString &folder, const QDate &day)
{
    const QList<Copy> all = copies(folder);
    return std::any_of(all.begin(), all.end(), [&day](const Copy &c) {
        return c.taken.date() == day && (c.kind == Kind::Daily || c.kind == Kind::BeforeUpgrade || c.kind == Kind::Unmarked);
    });
}

DataFileCopy::Result checkCopy(const QString &file, const QByteArray &key)
{
    return DataFileCopy::check(file, key, shopDataProblem);
}

QString publishAs(const QString &part, const QString &folder, CopyName name)
{
    for (; name.number < 1000; ++name.number) {
        const QString file = folder + u'/' + name.text();
        if (PartFile::publish(part, file))
            return file;
        if (!QFileInfo::exists(file))
            return {};
    }
    return {};
}

void removeBeyond(const QString &folder, int keep, const QString &justMade)
{
    QList<KeptFile> all = keptIn(folder, false);
    const auto made = std::find_if(all.cbegin(), all.cend(), [&](const KeptFile &k) { return k.copy.file == justMade; });
    if (made == all.cend())
        return;   // a newer copy has pruned it meanwhile, and the folder with it
    const KeptFile madeCopy = *made;
    std::sort(all.begin(), all.end(), moreTrusted);
    int stay = 1;   // the copy just made
    for (const KeptFile &k : all) {
        if (k.copy.file == justMade)
            continue;
        // One more trusted than the copy just made was made meanwhile by another copy, which prunes for
        // itself: two copies at one moment never remove each other.
        if (moreTrusted(k, madeCopy) || stay < keep)
            ++stay;
        else
            QFile::remove(k.copy.file);
    }
}

} // namespace DataBackup
