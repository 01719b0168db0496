#pragma once

#include "bookings/Booking.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// Taking back a return booked by mistake: the record open again, the item out again and the rent
// given back the way it was collected (cash by a negative 租金 income row, a card deduction back on
// the card), logged, all in one transaction. Refused, with the reason, when later bookings stand on
// the return: the item rented again, the card or the income row no longer as the return left them.
namespace UndoReturnBooking {

inline const QString LogEvent = QStringLiteral("撤销归还");

struct Undo
{
    qint64 recordId = 0;
    // Returns booked today or up to this many days before may be taken back.
    int allowedDays = 0;
    QString operatorName;
    QDateTime moment;
    QString attemptKey;   // the attempt this booking is a try of (Booking::Attempt); empty: one of its own
};

Booking::Result<Booking::Done> book(const QSqlDatabase &db, const Undo &undo);

// Why a record whose 已还 and 归还日期 are these may not be taken back at the undo's moment, by those
// two alone; empty when it may as far as they tell. The window asks its question only then; the
// booking checks the same and the rest against the stored rows.
QString refusalByDate(const QString &returned, const QDateTime &returnedAt, const Undo &undo);

} // namespace UndoReturnBooking
