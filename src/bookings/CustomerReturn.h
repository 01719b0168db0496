#pragma once

#include "bookings/Booking.h"
#include "platform/Money.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

// Goods a customer brings back against one line of a sale.
namespace CustomerReturn {

inline const QString CardRefund = QStringLiteral("返还卡内");
inline const QString CashRefund = QStringLiteral("现金返还");

// Onto the card for a sale paid from it, in cash otherwise.
QString refundWayOf(const QSqlRecord &sale);
// The refusal of more units than a sale line has left, after `returned` of them came back before.
QString tooManyText(qint64 returned, qint64 left);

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
