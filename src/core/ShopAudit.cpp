#include "ShopAudit.h"

#include "core/MemberCard.h"
#include "core/Schema.h"
#include "core/ShopAuditor.h"
#include "platform/Transaction.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ShopAudit {

namespace {

// The rows of one rental or sale share its order number and its moment: rows of one number written at
// different moments are two orders. (Two orders in the same second under one number are not told apart.)
struct NumberedOrder
{
    QString table;
    QString number;        // the column of the order number, named as the counter of 系统信息
    QString moment;
    QString wording;       // 出租 or 销售
};

const QList<NumberedOrder> &numberedOrders()
{
    static const QList<NumberedOrder> orders = {
        {u"出租记录"_s, u"出租单号"_s, u"出租日期"_s, u"出租"_s},
        {u"销售记录"_s, u"销售单号"_s, u"日期"_s, u"销售"_s},
    };
    return orders;
}

QString quoted(const QVariant &value)
{
    return u"“"_s + value.toString() + u"”"_s;
}

void auditItemsOut(Auditor &a)
{
    a.listRows(Kind::ItemOutWithoutRecord, u"出租库"_s,
               u"select k.条形码, k.商品名称, k.状态 from 出租库 k where k.状态 <> '待租' and k.状态 <> '停租' "
               "and not exists (select 1 from 出租记录 r where r.条形码 = k.条形码 and r.已还 = '否' "
               "and r.会员卡号 = k.状态) order by k.条形码"_s,
               [](const QSqlQuery &q) -> Auditor::Listed {
                   return {u"条形码 "_s + q.value(0).toString(),
                           u"%1的状态是%2（已租出），但%2没有这件商品未归还的出租记录"_s.arg(quoted(q.value(1)),
                                                                                          quoted(q.value(2)))};
               });
}

QString stateOfItem(const QVariant &barcode, const QVariant &state)
{
    if (barcode.isNull())
        return u"出租库中已没有这件商品"_s;
    if (state.toString() == u"待租"_s)
        return u"这件商品的状态是“待租”（已归还）"_s;
    return u"这件商品的状态是"_s + quoted(state);
}

void auditOpenRecords(Auditor &a)
{
    a.listRows(Kind::RecordOpenItemBack, u"出租记录"_s,
               u"select r.id, r.出租单号, r.条形码, r.会员卡号, k.条形码, k.状态 from 出租记录 r "
               "left join 出租库 k on k.条形码 = r.条形码 where r.已还 = '否' "
               "and (k.条形码 is null or coalesce(k.状态, '') <> coalesce(r.会员卡号, '')) order by r.id"_s,
               [](const QSqlQuery &q) -> Auditor::Listed {
                   return {u"id "_s + q.value(0).toString(),
                           u"出租单号 %1 的条形码 %2 租给%3，未归还，但%4"_s.arg(
                               q.value(1).toString(), q.value(2).toString(), quoted(q.value(3)),
                               stateOfItem(q.value(4), q.value(5)))};
               });
}

void auditItemsOutTwice(Auditor &a)
{
    a.listRows(Kind::ItemOutTwice, u"出租记录"_s,
               u"select 条形码, count(*) from 出租记录 where 已还 = '否' group by 条形码 having count(*) > 1 "
               "order by 条形码"_s,
               [](const QSqlQuery &q) -> Auditor::Listed {
                   return {u"条形码 "_s + q.value(0).toString(),
                           u"这件商品有 %1 条未归还的出租记录"_s.arg(q.value(1).toLongLong())};
               });
}

// The largest order number of the table that is a number (up to 18 digits, so it fits 64 bits).
std::optional<qint64> largestNumberUsed(Auditor &a, const NumberedOrder &order)
{
    std::optional<qint64> largest;
    a.forEachRow(u"select max(cast(%1 as bigint)) from %2 where %3 and length(%1) <= 18"_s.arg(
                     order.number, order.table, Schema::isWholeNumber(order.number)),
                 {}, [&largest](const QSqlQuery &q) {
                     if (!q.value(0).isNull())
                         largest = q.value(0).toLongLong();
                 });
    return largest;
}

void tellCounterBehind(Auditor &a, const NumberedOrder &order, qint64 counter)
{
    const std::optional<qint64> largest = largestNumberUsed(a, order);
    if (!largest)
        return;
    a.add(Kind::CounterBehind, u"系统信息"_s, order.number,
          u"计数是 %1，但%2中已用到单号 %3，下一张%4单会重复使用单号 %5"_s.arg(
              QString::number(counter), order.table, QString::number(*largest), order.wording,
              QString::number(counter + 1)));
}

// The order numbers of the table that are used by two orders (rows written at different moments) or
// lie above the counter. Grouped by the number, the index of number and moment answers it alone, in
// its own order, without reading or sorting the rows. On the data file each group's number is first
// compared by its leading digits, which is cheap (the server refuses such a cast of a text that is no
// number); the exact value is worked out for the groups found, and one that is no whole number counts
// as no number (its rows are listed as such).
QString ordersStatement(const NumberedOrder &order, bool embedded)
{
    const QString value = u"case when %1 and length(%2) <= 18 then cast(%2 as bigint) end"_s.arg(
        Schema::isWholeNumber(order.number), order.number);
    const QString leadingDigits = embedded ? u"cast(%1 as integer)"_s.arg(order.number) : value;
    return uR"(
select %1, count(*), min(%2), max(%2), %4
from %3
group by %1
having min(%2) <> max(%2) or %6 > ?
order by case when %6 > ? then 0 else 1 end, length(%1), %1 limit %5)"_s
        .arg(order.number, order.moment, order.table, value, QString::number(MaxRowsPerCheck + 1), leadingDigits);
}

