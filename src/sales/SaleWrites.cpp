/*
 * Books a sale inside one database transaction. The order number is taken first, because every
 * sale line stores it; then come the lines with their stock changes, the income entry and the
 * member's account. The steps report failure by returning false or nothing with a message in
 * error, which ends the chain before the commit. The number reaches the caller only after the
 * commit has succeeded.
 */
#include "SaleWrites.h"

#include "platform/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace SaleWrites {

namespace {

// Counted up where it is stored, then read back, so two desks committing at once never write the
// same number.
std::optional<qint64> takeOrderNumber(const QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    // The number is stored as text, so it is cast to bigint, raised and cast back. Null and ''
    // count as 0: an empty field gives 1, and '41' gives '42'.
    q.prepare(u"update 系统信息 set 销售单号 = "
              "cast(cast(coalesce(nullif(销售单号, ''), '0') as bigint) + 1 as varchar(255))"_s);
    if (!run(q, error))
        return std::nullopt;
    q.prepare(u"select 销售单号 from 系统信息"_s);
    if (!run(q, error))
        return std::nullopt;
    // An update that matches no row still succeeds, so a table without a row is noticed only here.
    if (!q.next()) {
        *error = u"系统信息 中没有单号记录!"_s;
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

bool writeLines(const QSqlDatabase &db, const Sale &sale, qint64 number, QString *error)
{
    QSqlQuery q(db);
    q.prepare(u"insert into 销售记录 (销售单号, 条形码, 商品名称, 商品id, 定价, 销售单价, 折扣, 合计, 数量, "
              "会员卡号, 姓名, 日期, 支付方式, 管理员) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    for (const Line &line : sale.lines) {
        // A sale takes goods out, hence the minus sign. A line that matches no stock row changes
        // no stock but is still recorded, because the update itself succeeds.
        if (!changeStock(db, line.barcode, line.goodsId, -line.quantity, error))
            return false;
        // Binding is by position: this order must match the column list of the insert above.
        const QVariantList values = {QString::number(number), line.barcode, line.name, line.goodsId,
                                     line.listPrice.toVariant(), line.unitPrice.toVariant(),
                                     line.factor.toDouble(), line.total.toVariant(), line.quantity,
                                     sale.cardNumber, sale.name, sale.moment, sale.payment,
                                     sale.operatorName};
        // After each exec Qt starts binding at the first placeholder again, so one prepared
        // statement serves all lines.
        for (const QVariant &value : values)
            q.addBindValue(value);
        if (!run(q, error))
            return false;
    }
    return true;
}

bool writeIncome(const QSqlDatabase &db, const Sale &sale, QString *error)
{
    // Other ways of payment write no income row and count as success, so the booking goes on.
    if (sale.payment != CashPayment)
        return true;
    QSqlQuery q(db);
    q.prepare(u"insert into 收入记录 (项目, 金额, 日期, 会员卡号, 会员姓名, 管理员) values (?, ?, ?, ?, ?, ?)"_s);
    q.addBindValue(u"商品销售"_s);
    q.addBindValue(totalOf(sale.lines).toVariant());
    q.addBindValue(sale.moment);
    q.addBindValue(sale.cardNumber.trimmed());
    q.addBindValue(sale.name.trimmed());
    q.addBindValue(sale.operatorName);
    return run(q, error);
}

bool writeMember(const QSqlDatabase &db, const Sale &sale, QString *error)
{
    const Money total = totalOf(sale.lines);
    // Only card payment lowers the balance, while points are added for every way of payment. A
    // total of 16.915 paid by card takes off 16.915 and adds 16 points; paid in cash it takes off
    // nothing and adds the same 16.
    const Money deducted = sale.payment == CardPayment ? total : Money();
    QSqlQuery q(db);
    q.prepare(u"update 会员库 set 卡内金额 = coalesce(卡内金额, 0) - ?, 会员积分 = coalesce(会员积分, 0) + ? "
              "where 会员卡号 = ?"_s);
    q.addBindValue(deducted.toVariant());
    q.addBindValue(pointsFor(total));
    q.addBindValue(sale.cardNumber);
    return run(q, error);
}

} // namespace

Money totalOf(const QList<Line> &lines)
{
    Money sum;
    for (const Line &line : lines)
        sum = sum.plus(line.total).value_or(sum);
    return sum;
}

std::optional<qint64> writeSale(const QSqlDatabase &db, const Sale &sale, QString *error)
{
    Transaction transaction(db);
    if (!transaction.isOpen()) {
        *error = transaction.error();
        return std::nullopt;
    }
    const std::optional<qint64> number = takeOrderNumber(db, error);
    // The order of the tests matters: *number may be read only once number is known to hold a
    // value.
    if (!number || !writeLines(db, sale, *number, error) || !writeIncome(db, sale, error)
        || !writeMember(db, sale, error))
        return std::nullopt;
    if (!transaction.commit()) {
        *error = transaction.error();
        return std::nullopt;
    }
    return number;
}

bool changeStock(const QSqlDatabase &db, const QString &barcode, qint64 goodsId, qint64 delta,
                 QString *error)
{
    QSqlQuery q(db);
    q.prepare(u"update 销售库 set 库存 = coalesce(库存, 0) + ? where 条形码 = ? "
              "and (商品id = ? or (select count(*) from 销售库 where 条形码 = ?) = 1)"_s);
    q.addBindValue(delta);
    q.addBindValue(barcode);
    q.addBindValue(goodsId);
    // The barcode is bound a second time, for the count in the subquery.
    q.addBindValue(barcode);
    return run(q, error);
}

qint64 pointsFor(Money amount)
{
    // The fraction is dropped towards zero, so -16.915 gives -16, the exact opposite of 16.915.
    return amount.stored() / Money::Scale;
}

bool run(QSqlQuery &query, QString *error)
{
    if (query.exec())
        return true;
    *error = query.lastError().text();
    return false;
}

} // namespace SaleWrites
