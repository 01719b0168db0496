/*
 * Takes back a rental return: the record is opened again, the item is marked as out and the rent
 * goes back the way it was collected, with a log entry at the end. book() runs these as steps of
 * one keyed transaction around a shared Returned, which the first step fills and the others read.
 * Some refusals come only after earlier steps have written, so the steps depend on being undone
 * together. The steps mirror what ReturnBooking writes, and a change there has to be followed
 * here.
 */
#include "UndoReturnBooking.h"

#include "bookings/MemberBooking.h"
#include "bookings/ReturnBooking.h"
#include "platform/CheckedSave.h"
#include "platform/Clock.h"
#include "platform/Money.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

using namespace Qt::StringLiterals;

namespace UndoReturnBooking {

namespace {

// Stands in the card field of a rental without a member card, so there is no balance to refund.
const QString WalkIn = u"散客"_s;

// What the return wrote on the record, as it is stored now.
struct Returned
{
    qint64 id = 0;
    QString barcode;
    QString order;
    // Also the value that goes into the item's 状态 when it is marked as out again.
    QString card;
    QString memberName;
    QString returned;   // 已还
    QDateTime returnedAt;
    QString returnedBy;
    QString payment;
    Money rent;
};

// The columns are read by position into the fields of Returned, so the select list and the struct
// must keep the same order.
Booking::StepFailure readRecord(const QSqlDatabase &db, qint64 id, Returned &record)
{
    QSqlQuery q(db);
    q.prepare(u"select 条形码, 出租单号, 会员卡号, 会员姓名, 已还, 归还日期, 归还经手人, 支付方式, 实收租金 "
              "from 出租记录 where id = ?"_s);
    q.addBindValue(id);
    if (auto failure = Booking::executed(q))
        return failure;
    if (!q.next())
        return Booking::conflict(u"这条出租记录已被删除,不能撤销归还!"_s);
    record = {id,
              q.value(0).toString(),
              q.value(1).toString(),
              q.value(2).toString(),
              q.value(3).toString(),
              q.value(4).toString(),
              q.value(5).toDateTime(),
              q.value(6).toString(),
              q.value(7).toString(),
              Money::fromStored(q.value(8))};
    return std::nullopt;
}

// An empty text from refusalByDate() means the return may be taken back.
Booking::StepFailure checkTakeBack(const Returned &record, const Undo &undo)
{
    const QString why = refusalByDate(record.returned, record.returnedAt, undo);
    return why.isEmpty() ? Booking::StepFailure() : Booking::refused(why);
}

// Gives 0 both for "none found" and for a failed query, so callers must look at failure before
// they trust the number.
qint64 countOf(const QSqlDatabase &db, const QString &sql, const QVariantList &values, Booking::StepFailure &failure)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &value : values)
        q.addBindValue(Clock::boundValue(value));
    failure = Booking::executed(q);
    return !failure && q.next() ? q.value(0).toLongLong() : 0;
}

// The record as the rental left it: open, with nothing of the return on it. Only while it still holds
// what was read, so two counters never take the same return back.
Booking::StepFailure reopen(const QSqlDatabase &db, const Returned &record)
{
    // The first list is what the row must still hold, the second what it gets. If another counter
    // has taken the return back already, 已还 is no longer 是 and the update does not go through.
    const CheckedSave::Result saved = CheckedSave::update(
        db, u"出租记录"_s,
        {{u"id"_s, record.id}, {u"已还"_s, u"是"_s}, {u"归还日期"_s, record.returnedAt},
         {u"实收租金"_s, record.rent.toVariant()}, {u"支付方式"_s, record.payment}},
        {{u"已还"_s, u"否"_s}, {u"归还日期"_s, QVariant()}, {u"天数"_s, QVariant()}, {u"实收租金"_s, QVariant()},
         {u"归还经手人"_s, QVariant()}, {u"支付方式"_s, QVariant()}, {u"归还说明"_s, QVariant()}});
    switch (saved.outcome) {
    case CheckedSave::Outcome::Saved:
        return std::nullopt;
    case CheckedSave::Outcome::ChangedElsewhere:
        return Booking::conflict(u"这条出租记录已在其他柜台改动,本次没有撤销归还!"_s);
    case CheckedSave::Outcome::Failed:
        break;
    }
    // Reached only for Failed, as the other two outcomes have returned above.
    return Booking::Failure{Booking::FailureKind::Failed, saved.error, true};
}