void auditOrders(Auditor &a, const NumberedOrder &order, std::optional<qint64> counter)
{
    const QVariant bound = counter ? QVariant(*counter) : QVariant(QMetaType::fromType<qlonglong>());
    bool someAboveCounter = false;
    int listed = 0;
    a.forEachRow(ordersStatement(order, a.isEmbedded()), {bound, bound}, [&](const QSqlQuery &q) {
        someAboveCounter = someAboveCounter || (counter && !q.value(4).isNull() && q.value(4).toLongLong() > *counter);
        if (q.value(2) == q.value(3))
            return;
        if (++listed > MaxRowsPerCheck) {
            a.addMoreNote(Kind::DuplicateOrderNumber, order.table);
            return;
        }
        a.add(Kind::DuplicateOrderNumber, order.table, order.number + u' ' + q.value(0).toString(),
              u"这个单号下的 %1 行不是同一次%2（%2时间不同），时间从 %3 到 %4"_s.arg(
                  QString::number(q.value(1).toLongLong()), order.wording, Auditor::momentText(q.value(2)),
                  Auditor::momentText(q.value(3))));
    });
    if (someAboveCounter)
        tellCounterBehind(a, order, *counter);
}

// The counter as the desks read it; nothing when it holds no number (the check of numbers tells that).
std::optional<qint64> counterValue(const QVariant &stored)
{
    bool isNumber = false;
    const qint64 value = stored.toString().toLongLong(&isNumber);
    return isNumber ? std::optional<qint64>(value) : std::nullopt;
}

void auditNumberedOrders(Auditor &a)
{
    QList<QVariantList> rows;
    a.forEachRow(u"select 出租单号, 销售单号 from 系统信息"_s, {},
                 [&rows](const QSqlQuery &q) { rows.append({q.value(0), q.value(1)}); });
    if (!a.ran())
        return;
    if (rows.size() != 1) {
        a.add(Kind::CounterBehind, u"系统信息"_s, {},
              rows.isEmpty() ? u"系统信息中没有单号记录，出租和销售都不能开单"_s
                             : u"系统信息应只有一行，现有 %1 行"_s.arg(rows.size()));
    }
    for (int i = 0; i < numberedOrders().size(); ++i)
        auditOrders(a, numberedOrders()[i], rows.size() == 1 ? counterValue(rows[0][i]) : std::nullopt);
}

