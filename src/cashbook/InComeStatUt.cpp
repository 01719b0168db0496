#include "InComeStatUt.h"

#include "core/ShopRecords.h"

using namespace Qt::StringLiterals;

namespace {

RecordWindowSetup incomeRecords()
{
    RecordWindowSetup s = ShopRecords::setup();
    s.caption = u"收入状况统计"_s;
    s.table = u"收入记录"_s;
    s.keyField = u"id"_s;
    s.boxes = {{u"会员卡号"_s, u"会员卡号"_s}, {u"会员姓名"_s, u"会员姓名"_s}, {u"说明"_s, u"说明"_s}};
    s.dateRanges = {{u"日期"_s, u"日期"_s, u"日期条件不符合正常逻辑!"_s}};
    s.columns = ShopRecords::columnsOf(
        {u"项目"_s, u"金额"_s, u"日期"_s, u"会员卡号"_s, u"会员姓名"_s, u"管理员"_s, u"说明"_s, u"id"_s});
    s.footer = {{u"项目"_s, DataGridQuery::Aggregate::Count}, {u"金额"_s, DataGridQuery::Aggregate::Sum}};
    s.printColumns = {{u"id"_s, u"id"_s},         {u"项目"_s, u"项目"_s},         {u"金额"_s, u"金额"_s},
                      {u"日期"_s, u"日期"_s},     {u"会员卡号"_s, u"会员卡号"_s}, {u"会员姓名"_s, u"会员姓名"_s},
                      {u"管理员"_s, u"管理员"_s}};
    s.opening = RecordWindowSetup::Opening::SinceMidnight;
    return s;
}

} // namespace

TInComeStatFm::TInComeStatFm(QWidget *parent) : RecordWindow(incomeRecords(), parent) {}