// The item out again to the record's customer, only while it is still available: an item rented
// again since the return (or stopped, or removed) keeps what it has now.
Booking::StepFailure markOut(const QSqlDatabase &db, const Returned &record)
{
    Booking::StepFailure failure;
    // A higher id is taken as a later rental. The status alone would not show one that has already
    // ended: if record 10 was returned and record 12 lent the same item and was returned too, the
    // item is 待租 again, but the count of 1 refuses the undo.
    const qint64 laterRentals = countOf(db, u"select count(*) from 出租记录 where 条形码 = ? and id > ?"_s,
                                        {record.barcode, record.id}, failure);
    if (failure)
        return failure;
    if (laterRentals > 0)
        return Booking::refused(u"条形码为 %1 的商品归还后已再次出租,不能撤销归还!"_s.arg(record.barcode));

    QSqlQuery q(db);
    // While an item is out its 状态 holds the borrower's card. The condition on 待租 makes test and
    // change one statement, so no other counter can rent the item in between.
    q.prepare(u"update 出租库 set 状态 = ? where 条形码 = ? and 状态 = '待租'"_s);
    q.addBindValue(record.card);
    q.addBindValue(record.barcode);
    if (auto failed = Booking::executed(q))
        return failed;
    if (q.numRowsAffected() == 1)
        return std::nullopt;
    // Nothing was changed; this second query only finds out why, so that the refusal can name the
    // present status or say that the item is gone.
    q.prepare(u"select 状态 from 出租库 where 条形码 = ?"_s);
    q.addBindValue(record.barcode);
    if (auto failed = Booking::executed(q))
        return failed;
    if (!q.next())
        return Booking::refused(u"出租库中已没有条形码为 %1 的商品,不能撤销归还!"_s.arg(record.barcode));
    return Booking::refused(u"条形码为 %1 的商品现在的状态是\"%2\",不能撤销归还!"_s.arg(record.barcode, q.value(0).toString()));
}

// The cash rent answered by a negative 租金 row, while the row the return booked is still there.
Booking::StepFailure reverseCashRent(const QSqlDatabase &db, const Returned &record, const Undo &undo)
{
    Booking::StepFailure failure;
    // The return wrote one and the same moment to the record and to its income row, so the date
    // can be matched exactly, together with amount, card and operator.
    const qint64 booked = countOf(db,
                                  u"select count(*) from 收入记录 where 项目 = '租金' and 金额 = ? and 日期 = ? "
                                  "and 会员卡号 = ? and 管理员 = ?"_s,
                                  {record.rent.toVariant(), record.returnedAt, record.card, record.returnedBy}, failure);
    if (failure)
        return failure;
    if (booked == 0)
        return Booking::refused(u"这次归还记入的租金收入已不在收入记录中,不能撤销归还!"_s);

    QSqlQuery q(db);
    q.prepare(u"insert into 收入记录 (项目, 金额, 日期, 会员卡号, 会员姓名, 管理员, 说明) "
              "values ('租金', ?, ?, ?, ?, ?, ?)"_s);
    // The row booked by the return is left alone. A rent of 12.5 is answered by -12.5 dated at the
    // undo, so the two cancel out in a sum while the income of the earlier day stays as it was.
    for (const QVariant &value : {Money::fromStored(-record.rent.stored()).toVariant(), Clock::boundValue(undo.moment),
                                  QVariant(record.card), QVariant(record.memberName), QVariant(undo.operatorName),
                                  QVariant(u"撤销归还 条形码:"_s + record.barcode)})
        q.addBindValue(value);
    return Booking::executed(q);
}

