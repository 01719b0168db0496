#include "SaleWrites.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace SaleWrites {

bool changeStock(const QSqlDatabase &db, const QString &barcode, qint64 goodsId, qint64 delta,
                 QString *error)
{
    QSqlQuery q(db);
    q.prepare(u"update 销售库 set 库存 = coalesce(库存, 0) + ? where 条形码 = ? "
              "and (商品id = ? or (select count(*) from 销售库 where 条形码 = ?) = 1)"_s);
    q.addBindValue(delta);
    q.addBindValue(barcode);
    q.addBindValue(goodsId);
    q.addBindValue(barcode);
    return run(q, error);
}

qint64 pointsFor(Money amount)
{
    return amount.stored() / Money::Scale;
}

bool run(QSqlQuery &query, QString *error)
{
    if (query.exec())
        return true;
    *error = query.lastError().text();
    return false;
}

} // namespace SaleWrites
