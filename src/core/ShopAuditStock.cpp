#include "ShopAuditor.h"

using namespace Qt::StringLiterals;

namespace ShopAudit {

namespace {

// Each goods row with what the records say of it. Stock-in names goods by barcode only, sales and
// returns by 商品id too. The stock of a row follows from its records when the row came from stock-in
// (it has stock-in records), no other row shares its barcode, and the log shows no correction of its
// stock and no copy from the rental stock: a correction sets a number the log does not keep, and a copy
// starts with one item that no stock-in record holds. Rows whose stock adds up are left out.
const QString GoodsWithRecords = uR"(
select g.商品id, g.条形码, g.商品名称, coalesce(g.库存, 0), coalesce(c.n, 0), p.q, coalesce(s.q, 0),
       coalesce(t.q, 0), coalesce(l.corrected, 0), coalesce(l.copied, 0)
from 销售库 g
left join (select 条形码, count(*) as n from 销售库 group by 条形码) c on c.条形码 = g.条形码
left join (select 条形码, sum(进货数量) as q from 进货记录 group by 条形码) p on p.条形码 = g.条形码
left join (select 商品id, sum(数量) as q from 销售记录 group by 商品id) s on s.商品id = g.商品id
left join (select 商品id, sum(数量) as q from 退货记录 group by 商品id) t on t.商品id = g.商品id
left join (select 说明, sum(case when 事件 = '修改库存' then 1 else 0 end) as corrected,
                  sum(case when 事件 = '出租转销售' then 1 else 0 end) as copied
           from 管理员日志 where 事件 in ('修改库存', '出租转销售') group by 说明) l
       on l.说明 = '条形码:' || g.条形码
where not (coalesce(c.n, 0) = 1 and p.q is not null and l.说明 is null
           and coalesce(g.库存, 0) = p.q - coalesce(s.q, 0) + coalesce(t.q, 0))
order by g.商品id)"_s;

struct GoodsRecords
{
    qint64 stock = 0;
    qint64 sharingBarcode = 0;
    QVariant purchased;   // null without stock-in records
    qint64 sold = 0;
    qint64 returned = 0;
    qint64 corrections = 0;
    qint64 copies = 0;

    static GoodsRecords of(const QSqlQuery &q)
    {
        return {q.value(3).toLongLong(), q.value(4).toLongLong(), q.value(5), q.value(6).toLongLong(),
                q.value(7).toLongLong(), q.value(8).toLongLong(), q.value(9).toLongLong()};
    }

    // Why the stock cannot be worked out from the records; empty when it can.
    QString whyUnknown() const
    {
        if (corrections > 0)
            return u"库存曾被直接修改（管理员日志“修改库存”），改成多少没有记录"_s;
        if (copies > 0)
            return u"由出租库转入（管理员日志“出租转销售”），转入的一件不在进货记录里"_s;
        if (sharingBarcode > 1)
            return u"另有商品用同一条形码，进货记录分不出是哪一个的"_s;
        if (purchased.isNull())
            return u"没有这个条形码的进货记录，开始时的库存不知道"_s;
        return {};
    }

    qint64 expected() const { return purchased.toLongLong() - sold + returned; }
};

} // namespace

void auditStock(Auditor &a)
{
    int mismatches = 0, unknown = 0;
    a.forEachRow(GoodsWithRecords, {}, [&](const QSqlQuery &q) {
        const GoodsRecords goods = GoodsRecords::of(q);
        const QString why = goods.whyUnknown();
        const Kind kind = why.isEmpty() ? Kind::StockMismatch : Kind::StockNotChecked;
        int &listed = why.isEmpty() ? mismatches : unknown;
        if (++listed > MaxRowsPerCheck) {
            if (listed == MaxRowsPerCheck + 1)
                a.addMoreNote(kind, u"销售库"_s);
            return;
        }
        const QString name = u"“"_s + q.value(2).toString() + u"”"_s;
        a.add(kind, u"销售库"_s, Auditor::goodsRow(q.value(0), q.value(1)),
              why.isEmpty() ? u"%1的库存是 %2，按记录应是 %3（进货 %4，销售 %5，退货 %6）"_s.arg(
                                  name, QString::number(goods.stock), QString::number(goods.expected()),
                                  QString::number(goods.purchased.toLongLong()), QString::number(goods.sold),
                                  QString::number(goods.returned))
                            : name + u"的库存无法核对："_s + why);
    });
}

} // namespace ShopAudit
