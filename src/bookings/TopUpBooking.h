#pragma once

#include "bookings/Booking.h"
#include "platform/Money.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// 会员充值: money put on a member card (or taken off it) and booked as the income "充值", in one
// transaction.
namespace TopUpBooking {

struct TopUp
{
    QString cardNumber;
    QString memberName;
    Money amount;      // negative for a deduction
    QString amountText; // the amount as the operator typed it, "-" in front for a deduction
    QString note;      // follows the amount in the income row's 说明
    QString operatorName;
    QDateTime moment;
    QString attemptKey;   // the attempt this booking is a try of (Booking::Attempt); empty: one of its own
};

// The balance changes by the amount on what is stored now, so a booking made at another counter since
// the card was looked up is kept. The balance stored afterwards (nothing when it could not be read
// back); a card gone meanwhile is a Conflict.
Booking::Result<std::optional<Money>> book(const QSqlDatabase &db, const TopUp &topUp);

} // namespace TopUpBooking
