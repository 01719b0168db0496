#pragma once

#include "bookings/Booking.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// Copies of goods between the sales stock and the rental stock, each with its log entry.
namespace StockTransfer {

struct Goods
{
    QString barcode;
    QString name;
    QVariant py;
    QVariant type;     // 商品类型
    QVariant listPrice; // 定价, as stored

    // From a row of either stock list.
    static Goods of(const QSqlRecord &row);
};

// A new rental item, free to rent and never lent, with the 销售转出租 log entry. A barcode the
// rental stock holds already is refused (Conflict) and nothing is written.
Booking::Result<Booking::Done> toRentalStock(const QSqlDatabase &db, const Goods &goods,
                                             const QString &operatorName, const QDateTime &moment);
// A new sales goods row with one in stock, with the 出租转销售 log entry.
Booking::Result<Booking::Done> toSalesStock(const QSqlDatabase &db, const Goods &goods,
                                            const QString &operatorName, const QDateTime &moment);

} // namespace StockTransfer
