/*
 * Writes and reads a counter's log, a text file with one tab-separated record per line: B for a
 * booking about to be made, E for one reported done, F for one reported failed. read() turns a B
 * record into an entry that starts in flight, and a later E or F record with the same token
 * settles it. Writing and parsing must change together, because the fields are found by position
 * alone.
 */
#include "SoakLog.h"

#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace SoakLog {

namespace {

// In the order of Change::Of: the enum value is the index into this list when writing, and the
// index becomes the enum value when reading back.
const QStringList ChangeNames = {u"balance"_s, u"points"_s, u"stock"_s, u"lent"_s, u"income"_s, u"expense"_s};

QString changeText(const Change &c)
{
    // A total has an empty key, as in income::50000; split() keeps the empty part, so the amount
    // is still the third.
    return ChangeNames.at(int(c.of)) + u':' + c.key + u':' + QString::number(c.amount);
}

QString rowsText(const Rows &r)
{
    return r.table + u':' + r.column + u':' + QString::number(r.count) + (r.tokenInside ? u":~"_s : u""_s);
}

Intent parseIntent(const QStringList &f)
{
    Intent intent;
    intent.token = f.value(1);
    intent.kind = f.value(2);
    const QStringList number = f.value(3).split(u':');
    intent.numberTable = number.value(0);
    intent.numberColumn = number.value(1);
    for (const QString &part : f.value(4).split(u' ', Qt::SkipEmptyParts)) {
        const QStringList p = part.split(u':');
        intent.rows.append({p.value(0), p.value(1), p.value(2).toInt(), p.value(3) == u"~"_s});
    }
    for (const QString &part : f.value(5).split(u' ', Qt::SkipEmptyParts)) {
        const QStringList p = part.split(u':');
        intent.changes.append({Change::Of(ChangeNames.indexOf(p.value(0))), p.value(1), p.value(2).toLongLong()});
    }
    return intent;
}

} // namespace

QString intentLine(const Intent &intent)
{
    QStringList rows, changes;
    for (const Rows &r : intent.rows)
        rows.append(rowsText(r));
    for (const Change &c : intent.changes)
        changes.append(changeText(c));
    return QStringList{u"B"_s, intent.token, intent.kind, intent.numberTable + u':' + intent.numberColumn,
                       rows.join(u' '), changes.join(u' ')}
               .join(u'\t')
           + u'\n';
}

QString doneLine(const QString &token, qint64 orderNumber, double milliseconds, qint64 doneAt)
{
    return u"E\t%1\t%2\t%3\t%4\n"_s.arg(token).arg(orderNumber).arg(milliseconds, 0, 'f', 3).arg(doneAt);
}

int counterOf(const QString &token) { return token.section(u'.', 0, 0).mid(1).toInt(); }

QString failedLine(const QString &token, const QString &why)
{
    // A tab or line break inside the reason would split the record.
    return u"F\t%1\t%2\n"_s.arg(token, QString(why).replace(u'\n', u' ').replace(u'\t', u' '));
}

QList<Entry> read(const QString &file)
{
    QList<Entry> entries;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return entries;
    QHash<QString, qsizetype> byToken;
    QTextStream text(&in);
    QString line;
    while (text.readLineInto(&line)) {
        const QStringList f = line.split(u'\t');
        if (f.value(0) == u"B"_s && f.size() >= 6) {
            // The index and not a pointer, since appending further entries may move them.
            byToken.insert(f.value(1), entries.size());
            entries.append({parseIntent(f)});
        } else if ((f.value(0) == u"E"_s || f.value(0) == u"F"_s) && byToken.contains(f.value(1))) {
            Entry &e = entries[byToken.value(f.value(1))];
            e.outcome = f.value(0) == u"E"_s ? Outcome::Done : Outcome::Failed;
            if (e.outcome == Outcome::Done) {
                e.orderNumber = f.value(2).toLongLong();
                e.milliseconds = f.value(3).toDouble();
                e.doneAt = f.value(4).toLongLong();
            }
        }
        // A line cut off by the kill is neither: its booking counts as in flight.
    }
    return entries;
}

bool endsInFlight(const QString &file)
{
    // A missing or empty log gives no entries and so counts as not in flight.
    const QList<Entry> entries = read(file);
    return !entries.isEmpty() && entries.last().outcome == Outcome::InFlight;
}

} // namespace SoakLog
