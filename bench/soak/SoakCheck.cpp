/*
 * Judges a soak run by adding the changes of each logged booking that the tables hold exactly once
 * to the figures taken before it, and comparing the result with the figures now. A booking is
 * recognised by its token, a text such as s1.2.3 that the counter put into an ordinary column of
 * its rows. snapshot() has to run before the first counter books and check() after the last has
 * stopped, both on the open Session::db(). Differences are gathered as texts in the report; the
 * shop itself is only read here.
 */
#include "SoakCheck.h"

#include "core/Session.h"
#include "core/ShopAudit.h"
#include "platform/Money.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

using namespace Qt::StringLiterals;
using SoakLog::Change;
using SoakLog::Entry;
using SoakLog::Outcome;

namespace SoakCheck {

namespace {

// Reads all rows into memory. A query that fails gives an empty list, just like one that finds
// nothing.
QList<QVariantList> select(const QString &sql)
{
    QSqlQuery q(Session::db());
    QList<QVariantList> out;
    if (!q.exec(sql))
        return out;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row.append(q.value(i));
        out.append(row);
    }
    return out;
}

// The first column is the key and the second the figure; should a key come twice, the last row
// counts. With money set, the figure becomes the whole number of Money::stored(), the unit in
// which the intents give their amounts, so sums compare exactly.
QHash<QString, qint64> keyed(const QString &sql, bool money = false)
{
    QHash<QString, qint64> out;
    for (const QVariantList &row : select(sql))
        out.insert(row.value(0).toString(), money ? Money::fromStored(row.value(1)).stored() : row.value(1).toLongLong());
    return out;
}

qint64 moneySum(const QString &table)
{
    const QList<QVariantList> rows = select(u"select sum(金额) from "_s + table);
    return rows.isEmpty() ? 0 : Money::fromStored(rows.first().value(0)).stored();
}

// A token at the end of a longer text, and a whole text that is a token.
const QRegularExpression TokenAtEnd(u"s\\d+\\.\\d+\\.\\d+$"_s);
// Needed because a column read as a whole also holds ordinary texts, such as the names of
// generated members, which are no tokens.
const QRegularExpression WholeToken(u"^s\\d+\\.\\d+\\.\\d+$"_s);

// With inside set, a text ending in "s2.1.15" gives just that token, and one without a token gives
// an empty string. Otherwise the text is handed back as it is, token or not.
QString tokenIn(const QString &text, bool inside)
{
    if (!inside)
        return text;
    const QRegularExpressionMatch m = TokenAtEnd.match(text);
    return m.hasMatch() ? m.captured() : QString();
}

// The rows of every token in one column, counted once for all bookings.
class RowCounts
{
public:
    // The first question about a column reads all its tokens with one query, and later ones are
    // answered from memory. The counts therefore stay as they were at that first question, and a
    // token that is not there counts as 0.
    int of(const SoakLog::Rows &rows, const QString &token)
    {
        // The mark keeps two readings of one column apart: whole texts and texts with a token at
        // their end give different counts.
        const QString key = rows.table + u'.' + rows.column + (rows.tokenInside ? u"~"_s : u""_s);
        if (!m_counts.contains(key)) {
            QHash<QString, int> counts;
            for (const QVariantList &row : select(u"select %1, count(*) from %2 group by %1"_s.arg(rows.column, rows.table))) {
                const QString t = tokenIn(row.value(0).toString(), rows.tokenInside);
                if (!t.isEmpty())
                    counts[t] += row.value(1).toInt();
            }
            m_counts.insert(key, counts);
        }
        return m_counts.value(key).value(token);
    }

    // Tokens of that column no booking of the logs carries.
    QStringList strangers(const QSet<QString> &known) const
    {
        // Looks only through columns that of() has already read, so it belongs after the loop over
        // the log. A token found in two such columns is listed twice.
        QStringList out;
        for (const auto &counts : m_counts) {
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                if (WholeToken.match(it.key()).hasMatch() && !known.contains(it.key()))
                    out.append(it.key());
            }
        }
        return out;
    }

private:
    QHash<QString, QHash<QString, int>> m_counts;
};

