/*
 * Changes a member card's balance and books the amount as income in one keyed transaction. book()
 * checks the range, changes the balance, writes the income row, reads the balance back and
 * commits, with one query object passed through the helpers. A failed read of the balance does not
 * stop the booking, whereas a failure in another step does.
 */
#include "TopUpBooking.h"


#include <QSqlError>
#include <QSqlQuery>
#include <optional>

using namespace Qt::StringLiterals;

namespace TopUpBooking {

namespace {

std::optional<Booking::Failure> changeBalance(QSqlQuery &q, const TopUp &topUp)
{
    q.prepare(u"update 会员库 set 卡内金额 = coalesce(卡内金额, 0) + ? where 会员卡号 = ?"_s);
    q.addBindValue(topUp.amount.toVariant());
    q.addBindValue(topUp.cardNumber);
    if (!q.exec())
        return Booking::fromDatabase(q.lastError());
    // No row matched means the card number is not in 会员库; stopping here keeps income from being
    // booked for a card that was not changed.
    if (q.numRowsAffected() != 1)
        return Booking::conflict(u"没有找到,请检查收入的是否正确!"_s);
    return std::nullopt;
}

std::optional<Booking::Failure> bookIncome(QSqlQuery &q, const TopUp &topUp)
{
    q.prepare(u"insert into 收入记录 (项目, 金额, 日期, 会员卡号, 会员姓名, 管理员, 说明) "
              "values (?, ?, ?, ?, ?, ?, ?)"_s);
    // The last value joins amount and note: "50" with the note "现金" is stored as "[充值金额:50元]现金".
    for (const QVariant &value :
         {QVariant(u"充值"_s), topUp.amount.toVariant(), QVariant(topUp.moment), QVariant(topUp.cardNumber),
          QVariant(topUp.memberName), QVariant(topUp.operatorName),
          QVariant(u"[充值金额:"_s + topUp.amountText + u"元]"_s + topUp.note)})
        q.addBindValue(value);
    if (!q.exec())
        return Booking::fromDatabase(q.lastError());
    return std::nullopt;
}

// The balance as stored; nothing when it cannot be read (the booking stands all the same). The
// statement is let go here, before the commit.
std::optional<Money> storedBalance(QSqlQuery &q, const QString &cardNumber)
{
    q.prepare(u"select 卡内金额 from 会员库 where 会员卡号 = ?"_s);
    q.addBindValue(cardNumber);
    std::optional<Money> balance;
    if (q.exec() && q.next())
        balance = Money::fromStored(q.value(0));
    q.finish();
    return balance;
}

} // namespace

Booking::Result<std::optional<Money>> book(const QSqlDatabase &db, const TopUp &topUp)
{
    QSqlQuery q(db);   // made first, so it is freed after the transaction ends
    Booking::KeyedTransaction transaction(db, topUp.attemptKey);
    if (transaction.failure())
        return *transaction.failure();
    // A repeated attempt changes nothing and answers with the balance as it is now, which later
    // bookings may have moved.
    if (transaction.earlier())
        return storedBalance(q, topUp.cardNumber);
    if (auto failure = Booking::refuseBeyondRange(db, u"会员库"_s, u"卡内金额"_s, topUp.amount.stored(),
                                                  u"会员卡号 = ?"_s, {topUp.cardNumber}))
        return *failure;
    if (auto failure = changeBalance(q, topUp))
        return *failure;
    if (auto failure = bookIncome(q, topUp))
        return *failure;
    // Read inside the transaction, so the value includes the change just made although it is not
    // yet committed.
    const std::optional<Money> balance = storedBalance(q, topUp.cardNumber);
    if (auto failure = transaction.commit({u"会员充值"_s, topUp.operatorName, topUp.moment}))
        return *failure;
    return balance;
}

} // namespace TopUpBooking
