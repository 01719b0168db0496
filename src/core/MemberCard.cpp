/*
 * Looks a member up by card number in a chain of four queries on the caller's connection. The
 * member's row comes first, since the later queries use the stored card number and type name it
 * puts into the shared MemberCard. The helpers return false for a database failure alone; a
 * missing card or type is a normal result. find() gives the card back when all four have run, and
 * otherwise nothing.
 */
#include "MemberCard.h"

#include "platform/Clock.h"
#include "platform/DatabaseError.h"
#include "platform/SqlLike.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

bool fail(const QSqlQuery &q, QString *error)
{
    if (error)
        *error = DatabaseError::describe(q.lastError());
    return false;
}

bool readMember(const QSqlDatabase &db, const QString &cardNumber, MemberCard &card, bool &found,
                QString *error)
{
    // Letter case aside; a card whose number is just as typed comes before one that differs in case.
    QSqlQuery q(db);
    // The comparison may match two cards that differ in case, such as a12 and A12. Typing a12
    // sorts the card a12 first, and only the first row is read.
    q.prepare(u"select 会员卡号, 会员姓名, 会员类型, 卡内金额, 会员积分, 有效期 from 会员库 where "_s
              + SqlLike::equals(u"会员卡号"_s, db) + u" order by case when 会员卡号 = ? then 0 else 1 end"_s);
    // The values are bound in the order of the placeholders: the folded number for the where, then
    // the number as typed for the order by.
    q.addBindValue(SqlLike::foldCase(cardNumber));
    q.addBindValue(cardNumber);
    if (!q.exec())
        return fail(q, error);
    // No such card leaves error untouched and still returns true, so a caller can tell an unknown
    // card from a failed query.
    found = q.next();
    if (!found)
        return true;
    // The stored spelling replaces the typed one: the two rental queries compare with a plain =,
    // so a typed a12 would miss rentals booked under A12.
    card.cardNumber = q.value(0).toString();
    card.name = q.value(1).toString();
    card.typeName = q.value(2).toString();
    card.balance = Money::fromStored(q.value(3));
    card.points = q.value(4).toLongLong();
    card.validUntil = q.value(5).toDateTime();
    return true;
}

bool readType(const QSqlDatabase &db, MemberCard &card, QString *error)
{
    QSqlQuery q(db);
    q.prepare(u"select 名称, 可借数量, 折扣, 有效期限制, 归还时租金卡内扣除, 免押金, 免租金 from 会员类型 where 名称 = ?"_s);
    q.addBindValue(card.typeName);
    if (!q.exec())
        return fail(q, error);
    // Without a matching row card.type stays empty and the read still succeeds; expiredAt() tests
    // for that before it uses the type.
    if (q.next()) {
        // An empty 折扣 is no discount: full price.
        const double discount = q.value(2).isNull() ? 1.0 : q.value(2).toDouble();
        card.type = MemberType{q.value(0).toString(), q.value(1).toInt(), discount,
                               q.value(3).toBool(), q.value(4).toBool(), q.value(5).toBool(),
                               q.value(6).toBool()};
    }
    return true;
}

bool countUnreturned(const QSqlDatabase &db, MemberCard &card, QString *error)
{
    QSqlQuery q(db);
    q.prepare(u"select count(*) from 出租记录 where 会员卡号 = ? and 已还 = '否'"_s);
    q.addBindValue(card.cardNumber);
    if (!q.exec() || !q.next())
        return fail(q, error);
    card.unreturned = q.value(0).toInt();
    return true;
}

bool readOverdue(const QSqlDatabase &db, MemberCard &card, QString *error)
{
    QSqlQuery q(db);
    // Sorting by 应还日期 puts the earliest due rental in the first row. A rental without a due date
    // does not match the comparison and so does not count as overdue.
    q.prepare(u"select 应还日期 from 出租记录 where 会员卡号 = ? and 已还 = '否' and 应还日期 < ? order by 应还日期"_s);
    q.addBindValue(card.cardNumber);
    q.addBindValue(Clock::now());
    if (!q.exec())
        return fail(q, error);
    for (; q.next(); ++card.overdue) {
        if (card.overdue == 0)
            card.earliestDue = q.value(0).toDateTime();
    }
    return true;
}

} // namespace

std::optional<MemberCard> MemberCard::find(const QSqlDatabase &db, const QString &cardNumber,
                                           QString *error)
{
    MemberCard card;
    bool found = false;
    if (!readMember(db, cardNumber.trimmed(), card, found, error) || !found)
        return std::nullopt;
    if (!readType(db, card, error) || !countUnreturned(db, card, error) || !readOverdue(db, card, error))
        return std::nullopt;
    return card;
}

bool MemberCard::isWalkInNumber(const QString &cardNumber)
{
    return cardNumber.trimmed().compare(u"散客"_s, Qt::CaseInsensitive) == 0;
}

bool MemberCard::expiredAt(const QDateTime &moment) const
{
    // Without a type, or with one that does not watch expiry, even a date long past does not
    // count.
    if (!type || !type->expiryWatched)
        return false;
    return !validUntil.isValid() || moment > validUntil;
}
