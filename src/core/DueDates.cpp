#include "DueDates.h"

#include "platform/Clock.h"
#include "platform/DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 SecondsInDay = 24 * 60 * 60;

} // namespace

namespace DueDates {

QDateTime dueAt(const QDateTime &rentedAt, int periodDays)
{
    return periodDays > 0 ? rentedAt.addDays(periodDays) : QDateTime();
}

qint64 daysOverdue(const QDateTime &due, const QDateTime &now)
{
    if (!due.isValid())
        return 0;
    const qint64 past = Clock::secondsOnTheFace(due, now);
    return past > 0 ? (past + SecondsInDay - 1) / SecondsInDay : 0;
}

QString dueText(const QDateTime &due)
{
    return due.isValid() ? due.toString(u"yyyy-MM-dd hh:mm"_s) : QString();
}

SqlStatement overdueRecords(Connection::Engine engine, const QDateTime &now)
{
    // Seconds past due on the clock face, a day begun counting as one (as daysOverdue()).
    const QString secondsPast = engine == Connection::Engine::Postgres
                                    ? u"cast(extract(epoch from cast(? as timestamp(0)) - r.应还日期) as bigint)"_s
                                    : u"(strftime('%s', ?) - strftime('%s', r.应还日期))"_s;
    // The rows still out are few among the years of returned ones, and the index on 已还 finds them.
    return {u"select r.id, r.会员卡号, r.会员姓名, m.联系方式, r.商品名称, r.条形码, r.出租日期, r.应还日期, ("_s
                + secondsPast + u" + 86399) / 86400 as 逾期天数, r.押金 from 出租记录 r"
                " left join 会员库 m on m.会员卡号 = r.会员卡号 where r.已还 = '否' and r.应还日期 < ?"_s,
            {now, now}};
}

QString overdueText(int count, const QDateTime &earliestDue)
{
    return u"逾期未还 %1 件，最早应于 %2 归还"_s.arg(count).arg(dueText(earliestDue));
}

std::optional<QDateTime> lastRented(const QSqlDatabase &db, const QString &cardNumber, const QString &title,
                                    QString *error)
{
    // The member's rows are few among all, and the card's index finds them; sorted by the moment,
    // the data file would rather walk the whole index of moments.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(u"select 出租日期 from 出租记录 where 会员卡号 = ? and 商品名称 = ?"_s);
    q.addBindValue(cardNumber);
    q.addBindValue(title);
    if (!q.exec()) {
        *error = DatabaseError::describe(q.lastError());
        return std::nullopt;
    }
    QDateTime last;
    while (q.next())
        last = std::max(last, q.value(0).toDateTime());
    return last;
}

QString rentedBeforeText(const QDateTime &lastRented)
{
    return u"曾于 %1 租过"_s.arg(lastRented.toString(u"yyyy-MM-dd"_s));
}

} // namespace DueDates