// The card's deduction put back, while the card is there and its balance was not set by hand since.
Booking::StepFailure refundCard(const QSqlDatabase &db, const Returned &record)
{
    if (record.card == WalkIn)
        return std::nullopt;   // the return found no card to take the rent from
    Booking::StepFailure failure;
    // A correction by hand is recognised by its log entry, event and note text alike. Both come
    // from MemberBooking, so that the search uses the wording defined there; entries from the
    // moment of the return onwards count.
    const qint64 corrections = countOf(
        db, u"select count(*) from 管理员日志 where 事件 = ? and 说明 = ? and 日期 >= ?"_s,
        {MemberBooking::MoneyCorrectedEvent, MemberBooking::moneyCorrectedNote(record.card), record.returnedAt}, failure);
    if (failure)
        return failure;
    if (corrections > 0)
        return Booking::refused(u"会员卡号 %1 的卡内金额在归还后已被修改过,不能撤销归还!"_s.arg(record.card));

    if (auto failed = Booking::refuseBeyondRange(db, u"会员库"_s, u"卡内金额"_s, record.rent.stored(),
                                                 u"会员卡号 = ?"_s, {record.card}))
        return failed;
    QSqlQuery q(db);
    q.prepare(u"update 会员库 set 卡内金额 = coalesce(卡内金额, 0) + ? where 会员卡号 = ?"_s);
    q.addBindValue(record.rent.toVariant());
    q.addBindValue(record.card);
    if (auto failed = Booking::executed(q))
        return failed;
    // A card that has gone gives no database error, only zero rows. Refusing here keeps the record
    // from being reopened with its rent lost.
    if (q.numRowsAffected() != 1)
        return Booking::refused(u"会员卡号 %1 已不在会员库中,租金无法退回卡内,不能撤销归还!"_s.arg(record.card));
    return std::nullopt;
}

// The rent back the way the return collected it; a way that collected nothing gives nothing back.
Booking::StepFailure giveRentBack(const QSqlDatabase &db, const Returned &record, const Undo &undo)
{
    // The same two ways that ReturnBooking collects by; both sides compare with the same
    // constants.
    if (record.payment == ReturnBooking::CashPayment)
        return reverseCashRent(db, record, undo);
    if (record.payment == ReturnBooking::CardPayment)
        return refundCard(db, record);
    return std::nullopt;
}

// Keeps in the log what reopen() has cleared from the row, taken from the copy read beforehand.
// All values go into one arg() call, so a "%1" inside a value is not replaced in turn.
QString logNote(const Returned &record)
{
    return u"条形码:%1 出租单号:%2 归还日期:%3 实收租金:%4 %5"_s.arg(
        record.barcode, record.order, record.returnedAt.toString(u"yyyy-MM-dd hh:mm:ss"_s), record.rent.toString(),
        record.payment);
}

} // namespace

// Gives the reason for a refusal, or an empty text when there is none. A record marked 是 without a
// valid return date counts as not returned, since its age cannot be judged.
QString refusalByDate(const QString &returned, const QDateTime &returnedAt, const Undo &undo)
{
    if (returned != u"是"_s || !returnedAt.isValid())
        return u"这条出租记录还没有归还,不能撤销归还!"_s;
    // Whole calendar days count, not hours. With allowedDays 2 and an undo on the 5th at 15:00 the
    // limit is midnight at the start of the 3rd: a return on the 3rd at 00:00 passes, one on the
    // 2nd at 23:59 does not. With 0 only the same day passes.
    if (returnedAt < Clock::midnight(undo.moment.date().addDays(-undo.allowedDays))) {
        return undo.allowedDays == 0 ? u"只能撤销今天归还的记录!"_s
                                     : u"只能撤销 %1 天内归还的记录!"_s.arg(undo.allowedDays);
    }
    return {};
}

Booking::Result<Booking::Done> book(const QSqlDatabase &db, const Undo &undo)
{
    // Filled by the first step and captured by reference, so readRecord() must stay in front. It
    // keeps the values from before reopen(), which the rent and log steps still need.
    Returned record;
    return Booking::inOneKeyedTransaction(db, undo.attemptKey, {u"撤销归还"_s, undo.operatorName, undo.moment}, {
        [&] { return readRecord(db, undo.recordId, record); },
        [&] { return checkTakeBack(record, undo); },
        [&] { return reopen(db, record); },
        [&] { return markOut(db, record); },
        [&] { return giveRentBack(db, record, undo); },
        [&] { return Booking::logged(db, LogEvent, logNote(record), undo.operatorName, undo.moment); },
    });
}

} // namespace UndoReturnBooking
