/*
 * Writes a counter sale in one keyed transaction, and works out the payment ways, sum and points
 * that go with it. book() adds up the lines before the transaction opens, then runs its steps in a
 * fixed order: payment way, order number, stock range, lines, income, member. The first step that
 * fails ends the run before the commit. The order number taken in the second step is shared with
 * the line writer and the commit, which hands it over as the attempt's result, so a repeated
 * attempt gets that number back without writing again.
 */
#include "SaleBooking.h"

#include "bookings/OrderCounter.h"
#include "platform/DatabaseError.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace SaleBooking {

namespace {

// A statement takes at most 999 bound values on the data file: 50 lines stay below (14 values a line
// in the insert, 7 in the stock change).
constexpr qsizetype LinesPerStatement = 50;

// Every line's stock in one statement: each goods row loses the quantities of the lines that name it
// (the only row with the line's barcode, or among several the one with the line's
// 商品id); rows that no line names are left alone.
Booking::StepFailure takeStock(const QSqlDatabase &db, const QList<Line> &lines)
{
    // The lines become a small inline table, one select per line joined by union all. The casts
    // give each placeholder a type, which PostgreSQL cannot work out from a bare ? in a select
    // list.
    const QString sold = QStringList(lines.size(), u"select cast(? as text) as 条形码, cast(? as bigint) as 商品id, "
                                                    "cast(? as bigint) as 数量"_s)
                             .join(u" union all "_s);
    // Evaluated for the 销售库 row being updated. Take barcode A on two rows with 商品id 7 and 8, and
    // lines selling 2 and 1 of id 7: row 7 gets 3, row 8 gets null, as a sum over no rows is null
    // and not 0. If A stands on one row only, the count of 1 lets the line match whatever its
    // goodsId is.
    const QString soldOfRow = u"(select sum(v.数量) from ("_s + sold
                              + u") v where v.条形码 = 销售库.条形码 and (v.商品id = 销售库.商品id "
                                "or (select count(*) from 销售库 d where d.条形码 = v.条形码) = 1))"_s;
    QSqlQuery q(db);
    // The sum stands in the statement twice, as the amount and as the filter. Without the "is not
    // null" part, row 8 of the example would have its stock overwritten with null.
    q.prepare(u"update 销售库 set 库存 = coalesce(库存, 0) - "_s + soldOfRow + u" where 条形码 in ("_s
              + QStringList(lines.size(), u"?"_s).join(u", "_s) + u") and "_s + soldOfRow + u" is not null"_s);
    // Placeholders are filled by position, so the values go in as the text reads: the inline
    // table, the barcodes of the "in" list, then the table again. That makes 3 + 1 + 3 = 7 values
    // a line.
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
    // The column order here, the 14 placeholders and the order of the values below must change
    // together, since nothing but position ties them.
    const QString columns = u"insert into 销售记录 (销售单号, 条形码, 商品名称, 商品id, 定价, 销售单价, 折扣, 合计, "
                            "数量, 会员卡号, 姓名, 日期, 支付方式, 管理员) values "_s;
    QSqlQuery q(db);
    q.prepare(columns + QStringList(lines.size(), u"(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s).join(u", "_s));
    for (const Line &line : lines) {
        // The card, name, moment, payment and operator belong to the sale and are repeated on each
        // of its rows; the order number is stored as text.
        const QVariantList values = {QString::number(number), line.barcode, line.name, line.goodsId,
                                     line.listPrice.toVariant(), line.unitPrice.toVariant(), line.factor.toDouble(),
                                     line.total.toVariant(), line.quantity, sale.cardNumber, sale.name, sale.moment,
                                     sale.payment, sale.operatorName};
        for (const QVariant &value : values)
            q.addBindValue(value);
    }
    return Booking::executed(q);
}

// No goods row's stock may leave the range: the rows of a barcode lose at most what all lines of
// that barcode sell.
Booking::StepFailure stockStaysInRange(const QSqlDatabase &db, const QList<Line> &lines)
{
    // Quantities are added up per barcode first: lines of 2 and 3 are checked as one change of -5,
    // because each might pass alone while both together do not.
    QHash<QString, qint64> sold;
    for (const Line &line : lines)
        sold[line.barcode] += line.quantity;
    for (auto it = sold.cbegin(); it != sold.cend(); ++it) {
        if (auto failure = Booking::refuseBeyondRange(db, u"销售库"_s, u"库存"_s, -it.value(), u"条形码 = ?"_s,
                                                      {it.key()}))
            return failure;
    }
    return std::nullopt;
}

// Stock and 销售记录 rows, in as few statements as the bound values allow.
Booking::StepFailure writeLines(const QSqlDatabase &db, const Sale &sale, qint64 number)
{
    // A sale of 120 lines goes out in parts of 50, 50 and 20, as mid() stops at the end of the
    // list. The largest insert binds 50 * 14 = 700 values. A barcode split over two parts still
    // comes out right, because each part lowers the stock already lowered by the one before.
    for (qsizetype first = 0; first < sale.lines.size(); first += LinesPerStatement) {
        const QList<Line> part = sale.lines.mid(first, LinesPerStatement);
        if (auto failure = takeStock(db, part))
            return failure;
        if (auto failure = insertLines(db, sale, part, number))
            return failure;
    }
    return std::nullopt;
}

// The two built-in ways pass without a query, so they work even when 支付方式 has no row for them.
// Another way must be found there by its exact name.
Booking::StepFailure checkPayment(const QSqlDatabase &db, const QString &payment)
{
    if (payment == CashPayment || payment == CardPayment)
        return std::nullopt;
    QSqlQuery q(db);
    q.prepare(u"select count(*) from 支付方式 where 名称 = ?"_s);
    q.addBindValue(payment);
    if (auto failure = Booking::executed(q))
        return failure;
    if (!q.next() || q.value(0).toLongLong() == 0)
        return Booking::refused(unknownPaymentText(payment));
    return std::nullopt;
}

// Money that came in, whichever way; what comes off the card came in when the card was topped up.
Booking::StepFailure writeIncome(const QSqlDatabase &db, const Sale &sale, Money total)
{
    if (sale.payment == CardPayment)
        return std::nullopt;
    QSqlQuery q(db);
    q.prepare(u"insert into 收入记录 (项目, 金额, 日期, 会员卡号, 会员姓名, 管理员, 支付方式) "
              "values (?, ?, ?, ?, ?, ?, ?)"_s);
    q.addBindValue(u"商品销售"_s);
    q.addBindValue(total.toVariant());
    q.addBindValue(sale.moment);
    q.addBindValue(sale.cardNumber.trimmed());
    q.addBindValue(sale.name.trimmed());
    q.addBindValue(sale.operatorName);
    q.addBindValue(sale.payment);
    return Booking::executed(q);
}

// A card payment must charge the card: when no member has the number, the sale is not written.
Booking::StepFailure writeMember(const QSqlDatabase &db, const Sale &sale, Money total)
{
    // Zero for a sale not paid by card, so one update serves both cases: the balance changes only
    // for a card payment, the points are added either way.
    const Money deducted = sale.payment == CardPayment ? total : Money();
    const QVariantList card = {sale.cardNumber};
    if (auto failure = Booking::refuseBeyondRange(db, u"会员库"_s, u"卡内金额"_s, -deducted.stored(), u"会员卡号 = ?"_s, card))
        return failure;
    if (auto failure = Booking::refuseBeyondRange(db, u"会员库"_s, u"会员积分"_s, pointsFor(total), u"会员卡号 = ?"_s, card))
        return failure;
    QSqlQuery q(db);
    q.prepare(u"update 会员库 set 卡内金额 = coalesce(卡内金额, 0) - ?, 会员积分 = coalesce(会员积分, 0) + ? "
              "where 会员卡号 = ?"_s);
    q.addBindValue(deducted.toVariant());
    q.addBindValue(pointsFor(total));
    q.addBindValue(sale.cardNumber);
    if (auto failure = Booking::executed(q))
        return failure;
    // For the other ways no matching row is a normal outcome: the sale simply has no member to
    // give points to.
    if (sale.payment == CardPayment && q.numRowsAffected() != 1)
        return Booking::refused(NoCardText);
    return std::nullopt;
}

} // namespace

// The fixed ways are put in before the query, so a caller has something to offer even when the
// reading fails.
QStringList paymentWays(const QSqlDatabase &db, QString *error)
{
    QStringList ways = {CashPayment, CardPayment};
    QSqlQuery q(db);
    if (!q.exec(u"select 名称 from 支付方式 order by 名称"_s)) {
        if (error)
            *error = DatabaseError::describe(q.lastError());
        return ways;
    }
    // Blank names are dropped, and a row that repeats a built-in way or an earlier name does not
    // show twice.
    while (q.next()) {
        const QString way = q.value(0).toString();
        if (!way.isEmpty() && !ways.contains(way))
            ways.append(way);
    }
    return ways;
}

QString unknownPaymentText(const QString &payment)
{
    return u"支付方式 \"%1\" 不在支付方式列表中, 没有销售!"_s.arg(payment);
}

// Stops at the first partial sum that leaves the range, even if a later negative line would bring
// it back. An empty list gives zero, not nothing.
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
    // Empty until the order number step has run. The line writer and the commit dereference it, so
    // that step must stay ahead of them.
    std::optional<qint64> number;
    const Booking::Stamp stamp{u"销售"_s, sale.operatorName, sale.moment};
    Booking::KeyedTransaction transaction(db, sale.attemptKey);
    if (transaction.failure())
        return *transaction.failure();
    // This attempt was booked before: its stored result is the order number, and no step may run a
    // second time.
    if (transaction.earlier())
        return transaction.earlier()->toLongLong();
    using Step = std::function<Booking::StepFailure()>;
    // The lambdas capture by reference and run at once in the order written, so a later step sees
    // what an earlier one left. The payment way is checked before an order number is taken.
    for (const Step &step : std::initializer_list<Step>{
        [&] { return checkPayment(db, sale.payment); },
        [&]() -> Booking::StepFailure {
            const auto taken = OrderCounter::take(db, OrderCounter::Sale);
            if (!taken.ok())
                return taken.failure();
            number = taken.value();
            return std::nullopt;
        },
        [&] { return stockStaysInRange(db, sale.lines); },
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

// Integer division cuts toward zero, so a negative amount also just loses its fraction: -2.5 gives
// -2, not -3.
qint64 pointsFor(Money amount)
{
    return amount.stored() / Money::Scale;
}

} // namespace SaleBooking
