#pragma once

#include "bookings/Booking.h"
#include "platform/Money.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <optional>

// Goods a customer brings back against one line of a sale.
namespace CustomerReturn {

inline const QString CardRefund = QStringLiteral("返还卡内");
inline const QString CashRefund = QStringLiteral("现金返还");

// Onto the card for a sale paid from it, in cash otherwise.
QString refundWayOf(const QSqlRecord &sale);
// The refusal of more units than a sale line has left, after `returned` of them came back before.
QString tooManyText(qint64 returned, qint64 left);

// The points a refund of `amount` takes back after `refundedBefore` came back on the same sale (its
// order number and card): those of all its refunds so far, counted over their sum as the sale counted
// its points over its total, less those counted before. So a sale returned a unit at a time gives back
// all its points and no more. Nothing when the sum leaves the range of money.
std::optional<qint64> pointsBack(Money refundedBefore, Money amount);

struct Request
{
    QSqlRecord sale;   // the 销售记录 row
    qint64 quantity = 0;
    Money amount;
    QString operatorName;
    QDateTime moment;
    QString attemptKey;   // the attempt this booking is a try of (Booking::Attempt); empty: one of its own
};

// Writes the return whole or not at all: the 退货记录 row, the goods back in stock, and the card's
// money (for a card sale) and points. Refused when the line has fewer units left to return, over
// all its returns, than asked for.
Booking::Result<Booking::Done> write(const QSqlDatabase &db, const Request &request);

} // namespace CustomerReturn
