#pragma once

#include "bookings/Booking.h"
#include "core/ImportRows.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// Bringing a shop's existing members or goods in from a table file: what the shop holds already, and
// the write of every accepted row.
namespace ImportBooking {

// The keys the kind's table holds and the type names its rows may name.
Booking::Result<Import::Known> known(const QSqlDatabase &db, Import::Kind kind);

struct Counts
{
    int written = 0;
    int refused = 0;
};

// What the import writes besides the rows' own values.
struct Stamp
{
    QString operatorName;
    QDateTime moment;
    QString memberPasswordHash;   // members: the stored form of the initial member password
    QString fileName;             // named in the log entry
};

// Every accepted row (the refused ones are counted) and a 数据导入 log entry with the counts, all of
// it or nothing. Rental goods are free to rent and never lent; titles get their search code. A key
// that another counter stored since the check refuses the whole import (Conflict, the text names it).
Booking::Result<Counts> write(const QSqlDatabase &db, Import::Kind kind, const QList<Import::CheckedRow> &rows,
                              const Stamp &stamp);

} // namespace ImportBooking
