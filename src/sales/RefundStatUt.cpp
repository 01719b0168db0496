/*
 * Describes the list of customer returns as data for the general record window, which does the
 * searching, showing and printing. It starts from the common shop settings and then replaces the
 * fields that are particular to this table, so the setup call stays first.
 */
#include "RefundStatUt.h"

#include "core/ShopRecords.h"

using namespace Qt::StringLiterals;

namespace {

RecordWindowSetup refundRecords()
{
    RecordWindowSetup s = ShopRecords::setup();
    s.caption = u"退货记录"_s;
    s.table = u"退货记录"_s;
    s.keyField = u"id"_s;
    // Each pair is the label, then the field searched: the box 会员姓名 looks in the field 姓名.
    s.boxes = {{u"条形码"_s, u"条形码"_s}, {u"商品名称"_s, u"商品名称"_s}, {u"会员卡号"_s, u"会员卡号"_s},
               {u"会员姓名"_s, u"姓名"_s}, {u"销售单号"_s, u"销售单号"_s}};
    s.dateRanges = {{u"日期"_s, u"日期"_s, u"日期条件不符合正常逻辑!"_s}};
    s.columns = ShopRecords::columnsOf(
        {u"ID"_s, u"商品id"_s, u"条形码"_s, u"商品名称"_s, u"退还金额"_s, u"数量"_s, u"日期"_s,
         u"会员卡号"_s, u"姓名"_s, u"退还方式"_s, u"管理员"_s, u"销售单号"_s});
    s.footer = {{u"id"_s, DataGridQuery::Aggregate::Count},
                {u"退还金额"_s, DataGridQuery::Aggregate::Sum}};
    s.printColumns = {{u"条形码"_s, u"条形码"_s}, {u"商品名称"_s, u"商品名称"_s}, {u"姓名"_s, u"姓名"_s},
                      {u"退还金额"_s, u"退还金额"_s}, {u"数量"_s, u"数量"_s}, {u"退还方式"_s, u"退还方式"_s},
                      {u"日期"_s, u"日期"_s}, {u"管理员"_s, u"管理员"_s}};
    s.firstDate = QDate(2000, 1, 1);
    return s;
}

} // namespace

TRefundStatFm::TRefundStatFm(QWidget *parent) : RecordWindow(refundRecords(), parent) {}
