/*
 * Describes the window of overdue rentals as a RecordWindowSetup and hands it to RecordWindow. The
 * rows come from DueDates::overdueRecords() instead of a table named in the setup.
 */
#include "OverdueUt.h"

#include "core/DueDates.h"
#include "core/Session.h"
#include "core/ShopRecords.h"
#include "platform/Clock.h"

using namespace Qt::StringLiterals;

namespace {

const QString DaysOverdue = u"逾期天数"_s;

RecordWindowSetup overdueRecords()
{
    RecordWindowSetup s = ShopRecords::setup();
    s.caption = u"逾期未还"_s;
    // The source is a function, so the time is read when it is called and not once at set-up; a
    // fixed time would go stale in a window left open.
    s.source = [] { return DueDates::overdueRecords(Session::engine(), Clock::now()); };
    s.keyField = u"id"_s;
    s.boxes = {{u"会员卡号"_s, u"会员卡号"_s}, {u"条形码"_s, u"条形码"_s}};
    s.columns = ShopRecords::columnsOf({u"会员卡号"_s, u"会员姓名"_s, u"联系方式"_s, u"商品名称"_s, u"条形码"_s,
                                        u"出租日期"_s, u"应还日期"_s, DaysOverdue, u"押金"_s, u"id"_s},
                                       {u"id"_s});
    // columnsOf() is given field names only, so the kind of the days column is set afterwards.
    for (DataGridColumn &column : s.columns) {
        if (column.field == DaysOverdue)
            column.kind = DataGridColumn::Kind::Number;
    }
    s.footer = {{u"条形码"_s, DataGridQuery::Aggregate::Count}, {u"押金"_s, DataGridQuery::Aggregate::Sum}};
    s.printColumns = {{u"会员卡号"_s, u"会员卡号"_s}, {u"会员姓名"_s, u"会员姓名"_s}, {u"联系方式"_s, u"联系方式"_s},
                      {u"商品名称"_s, u"商品名称"_s}, {u"条形码"_s, u"条形码"_s},   {u"应还日期"_s, u"应还日期"_s},
                      {DaysOverdue, DaysOverdue},           {u"押金"_s, u"押金"_s}};
    s.opening = RecordWindowSetup::Opening::AllRows;
    return s;
}

} // namespace

TOverdueFm::TOverdueFm(QWidget *parent) : RecordWindow(overdueRecords(), parent) {}