void auditNegatives(Auditor &a)
{
    a.listRows(Kind::NegativeStock, u"销售库"_s,
               u"select 商品id, 条形码, 商品名称, 库存 from 销售库 where 库存 < 0 order by 商品id"_s,
               [](const QSqlQuery &q) -> Auditor::Listed {
                   return {Auditor::goodsRow(q.value(0), q.value(1)),
                           u"%1的库存是 %2"_s.arg(quoted(q.value(2)), QString::number(q.value(3).toLongLong()))};
               });
    a.listRows(Kind::NegativeBalance, u"会员库"_s,
               u"select 会员卡号, 会员姓名, 卡内金额, 会员积分 from 会员库 where 卡内金额 < 0 or 会员积分 < 0 "
               "order by 会员卡号"_s,
               [](const QSqlQuery &q) -> Auditor::Listed {
                   QStringList below;
                   if (q.value(2).toLongLong() < 0)
                       below.append(u"卡内金额是 "_s + Money::fromStored(q.value(2)).toString());
                   if (q.value(3).toLongLong() < 0)
                       below.append(u"会员积分是 "_s + QString::number(q.value(3).toLongLong()));
                   return {u"会员卡号 "_s + q.value(0).toString(), quoted(q.value(1)) + u"的"_s + below.join(u"，"_s)};
               });
}

// A member card numbered as the walk-in customer takes the walk-in's points, card payments and rent.
void auditWalkInCards(Auditor &a)
{
    a.forEachRow(u"select 会员卡号, 会员姓名 from 会员库 where 会员卡号 like ? order by 会员卡号"_s, {u"%散客%"_s},
                 [&a](const QSqlQuery &q) {
                     if (!MemberCard::isWalkInNumber(q.value(0).toString()))
                         return;
                     a.add(Kind::WalkInCardNumber, u"会员库"_s, u"会员卡号 "_s + q.value(0).toString(),
                           quoted(q.value(1)) + u"的卡号是散客的标记：散客的积分、卡内扣除和租金都会算到这张卡上，"
                                                "请改用别的卡号"_s);
                 });
}

} // namespace

bool Report::clean() const
{
    return ran() && std::none_of(findings.cbegin(), findings.cend(), [](const Finding &f) { return isFault(f.kind); });
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::ItemOutWithoutRecord: return u"租出商品没有未还记录"_s;
    case Kind::RecordOpenItemBack: return u"未还记录的商品不在外"_s;
    case Kind::ItemOutTwice: return u"一件商品多条未还记录"_s;
    case Kind::DuplicateOrderNumber: return u"单号重复"_s;
    case Kind::CounterBehind: return u"单号计数落后"_s;
    case Kind::StockMismatch: return u"库存与记录不符"_s;
    case Kind::StockNotChecked: return u"库存无法核对"_s;
    case Kind::NegativeStock: return u"库存为负"_s;
    case Kind::NegativeBalance: return u"会员余额为负"_s;
    case Kind::NotANumber: return u"数值不是数字"_s;
    case Kind::WalkInCardNumber: return u"会员卡号是散客"_s;
    }
    return {};
}

bool isFault(Kind kind)
{
    return kind != Kind::StockNotChecked;
}

QList<Finding> faultsFirst(const Report &report)
{
    QList<Finding> findings = report.findings;
    std::stable_partition(findings.begin(), findings.end(), [](const Finding &f) { return isFault(f.kind); });
    return findings;
}

QString summary(const Report &report)
{
    if (!report.ran())
        return u"检查没有完成："_s + report.failure;
    const auto faults = std::count_if(report.findings.cbegin(), report.findings.cend(),
                                      [](const Finding &f) { return isFault(f.kind); });
    const auto notes = report.findings.size() - faults;
    const QString found = faults == 0 ? u"没有发现问题"_s : u"发现 %1 处问题"_s.arg(faults);
    return notes == 0 ? found : found + u"；另有 %1 处库存无法核对"_s.arg(notes);
}

Report run(const QSqlDatabase &db, const Progress &progress)
{
    const QList<std::function<void(Auditor &)>> checks = {
        auditItemsOut,
        auditOpenRecords,
        auditItemsOutTwice,
        auditNumberedOrders,
        auditStock,
        auditNegatives,
        auditNumbers,
        auditWalkInCards,
    };
    ReadSnapshot snapshot(db);
    if (!snapshot.isOpen())
        return {{}, snapshot.error()};
    Auditor auditor(db);
    for (int i = 0; i < checks.size() && auditor.ran(); ++i) {
        if (progress)
            progress(i, int(checks.size()));
        checks[i](auditor);
    }
    if (progress && auditor.ran())
        progress(int(checks.size()), int(checks.size()));
    return auditor.report();
}

} // namespace ShopAudit
