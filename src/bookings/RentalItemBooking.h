#pragma once

#include "bookings/Booking.h"
#include "platform/Money.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The entry of new goods into the rental stock: one item, or every volume of a set.
namespace RentalItemBooking {

// What the entry window collects, its texts already trimmed (the introduction as typed).
struct Goods
{
    QStringList barcodes; // one per item; a set's volumes share everything else
    QString title;
    QString type;
    QString searchCode;   // py
    Money listPrice;      // 定价
    QString author;
    QString place;
    QString publisher;
    QString supplier;
    QString introduction;
    QByteArray picture;   // empty: no picture
};

// Every barcode's item, free to rent and never lent, registered on the day of the moment by the
// operator; all of them or none. A barcode the stock holds already is refused (Conflict, the text
// names it) and nothing is written.
Booking::Result<Booking::Done> enter(const QSqlDatabase &db, const Goods &goods, const QString &operatorName,
                                     const QDateTime &moment, const QString &attemptKey = {});

} // namespace RentalItemBooking
