#pragma once

#include "bookings/Booking.h"

#include <QSqlDatabase>
#include <QString>

// The order counters of 系统信息 (出租单号, 销售单号): each holds the last number used, as a plain
// decimal integer of 64 bits on both engines.
namespace OrderCounter {

inline const QString Rental = QStringLiteral("出租单号");
inline const QString Sale = QStringLiteral("销售单号");

inline const QString NoRowText = QStringLiteral("系统信息 中没有单号记录!");
// A counter that holds no number, with the text it holds.
QString noNumberText(const QString &stored);

// The last number used (a desk shows the one after it). A failure that says what is wrong when
// 系统信息 has no row or the counter holds no number.
Booking::Result<qint64> last(const QSqlDatabase &db, const QString &counter);

// Inside the caller's transaction: raises the counter where it is stored and reads it back, so two
// counters never take the same number. Refused as last() refuses, before anything is written.
Booking::Result<qint64> take(const QSqlDatabase &db, const QString &counter);

} // namespace OrderCounter
