/*
 * Books goods into the sales stock together with their purchase record, either as a new goods row
 * or as more of an existing one. Both entry points hand two steps to one keyed transaction: the
 * change to 销售库 first, then the 进货记录 row built by the same helper. A step reports a failure by
 * returning it, and an empty result lets the next one run.
 */
#include "StockIn.h"

#include "platform/CheckedSave.h"
#include "platform/Clock.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace StockIn {

namespace {

using Booking::executed;
using Booking::StepFailure;

// The values are bound by position, in the order of the columns named in the statement.
StepFailure insertPurchase(const QSqlDatabase &db, const Purchase &p, const QString &operatorName,
                           const QDateTime &moment)
{
    QSqlQuery q(db);
    q.prepare(u"insert into 进货记录 (条形码, 商品名称, 商品类型, 定价, 进货单价, 进货数量, 折扣, 总金额, "
              "进货日期, 供应商, 管理员, 说明) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    q.addBindValue(p.barcode);
    q.addBindValue(p.name);
    q.addBindValue(p.goodsType);
    q.addBindValue(p.listPrice.toVariant());
    q.addBindValue(p.unitPrice.toVariant());
    q.addBindValue(p.quantity);
    // A missing discount is bound as a null of type double, so the column stays empty; a 0 would
    // read as a real discount.
    q.addBindValue(p.discount ? QVariant(*p.discount) : QVariant(QMetaType::fromType<double>()));
    q.addBindValue(p.total.toVariant());
    q.addBindValue(Clock::wholeSeconds(moment));
    q.addBindValue(p.supplier);
    q.addBindValue(operatorName);
    q.addBindValue(p.note);
    return executed(q);
}

// The list price and the opening stock come from the purchase, the descriptive fields from the
// goods, so the new row agrees with its first purchase record on both numbers.
StepFailure insertGoods(const QSqlDatabase &db, const NewGoods &goods, const Purchase &purchase)
{
    QSqlQuery q(db);
    q.prepare(u"insert into 销售库 (条形码, 商品名称, py, 商品类型, 定价, 库存, 存放位置, 出版社, 作者, 介质, 简介) "
              "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    q.addBindValue(goods.barcode);
    q.addBindValue(goods.name);
    q.addBindValue(goods.py);
    q.addBindValue(goods.goodsType);
    q.addBindValue(purchase.listPrice.toVariant());
    q.addBindValue(purchase.quantity);
    for (const QString &text : {goods.place, goods.publisher, goods.author, goods.medium})
        q.addBindValue(text);
    q.addBindValue(goods.description);
    return executed(q);
}

// Adds to the stored stock instead of writing a total worked out earlier: with 5 stored and 3
// bought it becomes 8, and if another counter has sold 2 meanwhile, 6.
StepFailure raiseStock(const QSqlDatabase &db, const QVariant &goodsId, qint64 quantity)
{
    if (StepFailure failed = Booking::refuseBeyondRange(db, u"销售库"_s, u"库存"_s, quantity, u"商品id = ?"_s, {goodsId}))
        return failed;
    QSqlQuery q(db);
    q.prepare(u"update 销售库 set 库存 = coalesce(库存, 0) + ? where 商品id = ?"_s);
    q.addBindValue(quantity);
    q.addBindValue(goodsId);
    if (StepFailure failed = executed(q))
        return failed;
    // An update that matches no row is no database error, so the row count is the only sign that
    // the goods row has gone.
    if (q.numRowsAffected() != 1)
        return Booking::conflict(CheckedSave::changedElsewhereText());
    return std::nullopt;
}

} // namespace

Booking::Result<Booking::Done> addGoods(const QSqlDatabase &db, const NewGoods &goods, const Purchase &purchase,
                                        const QString &operatorName, const QDateTime &moment, const QString &attemptKey)
{
    return Booking::inOneKeyedTransaction(db, attemptKey, {u"入库"_s, operatorName, moment},
                                          {[&] { return insertGoods(db, goods, purchase); },
                                 [&] { return insertPurchase(db, purchase, operatorName, moment); }});
}

// The stock is raised first, so a goods row that has gone ends the booking before a purchase is
// recorded for it.
Booking::Result<Booking::Done> restock(const QSqlDatabase &db, const QVariant &goodsId, const Purchase &purchase,
                                       const QString &operatorName, const QDateTime &moment, const QString &attemptKey)
{
    return Booking::inOneKeyedTransaction(db, attemptKey, {u"补货"_s, operatorName, moment},
                                          {[&] { return raiseStock(db, goodsId, purchase.quantity); },
                                 [&] { return insertPurchase(db, purchase, operatorName, moment); }});
}

} // namespace StockIn
