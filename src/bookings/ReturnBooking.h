#pragma once

#include "bookings/Booking.h"
#include "platform/Money.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The return desk's commit: per open rental record the record closed, the item available again and
// the rent collected, all in one transaction.
namespace ReturnBooking {

inline const QString CashPayment = QStringLiteral("现金支付");
inline const QString CardPayment = QStringLiteral("卡内扣除");

// One open 出租记录 row of the desk's list, with the days and the rent charged.
struct Line
{
    qint64 recordId = 0;
    QString barcode;
    QString cardNumber;
    QString memberName;
    qint64 days = 0;
    Money rent;
};

struct Return
{
    QList<Line> lines;
    QString payment;   // stored as it stands: cash is booked as income, the card's rent comes off it
    QString note;      // 归还说明
    QString operatorName;
    QDateTime moment;
    QString attemptKey;   // the attempt this booking is a try of (Booking::Attempt); empty: one of its own
};

// Closes every record, or none: a record closed meanwhile at another counter is a Conflict that names
// its barcode.
Booking::Result<Booking::Done> book(const QSqlDatabase &db, const Return &giveBack);

} // namespace ReturnBooking
