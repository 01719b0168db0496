/*
 * Books a rental in one transaction: takes an order number, then claims each item and writes its
 * 出租记录 row under that number. The claim is what keeps two desks from renting the same item, so it
 * comes before the record. Any failure on the way returns without a commit, which gives back the
 * number and the items claimed so far.
 */
#include "RentalBooking.h"

#include "bookings/OrderCounter.h"
#include "core/DueDates.h"

#include <QSqlError>
#include <QSqlQuery>
#include <optional>

using namespace Qt::StringLiterals;

namespace RentalBooking {

namespace {

// Marks the item as out with the renter's card number, only while it is still available.
std::optional<Booking::Failure> claimItem(QSqlQuery &q, const QString &barcode, const QString &renter)
{
    // Test and change are one statement, so when two desks want the same item only one of them
    // changes a row. A loan count of NULL is taken as 0 and becomes 1.
    q.prepare(u"update 出租库 set 状态 = ?, 借出次数 = coalesce(借出次数, 0) + 1 "
              "where 条形码 = ? and 状态 = '待租'"_s);
    q.addBindValue(renter);
    q.addBindValue(barcode);
    if (!q.exec())
        return Booking::fromDatabase(q.lastError());
    // No row changed means the item is out or the barcode is unknown. A barcode listed twice in
    // one rental ends here as well, since its first line already replaced 待租.
    if (q.numRowsAffected() != 1) {
        return Booking::conflict(u"条形码为 %1 的商品已被其他柜台租出或已不能出租,本次什么也没有出租,"
                                 "请取消这一行后再出租!"_s.arg(barcode));
    }
    return std::nullopt;
}

std::optional<Booking::Failure> insertRecord(QSqlQuery &q, const Line &line, const Rental &rental, qint64 number)
{
    q.prepare(u"insert into 出租记录 (出租单号, 条形码, 商品名称, py, 押金, 每日租金, 会员卡号, 会员姓名, "
              "出租日期, 应还日期, 已还, 出租经手人) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '否', ?)"_s);
    const Money deposit = rental.collectsDeposit ? line.deposit : Money();
    // A period of 0 days means the item is never due; an invalid date is stored as NULL in 应还日期.
    const QDateTime due = DueDates::dueAt(rental.moment, line.periodDays);
    for (const QVariant &value :
         {QVariant(QString::number(number)), QVariant(line.barcode), QVariant(line.name), QVariant(line.pinyin),
          deposit.toVariant(), line.dailyRent.toVariant(), QVariant(rental.cardNumber),
          QVariant(rental.memberName), QVariant(rental.moment),
          due.isValid() ? QVariant(due) : QVariant(QMetaType::fromType<QDateTime>()), QVariant(rental.operatorName)})
        q.addBindValue(value);
    if (!q.exec())
        return Booking::fromDatabase(q.lastError());
    return std::nullopt;
}

std::optional<Booking::Failure> rentLines(QSqlQuery &q, const Rental &rental, qint64 number)
{
    for (const Line &line : rental.lines) {
        if (auto failure = claimItem(q, line.barcode, rental.cardNumber))
            return failure;
        if (auto failure = insertRecord(q, line, rental, number))
            return failure;
    }
    return std::nullopt;
}

} // namespace

Booking::Result<qint64> lastOrderNumber(const QSqlDatabase &db)
{
    return OrderCounter::last(db, OrderCounter::Rental);
}

Booking::Result<qint64> book(const QSqlDatabase &db, const Rental &rental)
{
    // Made before the transaction, so that a failed statement is let go only after the rollback
    // (PostgreSQL refuses to free it while the transaction is aborted).
    QSqlQuery q(db);
    Booking::KeyedTransaction transaction(db, rental.attemptKey);
    if (transaction.failure())
        return *transaction.failure();
    // A repeated attempt gets the number of its first booking, which the commit below stored as
    // text: 1042 is kept as "1042" and read back as 1042.
    if (transaction.earlier())
        return transaction.earlier()->toLongLong();
    const Booking::Result<qint64> number = OrderCounter::take(db, OrderCounter::Rental);
    if (!number.ok())
        return number;
    if (auto failure = rentLines(q, rental, number.value()))
        return *failure;
    q.finish();
    if (auto failure = transaction.commit({u"出租"_s, rental.operatorName, rental.moment}, QString::number(number.value())))
        return *failure;
    return number;
}

} // namespace RentalBooking