// Order numbers by token: the numbers the rows of one booking carry.
QHash<QString, QSet<qint64>> numbersOf(const QString &table, const QString &tokenColumn, const QString &numberColumn)
{
    // Normally one token leads to one number; a booking whose rows disagree gets a set of several,
    // which check() then finds unequal to the single number in the log.
    QHash<QString, QSet<qint64>> out;
    for (const QVariantList &row :
         select(u"select %1, %2 from %3 group by %1, %2"_s.arg(tokenColumn, numberColumn, table)))
        out[row.value(0).toString()].insert(row.value(1).toLongLong());
    return out;
}

// How many times a booking's rows are all there: 0 or more whole copies, -1 when only some are.
int copiesOf(RowCounts &counts, const SoakLog::Intent &intent)
{
    // A rental of 3 items has 3 rows: 3 found is one copy, 6 are two, 2 are a part and give -1.
    // Each table must also agree with the one before: a cash return of 2 items with 2 rental rows
    // but no income row gives 1, then 0, and so -1. The row counts of an intent must be above
    // zero, as they divide here.
    int copies = -1;
    for (const SoakLog::Rows &rows : intent.rows) {
        const int found = counts.of(rows, intent.token);
        if (found % rows.count != 0 || (copies >= 0 && found / rows.count != copies))
            return -1;
        copies = found / rows.count;
    }
    // An intent that names no rows leaves copies at -1, which must not be taken for a booking
    // written in part.
    return std::max(copies, 0);
}

// Sums of signed changes, not final figures. The keys are those of the snapshot: card number,
// goods id or barcode; income and expense have one total each.
struct Expected
{
    QHash<QString, qint64> balance, points, stock, timesLent;
    qint64 income = 0, expense = 0;

    void add(const Change &c)
    {
        switch (c.of) {
        case Change::Of::Balance: balance[c.key] += c.amount; break;
        case Change::Of::Points: points[c.key] += c.amount; break;
        case Change::Of::Stock: stock[c.key] += c.amount; break;
        case Change::Of::TimesLent: timesLent[c.key] += c.amount; break;
        case Change::Of::Income: income += c.amount; break;
        case Change::Of::Expense: expense += c.amount; break;
        }
    }
};

void compare(const QString &what, const QHash<QString, qint64> &start, const QHash<QString, qint64> &changes,
             const QHash<QString, qint64> &now, QStringList *anomalies)
{
    // Goes by the keys the shop holds now, and a key without a start or change counts as 0. With
    // 5000 at the start and changes of -1200 and +300, the figure now must be 4100.
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const qint64 expected = start.value(it.key()) + changes.value(it.key());
        if (it.value() != expected)
            anomalies->append(u"%1 %2: %3 stored, %4 expected"_s.arg(what, it.key()).arg(it.value()).arg(expected));
    }
}

// One order number on the rows of two bookings: the counters' tokens tell them apart where the
// shop's own check can only compare their moments.
void checkOrderNumbers(QStringList *anomalies)
{
    // All rows of one booking share their token, so a number with two different texts in the token
    // column belongs to two bookings, even if both were made in the same instant.
    for (const auto &[table, number, token] : {std::tuple{u"出租记录"_s, u"出租单号"_s, u"会员姓名"_s},
                                               std::tuple{u"销售记录"_s, u"销售单号"_s, u"姓名"_s}}) {
        for (const QVariantList &row :
             select(u"select %1 from %2 group by %1 having count(distinct %3) > 1"_s.arg(number, table, token)))
            anomalies->append(u"%1 %2 used by two bookings"_s.arg(number, row.value(0).toString()));
    }
}

// What the shop's own check (数据检查) finds. Stock, negative stock and balances are left to the
// comparison with the logs: the soak's mix may take a card or a goods row below zero, as a shop may.
void checkAsTheShopDoes(QStringList *anomalies)
{
    using Kind = ShopAudit::Kind;
    const QList<Kind> faults = {Kind::ItemOutWithoutRecord, Kind::RecordOpenItemBack, Kind::ItemOutTwice,
                                Kind::DuplicateOrderNumber, Kind::CounterBehind,      Kind::NotANumber};
    const ShopAudit::Report audit = ShopAudit::run(Session::db());
    // An audit that could not run has to count as an anomaly, or its missing findings would look
    // like a good result.
    if (!audit.ran())
        anomalies->append(u"the shop's check did not run: "_s + audit.failure);
    for (const ShopAudit::Finding &f : audit.findings) {
        if (faults.contains(f.kind))
            anomalies->append(u"数据检查: %1 %2: %3"_s.arg(f.table, f.row, f.text));
    }
}

} // namespace

