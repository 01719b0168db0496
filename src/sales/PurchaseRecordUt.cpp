/*
 * Describes the purchase list as data for the general record window: which table it reads, what
 * can be searched, shown, totalled and printed. The common settings come from ShopRecords::setup,
 * and the fields set here replace its values, so that call has to come first.
 */
#include "PurchaseRecordUt.h"

#include "core/ShopRecords.h"

using namespace Qt::StringLiterals;

namespace {

RecordWindowSetup purchaseRecords()
{
    RecordWindowSetup s = ShopRecords::setup();
    s.caption = u"进货记录"_s;
    s.table = u"进货记录"_s;
    s.keyField = u"id"_s;
    s.boxes = {{u"条形码"_s, u"条形码"_s}, {u"商品名称"_s, u"商品名称"_s}, {u"商品类型"_s, u"商品类型"_s},
               {u"供应商"_s, u"供应商"_s}, {u"管理员"_s, u"管理员"_s}};
    s.dateRanges = {{u"进货日期"_s, u"进货日期"_s, u"日期条件不符合正常逻辑!"_s}};
    s.columns = ShopRecords::columnsOf(
        {u"id"_s, u"条形码"_s, u"商品名称"_s, u"商品类型"_s, u"定价"_s, u"进货单价"_s, u"进货数量"_s,
         u"折扣"_s, u"总金额"_s, u"进货日期"_s, u"供应商"_s, u"管理员"_s, u"说明"_s});
    s.footer = {{u"id"_s, DataGridQuery::Aggregate::Count},
                {u"进货数量"_s, DataGridQuery::Aggregate::Sum},
                {u"总金额"_s, DataGridQuery::Aggregate::Sum}};
    // Each pair is the printed heading, then the field. They differ once: 进货数量 is printed under
    // the shorter heading 数量.
    s.printColumns = {{u"条形码"_s, u"条形码"_s}, {u"商品名称"_s, u"商品名称"_s}, {u"定价"_s, u"定价"_s},
                      {u"数量"_s, u"进货数量"_s}, {u"进货单价"_s, u"进货单价"_s}, {u"折扣"_s, u"折扣"_s},
                      {u"总金额"_s, u"总金额"_s}, {u"进货日期"_s, u"进货日期"_s},
                      {u"供应商"_s, u"供应商"_s}};
    s.firstDate = QDate(2000, 1, 1);
    return s;
}

} // namespace

TPurchaseRecordFm::TPurchaseRecordFm(QWidget *parent) : RecordWindow(purchaseRecords(), parent) {}
