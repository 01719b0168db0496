/*
 * Books goods a customer brings back against one sale line, as four steps of a keyed transaction:
 * check the quantity, store the return, raise the stock, correct the member's card and points. The
 * order matters, because the check must count only earlier returns while the points are reckoned
 * from a sum that already includes this one. Each step reports failure by its return value, and
 * the first failure undoes those before it.
 */
#include "CustomerReturn.h"

#include "bookings/SaleBooking.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace CustomerReturn {

namespace {

using Booking::executed;
using Booking::StepFailure;

// A sale line never takes back more units, over all its returns, than it sold.
StepFailure checkReturnable(const QSqlDatabase &db, const QSqlRecord &sale, qint64 quantity)
{
    const QVariant saleId = sale.value(u"id"_s);
    QSqlQuery q(db);
    // Touching the rows of the sale locks them on the server until the commit, so two counters
    // returning against the same sale count one after the other, its lines and its points alike (the
    // data file is locked whole already).
    q.prepare(u"update 销售记录 set 数量 = 数量 where id = ? or (销售单号 = ? and 会员卡号 = ?)"_s);
    q.addBindValue(saleId);
    q.addBindValue(sale.value(u"销售单号"_s));
    q.addBindValue(sale.value(u"会员卡号"_s));
    if (StepFailure failed = executed(q))
        return failed;
    // Read after the update above, so returns committed by another counter while this one waited
    // are counted. The sold quantity is also taken from the table and not from the request's
    // record, which may be older.
    q.prepare(u"select s.数量, (select coalesce(sum(r.数量), 0) from 退货记录 r where r.销售记录id = s.id) "
              "from 销售记录 s where s.id = ?"_s);
    q.addBindValue(saleId);
    if (StepFailure failed = executed(q))
        return failed;
    // The update above succeeds even when it matches no row, so a sale line deleted meanwhile is
    // noticed only here.
    if (!q.next())
        return Booking::refused(u"没有找到!"_s);
    // With 5 sold and 2 returned, 3 are left: returning 3 passes, returning 4 is refused.
    const qint64 left = q.value(0).toLongLong() - q.value(1).toLongLong();
    if (quantity > left)
        return Booking::refused(tooManyText(q.value(1).toLongLong(), left));
    return std::nullopt;
}

StepFailure insertReturnRow(const QSqlDatabase &db, const Request &request)
{
    const QSqlRecord &sale = request.sale;
    QSqlQuery q(db);
    q.prepare(u"insert into 退货记录 (销售记录id, 销售单号, 商品id, 条形码, 商品名称, 数量, 退还金额, 日期, "
              "会员卡号, 姓名, 管理员, 退还方式) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    // Must keep the order of the column list above. The refund way comes from the same sale record
    // that correctMember() uses, so the stored way and the credit to the card agree.
    const QVariantList values = {sale.value(u"id"_s),       sale.value(u"销售单号"_s),
                                 sale.value(u"商品id"_s),   sale.value(u"条形码"_s),
                                 sale.value(u"商品名称"_s), request.quantity,
                                 request.amount.toVariant(), request.moment,
                                 sale.value(u"会员卡号"_s), sale.value(u"姓名"_s),
                                 request.operatorName,      refundWayOf(sale)};
    for (const QVariant &value : values)
        q.addBindValue(value);
    return executed(q);
}

// The goods row the sale line names: the only 销售库 row with its barcode, or among several the one
// with its 商品id. Without such a row no stock changes.
StepFailure putBackInStock(const QSqlDatabase &db, const QSqlRecord &sale, qint64 quantity)
{
    const QString barcode = sale.value(u"条形码"_s).toString();
    const QString goodsRow = u"条形码 = ? and (商品id = ? or (select count(*) from 销售库 where 条形码 = ?) = 1)"_s;
    // One value per mark of goodsRow, in its order, the barcode twice. The range check and the
    // update share both, so the rows checked are the rows changed.
    const QVariantList goodsRowValues = {barcode, sale.value(u"商品id"_s).toLongLong(), barcode};
    if (StepFailure failed = Booking::refuseBeyondRange(db, u"销售库"_s, u"库存"_s, quantity, goodsRow, goodsRowValues))
        return failed;
    QSqlQuery q(db);
    q.prepare(u"update 销售库 set 库存 = coalesce(库存, 0) + ? where "_s + goodsRow);
    // The quantity's mark stands before those of the condition, so it is bound first.
    q.addBindValue(quantity);
    for (const QVariant &value : goodsRowValues)
        q.addBindValue(value);
    return executed(q);
}

// The points this refund takes back, with the sale's refunds stored before it (this one is stored already).
Booking::Result<qint64> pointsRefunded(const QSqlDatabase &db, const QSqlRecord &sale, Money amount)
{
    QSqlQuery q(db);
    q.prepare(u"select coalesce(sum(退还金额), 0) from 退货记录 where 销售单号 = ? and 会员卡号 = ?"_s);
    q.addBindValue(sale.value(u"销售单号"_s));
    q.addBindValue(sale.value(u"会员卡号"_s));
    if (StepFailure failed = executed(q))
        return *failed;
    const Money after = q.next() ? Money::fromStored(q.value(0)) : amount;
    // Takes this refund out of the sum again. With 30 refunded earlier and 20 now, the sum is 50
    // and the amount before is 30.
    const std::optional<Money> before = after.minus(amount);
    const std::optional<qint64> points = before ? pointsBack(*before, amount) : std::nullopt;
    if (!points)
        return Booking::refused(SaleBooking::OutOfRangeText);
    return *points;
}

StepFailure correctMember(const QSqlDatabase &db, const QSqlRecord &sale, Money amount)
{
    // The card is credited only when the sale was paid by card; the points are corrected either
    // way.
    const Money credited = refundWayOf(sale) == CardRefund ? amount : Money();
    const Booking::Result<qint64> points = pointsRefunded(db, sale, amount);
    if (!points.ok())
        return points.failure();
    const QString card = u"会员卡号 = ?"_s;
    const QVariant cardNumber = sale.value(u"会员卡号"_s);
    if (StepFailure failed = Booking::refuseBeyondRange(db, u"会员库"_s, u"卡内金额"_s, credited.stored(), card, {cardNumber}))
        return failed;
    // Points are taken away, so the change is passed negated, matching the subtraction in the
    // update below.
    if (StepFailure failed = Booking::refuseBeyondRange(db, u"会员库"_s, u"会员积分"_s, -points.value(), card, {cardNumber}))
        return failed;
    QSqlQuery q(db);
    q.prepare(u"update 会员库 set 卡内金额 = coalesce(卡内金额, 0) + ?, 会员积分 = coalesce(会员积分, 0) - ? "
              "where 会员卡号 = ?"_s);
    q.addBindValue(credited.toVariant());
    q.addBindValue(points.value());
    q.addBindValue(cardNumber);
    // A card number that matches no member changes no row, and the step still succeeds.
    return executed(q);
}

} // namespace

// Takes the difference of two totals and not the points of the amount alone, so that splitting a
// refund does not change the sum. Refunds of 30 and then 20 give pointsFor(30) - pointsFor(0) and
// pointsFor(50) - pointsFor(30), together the same as one refund of 50.
std::optional<qint64> pointsBack(Money refundedBefore, Money amount)
{
    const std::optional<Money> after = refundedBefore.plus(amount);
    if (!after)
        return std::nullopt;
    return SaleBooking::pointsFor(*after) - SaleBooking::pointsFor(refundedBefore);
}

QString refundWayOf(const QSqlRecord &sale)
{
    // Any payment way other than the card, a missing one included, counts as cash.
    return sale.value(u"支付方式"_s).toString() == SaleBooking::CardPayment ? CardRefund : CashRefund;
}

QString tooManyText(qint64 returned, qint64 left)
{
    // When more is recorded as returned than sold, say 3 of 2, the difference is -1 and the text
    // shows 0.
    return u"退货数量超过可退数量! 该销售记录已退 %1 件, 最多还可退 %2 件。"_s.arg(returned).arg(std::max<qint64>(left, 0));
}

Booking::Result<Booking::Done> write(const QSqlDatabase &db, const Request &request)
{
    // The check has to precede the insert: with 5 sold and 3 coming back, a row stored first would
    // leave 2 and the return would be refused.
    return Booking::inOneKeyedTransaction(db, request.attemptKey, {u"顾客退货"_s, request.operatorName, request.moment},
                                          {[&] { return checkReturnable(db, request.sale, request.quantity); },
                                          [&] { return insertReturnRow(db, request); },
                                          [&] { return putBackInStock(db, request.sale, request.quantity); },
                                          [&] { return correctMember(db, request.sale, request.amount); }});
}

} // namespace CustomerReturn
