#include "SaleBooking.h"

#include "platform/Connection.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace SaleBooking {

namespace {

// A statement takes at most 999 bound values on the data file: 50 lines stay below (14 values a line
// in the insert, 7 in the stock change).
constexpr qsizetype LinesPerStatement = 50;

// Counted up where it is stored, then read back in the same transaction, so two desks committing at
// once never write the same number. No value is bound, so nothing needs preparing; PostgreSQL gives
// the new value back with the update itself.
Booking::Result<qint64> takeOrderNumber(const QSqlDatabase &db)
{
    const QString raise = u"update 系统信息 set 销售单号 = "
                          "cast(cast(coalesce(nullif(销售单号, ''), '0') as bigint) + 1 as varchar(255))"_s;
    QSqlQuery q(db);
    const bool taken = Connection::engineOf(db) == Connection::Engine::Postgres
                           ? q.exec(raise + u" returning 销售单号"_s)
                           : q.exec(raise) && q.exec(u"select 销售单号 from 系统信息"_s);
    if (!taken)
        return Booking::fromDatabase(q.lastError());
    if (!q.next())
        return Booking::Failure{Booking::FailureKind::Failed, u"系统信息 中没有单号记录!"_s};
    return q.value(0).toLongLong();
}

// Every line's stock in one statement: each goods row loses the quantities of the lines that name it
// (the only row with the line's barcode, or among several the one with the line's
// 商品id); rows that no line names are left alone.
Booking::StepFailure takeStock(const QSqlDatabase &db, const QList<Line> &lines)
{
    const QString sold = QStringList(lines.size(), u"select cast(? as text) as 条形码, cast(? as bigint) as 商品id, "
                                                    "cast(? as bigint) as 数量"_s)
                             .join(u" union all "_s);
    const QString soldOfRow = u"(select sum(v.数量) from ("_s + sold
                              + u") v where v.条形码 = 销售库.条形码 and (v.商品id = 销售库.商品id "
                                "or (select count(*) from 销售库 d where d.条形码 = v.条形码) = 1))"_s;
    QSqlQuery q(db);
    q.prepare(u"update 销售库 set 库存 = coalesce(库存, 0) - "_s + soldOfRow + u" where 条形码 in ("_s
              + QStringList(lines.size(), u"?"_s).join(u", "_s) + u") and "_s + soldOfRow + u" is not null"_s);
    const auto bindSold = [&] {
        for (const Line &line : lines) {
            q.addBindValue(line.barcode);
            q.addBindValue(line.goodsId);
            q.addBindValue(line.quantity);
        }
    };
    bindSold();
    for (const Line &line : lines)
        q.addBindValue(line.barcode);
    bindSold();
    return Booking::executed(q);
}

// The 销售记录 rows, many lines to one statement.
Booking::StepFailure insertLines(const QSqlDatabase &db, const Sale &sale, const QList<Line> &lines, qint64 number)
{
    const QString columns = u"insert into 销售记录 (销售单号, 条形码, 商品名称, 商品id, 定价, 销售单价, 折扣, 合计, "
                            "数量, 会员卡号, 姓名, 日期, 支付方式, 管理员) values "_s;
    QSqlQuery q(db);
    q.prepare(columns + QStringList(lines.size(), u"(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s).join(u", "_s));
    for (const Line &line : lines) {
        const QVariantList values = {QString::number(number), line.barcode, line.name, line.goodsId,
                                     line.listPrice.toVariant(), line.unitPrice.toVariant(), line.factor.toDouble(),
                                     line.total.toVariant(), line.quantity, sale.cardNumber, sale.name, sale.moment,
                                     sale.payment, sale.operatorName};
        for (const QVariant &value : values)
            q.addBindValue(value);
    }
    return Booking::executed(q);
}

// Stock and 销售记录 rows, in as few statements as the bound values allow.
Booking::StepFailure writeLines(const QSqlDatabase &db, const Sale &sale, qint64 number)
{
    for (qsizetype first = 0; first < sale.lines.size(); first += LinesPerStatement) {
        const QList<Line> part = sale.lines.mid(first, LinesPerStatement);
        if (auto failure = takeStock(db, part))
            return failure;
        if (auto failure = insertLines(db, sale, part, number))
            return failure;
    }
    return std::nullopt;
}

Booking::StepFailure writeIncome(const QSqlDatabase &db, const Sale &sale, Money total)
{
    if (sale.payment != CashPayment)
        return std::nullopt;
    QSqlQuery q(db);
    q.prepare(u"insert into 收入记录 (项目, 金额, 日期, 会员卡号, 会员姓名, 管理员) values (?, ?, ?, ?, ?, ?)"_s);
    q.addBindValue(u"商品销售"_s);
    q.addBindValue(total.toVariant());
    q.addBindValue(sale.moment);
    q.addBindValue(sale.cardNumber.trimmed());
    q.addBindValue(sale.name.trimmed());
    q.addBindValue(sale.operatorName);
    return Booking::executed(q);
}

// A card payment must charge the card: when no member has the number, the sale is not written.
Booking::StepFailure writeMember(const QSqlDatabase &db, const Sale &sale, Money total)
{
    const Money deducted = sale.payment == CardPayment ? total : Money();
    QSqlQuery q(db);
    q.prepare(u"update 会员库 set 卡内金额 = coalesce(卡内金额, 0) - ?, 会员积分 = coalesce(会员积分, 0) + ? "
              "where 会员卡号 = ?"_s);
    q.addBindValue(deducted.toVariant());
    q.addBindValue(pointsFor(total));
    q.addBindValue(sale.cardNumber);
    if (auto failure = Booking::executed(q))
        return failure;
    if (sale.payment == CardPayment && q.numRowsAffected() != 1)
        return Booking::refused(NoCardText);
    return std::nullopt;
}

} // namespace

std::optional<Money> totalOf(const QList<Line> &lines)
{
    Money sum;
    for (const Line &line : lines) {
        const std::optional<Money> next = sum.plus(line.total);
        if (!next)
            return std::nullopt;
        sum = *next;
    }
    return sum;
}

Booking::Result<qint64> book(const QSqlDatabase &db, const Sale &sale)
{
    const std::optional<Money> total = totalOf(sale.lines);
    if (!total)
        return Booking::refused(OutOfRangeText);
    std::optional<qint64> number;
    const Booking::Stamp stamp{u"销售"_s, sale.operatorName, sale.moment};
    Booking::KeyedTransaction transaction(db, sale.attemptKey);
    if (transaction.failure())
        return *transaction.failure();
    if (transaction.earlier())
        return transaction.earlier()->toLongLong();
    using Step = std::function<Booking::StepFailure()>;
    for (const Step &step : std::initializer_list<Step>{
        [&]() -> Booking::StepFailure {
            const auto taken = takeOrderNumber(db);
            if (!taken.ok())
                return taken.failure();
            number = taken.value();
            return std::nullopt;
        },
        [&] { return writeLines(db, sale, *number); },
        [&] { return writeIncome(db, sale, *total); },
        [&] { return writeMember(db, sale, *total); },
    }) {
        if (Booking::StepFailure failed = step())
            return *failed;
    }
    if (Booking::StepFailure failed = transaction.commit(stamp, QString::number(*number)))
        return *failed;
    return *number;
}

qint64 pointsFor(Money amount)
{
    return amount.stored() / Money::Scale;
}

} // namespace SaleBooking
