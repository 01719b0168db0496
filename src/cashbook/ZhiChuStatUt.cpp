/*
 * Describes a RecordWindow on the table 支出记录: its search boxes, date range, columns, footer with a
 * count and a sum, and printed columns. The window class adds nothing of its own beyond passing
 * this setup to its base.
 */
#include "ZhiChuStatUt.h"

#include "core/ShopRecords.h"

using namespace Qt::StringLiterals;

namespace {

RecordWindowSetup expenditureRecords()
{
    RecordWindowSetup s = ShopRecords::setup();
    s.caption = u"支出统计"_s;
    s.table = u"支出记录"_s;
    s.keyField = u"id"_s;
    // The name is stored in 姓名, the column TZhiChuFm writes to; 会员姓名 is no column in this setup.
    s.boxes = {{u"会员姓名"_s, u"姓名"_s}, {u"说明"_s, u"说明"_s}};
    s.dateRanges = {{u"日期"_s, u"日期"_s, u"日期条件不符合正常逻辑!"_s}};
    s.columns = ShopRecords::columnsOf(
        {u"项目"_s, u"金额"_s, u"日期"_s, u"姓名"_s, u"管理员"_s, u"说明"_s, u"id"_s});
    s.footer = {{u"项目"_s, DataGridQuery::Aggregate::Count}, {u"金额"_s, DataGridQuery::Aggregate::Sum}};
    s.printColumns = {{u"id"_s, u"id"_s},     {u"项目"_s, u"项目"_s}, {u"金额"_s, u"金额"_s},
                      {u"日期"_s, u"日期"_s}, {u"说明"_s, u"说明"_s}, {u"姓名"_s, u"姓名"_s},
                      {u"管理员"_s, u"管理员"_s}};
    s.opening = RecordWindowSetup::Opening::SinceMidnight;
    return s;
}

} // namespace

TZhiChuStatFm::TZhiChuStatFm(QWidget *parent) : RecordWindow(expenditureRecords(), parent) {}