// The queries and units have to match those at the end of check(), or every figure would seem
// changed.
Start snapshot()
{
    Start s;
    s.balance = keyed(u"select 会员卡号, 卡内金额 from 会员库"_s, true);
    s.points = keyed(u"select 会员卡号, 会员积分 from 会员库"_s);
    s.stock = keyed(u"select 商品id, 库存 from 销售库"_s);
    s.timesLent = keyed(u"select 条形码, 借出次数 from 出租库"_s);
    s.income = moneySum(u"收入记录"_s);
    s.expense = moneySum(u"支出记录"_s);
    return s;
}

// The tables decide whether a booking happened, and the logged outcome is then held against them.
// An entry with no rows and no report of being done is in order: nothing was promised and nothing
// was stored.
Report check(const Start &start, const QList<Entry> &entries)
{
    Report report;
    RowCounts counts;
    const QHash<QString, QSet<qint64>> rentalNumbers = numbersOf(u"出租记录"_s, u"会员姓名"_s, u"出租单号"_s);
    const QHash<QString, QSet<qint64>> saleNumbers = numbersOf(u"销售记录"_s, u"姓名"_s, u"销售单号"_s);
    Expected expected;
    QSet<QString> tokens;
    for (const Entry &e : entries) {
        tokens.insert(e.intent.token);
        const int copies = copiesOf(counts, e.intent);
        // A booking stored twice or in part is not present, so its changes are left out and the
        // comparisons below usually report its figures as well.
        const bool present = copies == 1;
        const QString label = e.intent.kind + u' ' + e.intent.token;
        if (copies < 0) {
            report.anomalies.append(label + u": written in part"_s);
        } else if (copies > 1) {
            ++report.storedTwice;
            report.anomalies.append(label + u": stored %1 times"_s.arg(copies));
        } else if (e.outcome == Outcome::Done && !present) {
            ++report.doneMissing;
            report.anomalies.append(label + u": reported done, not stored"_s);
        } else if (e.outcome == Outcome::Failed && present) {
            // Only counted, not an anomaly: the counter could not know that its commit had gone
            // through.
            ++report.failedButStored;
        }
        // Asked of every booking reported done, so one whose rows are missing gets a second line
        // here, its set of numbers being empty.
        if (e.outcome == Outcome::Done && !e.intent.numberTable.isEmpty()) {
            const auto &numbers = e.intent.numberTable == u"出租记录"_s ? rentalNumbers : saleNumbers;
            if (numbers.value(e.intent.token) != QSet<qint64>{e.orderNumber})
                report.anomalies.append(label + u": rows do not carry the order number given back"_s);
        }
        if (!present)
            continue;
        if (e.outcome == Outcome::Done) {
            ++report.bookingsDone;
            report.milliseconds.append(e.milliseconds);
        } else {
            ++report.inFlightFound;
        }
        // Added whatever the outcome says: a top-up logged as failed but stored has still raised
        // the balance.
        for (const Change &c : e.intent.changes)
            expected.add(c);
    }
    for (const QString &stranger : counts.strangers(tokens))
        report.anomalies.append(u"rows of %1, which no counter wrote down"_s.arg(stranger));
    compare(u"balance of"_s, start.balance, expected.balance, keyed(u"select 会员卡号, 卡内金额 from 会员库"_s, true),
            &report.anomalies);
    compare(u"points of"_s, start.points, expected.points, keyed(u"select 会员卡号, 会员积分 from 会员库"_s),
            &report.anomalies);
    compare(u"stock of goods"_s, start.stock, expected.stock, keyed(u"select 商品id, 库存 from 销售库"_s),
            &report.anomalies);
    compare(u"times lent of"_s, start.timesLent, expected.timesLent,
            keyed(u"select 条形码, 借出次数 from 出租库"_s), &report.anomalies);
    // The row counts above show that a booking's income rows exist; this total shows whether their
    // amounts are right too.
    if (moneySum(u"收入记录"_s) != start.income + expected.income)
        report.anomalies.append(u"income rows do not add up to the cash bookings"_s);
    if (moneySum(u"支出记录"_s) != start.expense + expected.expense)
        report.anomalies.append(u"expenditure rows do not add up to the expenditures"_s);
    checkOrderNumbers(&report.anomalies);
    checkAsTheShopDoes(&report.anomalies);
    return report;
}

} // namespace SoakCheck
