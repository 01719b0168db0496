#pragma once

#include "platform/Money.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// The writes the sales desk and the customer returns share. Each changes what is stored relative to
// its present value, so two counters working at once both count.
namespace SaleWrites {

// Adds delta (negative for a sale) to 库存 of the goods a sale line names: the only 销售库 row with
// that barcode, or among several the one with the line's 商品id. Without such a row nothing changes.
bool changeStock(const QSqlDatabase &db, const QString &barcode, qint64 goodsId, qint64 delta,
                 QString *error);

// 会员积分 holds whole points: an amount counts with its fraction dropped (16.915 gives 16).
qint64 pointsFor(Money amount);

// Runs a prepared statement; on failure puts the database's message into error.
bool run(QSqlQuery &query, QString *error);

} // namespace SaleWrites
