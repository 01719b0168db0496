#pragma once

#include "platform/Connection.h"
#include "platform/DataGridQuery.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// When rented items are due back, and what a desk tells about a member's rentals: overdue items and
// titles taken before.
namespace DueDates {

// The moment an item rented then is due back: the rental period (租期 of its goods type) in whole days
// later; no moment (invalid) when the type has no period.
QDateTime dueAt(const QDateTime &rentedAt, int periodDays);
// Days past the due moment, a day begun counting as one; 0 before it and without a due moment.
qint64 daysOverdue(const QDateTime &due, const QDateTime &now);
QString dueText(const QDateTime &due);

// The rentals still out past their due moment at `now`: the record's id, the member's card, name and
// contact, the title, barcode, rental and due moments, the days overdue and the deposit.
SqlStatement overdueRecords(Connection::Engine engine, const QDateTime &now);

// The red line of a desk's member group: how many items are overdue and since when.
QString overdueText(int count, const QDateTime &earliestDue);

// When the member last rented a title of that name; an invalid moment when never, nothing (and error
// says why) when the database failed.
std::optional<QDateTime> lastRented(const QSqlDatabase &db, const QString &cardNumber, const QString &title,
                                    QString *error);
// The note of a desk's line for a title the member rented before.
QString rentedBeforeText(const QDateTime &lastRented);

} // namespace DueDates
