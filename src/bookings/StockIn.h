#pragma once

#include "bookings/Booking.h"
#include "platform/Money.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

// Goods coming into the sales stock, each stock-in with its row of 进货记录.
namespace StockIn {

// One row of 进货记录.
struct Purchase
{
    QString barcode;
    QString name;
    QString goodsType;
    Money listPrice;
    Money unitPrice;
    qint64 quantity = 0;
    std::optional<double> discount;   // nothing while the list price is 0 or the box was left empty
    Money total;
    QString supplier;
    QString note;
};

// A goods row new to the sales stock; its first stock is the purchase's quantity.
struct NewGoods
{
    QString barcode;
    QString name;
    QString py;
    QString goodsType;
    QString place;
    QString publisher;
    QString author;
    QString medium;
    QString description;
};

// The new goods row and its purchase record, together or not at all.
Booking::Result<Booking::Done> addGoods(const QSqlDatabase &db, const NewGoods &goods, const Purchase &purchase,
                                        const QString &operatorName, const QDateTime &moment, const QString &attemptKey = {});

// More of the goods row with that 商品id: its stock raised as it is stored now (a sale at another
// counter meanwhile counts; no stock counts as 0) and the purchase record. Refused (Conflict) when
// the row is no longer there.
Booking::Result<Booking::Done> restock(const QSqlDatabase &db, const QVariant &goodsId, const Purchase &purchase,
                                       const QString &operatorName, const QDateTime &moment, const QString &attemptKey = {});

} // namespace StockIn
