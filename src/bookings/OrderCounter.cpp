#include "OrderCounter.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace OrderCounter {

QString noNumberText(const QString &stored)
{
    return u"\"%1\" 不是有效的整数!"_s.arg(stored);
}

Booking::Result<qint64> last(const QSqlDatabase &db, const QString &counter)
{
    // The counter's name comes from the two above, never from text typed anywhere.
    QSqlQuery q(db);
    if (!q.exec(u"select "_s + counter + u" from 系统信息"_s))
        return Booking::fromDatabase(q.lastError());
    if (!q.next())
        return Booking::Failure{Booking::FailureKind::Failed, NoRowText};
    const QString stored = q.value(0).toString();
    bool ok = false;
    const qint64 number = stored.trimmed().toLongLong(&ok);
    if (!ok)
        return Booking::Failure{Booking::FailureKind::Failed, noNumberText(stored)};
    return number;
}

Booking::Result<qint64> take(const QSqlDatabase &db, const QString &counter)
{
    // The data file would count a text that is no number as 0 and start again at 1.
    if (const Booking::Result<qint64> stored = last(db, counter); !stored.ok())
        return stored;
    QSqlQuery q(db);
    if (!q.exec(u"update 系统信息 set %1 = cast(cast(%1 as bigint) + 1 as varchar(255))"_s.arg(counter)))
        return Booking::fromDatabase(q.lastError());
    return last(db, counter);
}

} // namespace OrderCounter
