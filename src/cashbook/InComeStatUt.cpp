/*
 * Lists the rows of 收入记录 in a RecordWindow and adds a command that sums them per way of payment.
 * incomeRecords describes the window and takes its rows from incomeRows, which fills in a missing
 * way of payment. The totals are computed from the rows the grid shows, not by a query of their
 * own, so they follow the filters.
 */
#include "InComeStatUt.h"

#include "bookings/SaleBooking.h"
#include "core/ShopRecords.h"
#include "platform/DataGrid.h"
#include "platform/Messages.h"

#include <QAction>

using namespace Qt::StringLiterals;

namespace {

// Income was booked without its way of payment only while nothing but cash was booked: such rows
// are listed as cash.
SqlStatement incomeRows()
{
    // CashPayment is pasted between quotes into the SQL text, so it must not contain an
    // apostrophe. The alias keeps the field name 支付方式, by which the columns and totalsByPayment
    // find it.
    return {u"select id, 项目, 金额, 日期, 会员卡号, 会员姓名, 管理员, 说明, coalesce(支付方式, '"_s
                + SaleBooking::CashPayment + u"') as 支付方式 from 收入记录"_s,
            {}};
}

RecordWindowSetup incomeRecords()
{
    // The settings start from the shop's common ones and replace what is particular to income.
    // Field names used here must be among those that incomeRows selects.
    RecordWindowSetup s = ShopRecords::setup();
    s.caption = u"收入状况统计"_s;
    s.table = u"收入记录"_s;
    s.source = incomeRows;
    s.keyField = u"id"_s;
    s.boxes = {{u"会员卡号"_s, u"会员卡号"_s}, {u"会员姓名"_s, u"会员姓名"_s}, {u"说明"_s, u"说明"_s}};
    s.dateRanges = {{u"日期"_s, u"日期"_s, u"日期条件不符合正常逻辑!"_s}};
    s.columns = ShopRecords::columnsOf({u"项目"_s, u"金额"_s, u"支付方式"_s, u"日期"_s, u"会员卡号"_s, u"会员姓名"_s,
                                        u"管理员"_s, u"说明"_s, u"id"_s});
    s.footer = {{u"项目"_s, DataGridQuery::Aggregate::Count}, {u"金额"_s, DataGridQuery::Aggregate::Sum}};
    s.printColumns = {{u"id"_s, u"id"_s},         {u"项目"_s, u"项目"_s},         {u"金额"_s, u"金额"_s},
                      {u"日期"_s, u"日期"_s},     {u"会员卡号"_s, u"会员卡号"_s}, {u"会员姓名"_s, u"会员姓名"_s},
                      {u"管理员"_s, u"管理员"_s}};
    s.opening = RecordWindowSetup::Opening::SinceMidnight;
    return s;
}

} // namespace

TInComeStatFm::TInComeStatFm(QWidget *parent)
    : RecordWindow(incomeRecords(), parent)
{
    connect(addCommand(u"按支付方式合计"_s), &QAction::triggered, this, &TInComeStatFm::showTotalsByPayment);
}

std::optional<QList<std::pair<QString, Money>>> TInComeStatFm::totalsByPayment(QString *error) const
{
    const auto rows = grid()->shownRows(DataGridRows::Form::Stored);
    int way = -1, amount = -1;
    // The two fields are found by name, so the order of the columns does not matter. Both are
    // selected by incomeRows, which is why the -1 is not checked later.
    for (int f = 0; f < rows->fieldCount(); ++f) {
        if (rows->fieldName(f) == u"支付方式"_s)
            way = f;
        else if (rows->fieldName(f) == u"金额"_s)
            amount = f;
    }
    QList<std::pair<QString, Money>> totals;
    bool fits = true;
    rows->forEachRow([&](const QVariantList &row) {
        const QString name = row.value(way).toString();
        // A linear search in a list keeps the ways in the order first met, which a map would not.
        // Rows of cash 10, card 5 and cash 20 give cash 30, then card 5.
        auto it = std::find_if(totals.begin(), totals.end(), [&](const auto &t) { return t.first == name; });
        if (it == totals.end())
            it = totals.insert(totals.end(), {name, Money()});
        // The sum has no value when it leaves the range of Money. The total is then left as it
        // was, and the false returned below asks for no further rows.
        const std::optional<Money> sum = it->second.plus(Money::fromStored(row.value(amount)));
        fits = sum.has_value();
        if (fits)
            it->second = *sum;
        return fits;
    });
    // Partial totals are not handed out: an overflow or a read error gives nothing, and an
    // overflow is the one reported when fits is false.
    if (!rows->error().isEmpty() || !fits) {
        *error = fits ? rows->error() : SaleBooking::OutOfRangeText;
        return std::nullopt;
    }
    return totals;
}

void TInComeStatFm::showTotalsByPayment()
{
    QString error;
    const auto totals = totalsByPayment(&error);
    if (!totals) {
        Messages::error(this, error);
        return;
    }
    QStringList lines;
    for (const auto &[way, total] : *totals)
        lines.append(way + u": "_s + total.toString());
    // An empty list of totals is no error; it means that the grid shows no rows.
    Messages::inform(this, lines.isEmpty() ? u"没有收入记录!"_s : lines.join(u'\n'));
}
