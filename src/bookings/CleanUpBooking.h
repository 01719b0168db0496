#pragma once

#include "bookings/Booking.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// 清理数据: emptying whole tables of the shop's data, or the returned rentals.
namespace CleanUpBooking {

struct Deletion
{
    QString caption;   // the tick box's text, which names the deletion
    QString statement;
    QString message;   // told once it is done
};

// Every deletion on offer, in the order they run.
const QList<Deletion> &deletions();

// The deletions whose captions are given, in the order of deletions(), in one transaction: all of
// them or none. The messages of the deletions done, in that order.
Booking::Result<QStringList> deleteChosen(const QSqlDatabase &db, const QStringList &captions);

} // namespace CleanUpBooking
