/*
 * Copies a goods row from one stock list into the other and logs it, in one transaction. The two
 * public functions differ only in the Copy they fill in, which holds the insert, the event name
 * and the text for a duplicate; copy() then runs the insert and the log entry. The row copied from
 * is neither changed nor removed here.
 */
#include "StockTransfer.h"

#include "platform/DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace StockTransfer {

namespace {

// What tells one direction from the other. The insert must have exactly five placeholders, as
// insertCopy() binds five values.
struct Copy
{
    QString insert;     // the new row, its values in the order of Goods
    QString logEvent;
    QString duplicateText; // %1: the barcode
};

Booking::StepFailure insertCopy(const QSqlDatabase &db, const Copy &how, const Goods &goods)
{
    QSqlQuery q(db);
    // On the server the statement is prepared there, and may already meet another counter's lock.
    if (!q.prepare(how.insert))
        return Booking::fromDatabase(q.lastError());
    // Must keep the order of the placeholders: barcode, name, py, type, list price.
    for (const QVariant &value : {QVariant(goods.barcode), QVariant(goods.name), goods.py, goods.type, goods.listPrice})
        q.addBindValue(value);
    if (q.exec())
        return std::nullopt;
    // A barcode already present shows up as the insert's own error. Asking beforehand would leave
    // a gap in which another counter could add the same one.
    if (DatabaseError::classify(q.lastError()) == DatabaseError::Kind::Duplicate)
        return Booking::conflict(how.duplicateText.arg(goods.barcode));
    return Booking::fromDatabase(q.lastError());
}

// The empty attempt key makes each call an attempt of its own, so a repeated call is not
// recognised as one and runs the insert again.
Booking::Result<Booking::Done> copy(const QSqlDatabase &db, const Copy &how, const Goods &goods,
                                    const QString &operatorName, const QDateTime &moment)
{
    return Booking::inOneKeyedTransaction(db, {}, {how.logEvent, operatorName, moment},
                                          {[&] { return insertCopy(db, how, goods); },
                                          [&] {
                                              return Booking::logged(db, how.logEvent, u"条形码:"_s + goods.barcode,
                                                                     operatorName, moment);
                                          }});
}

} // namespace

// The last three values stay variants, so a null in the source row is copied as null and not as an
// empty text or 0.
Goods Goods::of(const QSqlRecord &row)
{
    return {row.value(u"条形码"_s).toString(), row.value(u"商品名称"_s).toString(), row.value(u"py"_s),
            row.value(u"商品类型"_s), row.value(u"定价"_s)};
}

Booking::Result<Booking::Done> toRentalStock(const QSqlDatabase &db, const Goods &goods,
                                             const QString &operatorName, const QDateTime &moment)
{
    return copy(db,
                {u"insert into 出租库 (条形码, 商品名称, py, 商品类型, 定价, 状态, 借出次数) "
                 "values (?, ?, ?, ?, ?, '待租', 0)"_s,
                 u"销售转出租"_s, u"出租库中已有条形码为 %1 的商品,没有转移!"_s},
                goods, operatorName, moment);
}

Booking::Result<Booking::Done> toSalesStock(const QSqlDatabase &db, const Goods &goods,
                                            const QString &operatorName, const QDateTime &moment)
{
    return copy(db,
                {u"insert into 销售库 (条形码, 商品名称, py, 商品类型, 定价, 库存) values (?, ?, ?, ?, ?, 1)"_s,
                 u"出租转销售"_s, u"销售库中已有条形码为 %1 的商品,没有转移!"_s},
                goods, operatorName, moment);
}

} // namespace StockTransfer
