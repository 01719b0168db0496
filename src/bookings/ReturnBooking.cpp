#include "ReturnBooking.h"


#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <optional>

using namespace Qt::StringLiterals;

namespace ReturnBooking {

namespace {

std::optional<Booking::Failure> run(QSqlQuery &q)
{
    if (q.exec())
        return std::nullopt;
    return Booking::fromDatabase(q.lastError());
}

// Closes the record the desk found, only while it is still open.
std::optional<Booking::Failure> closeRecord(QSqlQuery &q, const Line &line, const Return &giveBack)
{
    q.prepare(u"update 出租记录 set 已还 = '是', 归还日期 = ?, 天数 = ?, 实收租金 = ?, 归还经手人 = ?, "
              "支付方式 = ?, 归还说明 = ? where id = ? and 已还 = '否'"_s);
    for (const QVariant &value :
         {QVariant(giveBack.moment), QVariant(line.days), line.rent.toVariant(), QVariant(giveBack.operatorName),
          QVariant(giveBack.payment), QVariant(giveBack.note.trimmed()), QVariant(line.recordId)})
        q.addBindValue(value);
    if (auto failure = run(q))
        return failure;
    if (q.numRowsAffected() != 1) {
        return Booking::conflict(u"条形码为 %1 的出租记录已在其他柜台归还,本次什么也没有归还,"
                                 "请取消这一行后再归还!"_s.arg(line.barcode));
    }
    return std::nullopt;
}

std::optional<Booking::Failure> makeAvailable(QSqlQuery &q, const Line &line)
{
    q.prepare(u"update 出租库 set 状态 = '待租' where 条形码 = ?"_s);
    q.addBindValue(line.barcode);
    return run(q);
}

// Takes the rent from the card, relative to the balance stored; a walk-in line finds no card.
std::optional<Booking::Failure> chargeCard(QSqlQuery &q, const Line &line)
{
    q.prepare(u"update 会员库 set 卡内金额 = coalesce(卡内金额, 0) - ? where 会员卡号 = ?"_s);
    q.addBindValue(line.rent.toVariant());
    q.addBindValue(line.cardNumber);
    return run(q);
}

std::optional<Booking::Failure> bookRent(QSqlQuery &q, const Line &line, const Return &giveBack)
{
    q.prepare(u"insert into 收入记录 (项目, 金额, 日期, 会员卡号, 会员姓名, 管理员, 说明) "
              "values ('租金', ?, ?, ?, ?, ?, ?)"_s);
    for (const QVariant &value :
         {line.rent.toVariant(), QVariant(giveBack.moment), QVariant(line.cardNumber), QVariant(line.memberName),
          QVariant(giveBack.operatorName), QVariant(giveBack.note)})
        q.addBindValue(value);
    return run(q);
}

// Cash is booked as income; "卡内扣除" comes off the card; any other way collects nothing here.
std::optional<Booking::Failure> collectRent(QSqlQuery &q, const Line &line, const Return &giveBack)
{
    if (giveBack.payment == CardPayment)
        return chargeCard(q, line);
    if (giveBack.payment == CashPayment)
        return bookRent(q, line, giveBack);
    return std::nullopt;
}

std::optional<Booking::Failure> returnLines(QSqlQuery &q, const Return &giveBack)
{
    for (const Line &line : giveBack.lines) {
        if (auto failure = closeRecord(q, line, giveBack))
            return failure;
        if (auto failure = makeAvailable(q, line))
            return failure;
        if (auto failure = collectRent(q, line, giveBack))
            return failure;
    }
    return std::nullopt;
}

// Rent taken from cards leaves no balance beyond the range: each card's lines counted together.
std::optional<Booking::Failure> cardsStayInRange(const QSqlDatabase &db, const Return &giveBack)
{
    if (giveBack.payment != CardPayment)
        return std::nullopt;
    QHash<QString, Money> charged;
    for (const Line &line : giveBack.lines) {
        const std::optional<Money> sum = charged.value(line.cardNumber).plus(line.rent);
        if (!sum)
            return Booking::refused(u"卡内金额超出范围!"_s);
        charged[line.cardNumber] = *sum;
    }
    for (auto it = charged.cbegin(); it != charged.cend(); ++it) {
        if (auto failure = Booking::refuseBeyondRange(db, u"会员库"_s, u"卡内金额"_s, -it.value().stored(),
                                                      u"会员卡号 = ?"_s, {it.key()}))
            return failure;
    }
    return std::nullopt;
}

} // namespace

Booking::Result<Booking::Done> book(const QSqlDatabase &db, const Return &giveBack)
{
    // Made before the transaction, so that a failed statement is let go only after the rollback
    // (PostgreSQL refuses to free it while the transaction is aborted).
    QSqlQuery q(db);
    Booking::KeyedTransaction transaction(db, giveBack.attemptKey);
    if (transaction.failure())
        return *transaction.failure();
    if (transaction.earlier())
        return Booking::Done{};
    if (auto failure = cardsStayInRange(db, giveBack))
        return *failure;
    if (auto failure = returnLines(q, giveBack))
        return *failure;
    q.finish();
    if (auto failure = transaction.commit({u"归还"_s, giveBack.operatorName, giveBack.moment}))
        return *failure;
    return Booking::Done{};
}

} // namespace ReturnBooking
