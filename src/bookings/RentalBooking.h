#pragma once

#include "bookings/Booking.h"
#include "platform/Money.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The rental desk's commit: one rental order number, and per item the item marked as out and one
// 出租记录 row, all in one transaction.
namespace RentalBooking {

// One item of the desk's list.
struct Line
{
    QString barcode;
    QString name;
    QString pinyin;
    Money deposit;     // as the list shows it; stored only when the desk collects deposits
    Money dailyRent;
    int periodDays = 0;   // 租期 of the item's type: due back that many days after the rental; 0: never due
};

struct Rental
{
    QList<Line> lines;
    QString cardNumber;   // the walk-in customer's name for a rental without a card
    QString memberName;
    bool collectsDeposit = true;
    QString operatorName;
    QDateTime moment;
    QString attemptKey;   // the attempt this booking is a try of (Booking::Attempt); empty: one of its own
};

// The last rental order number taken (the desk shows the one after it). A failure when the counter
// of 系统信息 holds no number.
Booking::Result<qint64> lastOrderNumber(const QSqlDatabase &db);

// Takes the next order number and rents every item, or nothing: an item no longer available is a
// Conflict that names its barcode. The order number used.
Booking::Result<qint64> book(const QSqlDatabase &db, const Rental &rental);

} // namespace RentalBooking
