#pragma once

#include "bookings/Booking.h"
#include "platform/Money.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The writes of the sales desk and of customer returns. Each changes what is stored relative to its
// present value, so two counters working at once both count.
namespace SaleBooking {

inline const QString CashPayment = QStringLiteral("现金支付");
inline const QString CardPayment = QStringLiteral("卡内扣除");

// The ways a sale may be paid: 现金支付 and 卡内扣除 always, then those the shop added to 支付方式
// (微信支付, 支付宝, ...) in the order of their names. When the list cannot be read, the two and the
// reason in error.
QStringList paymentWays(const QSqlDatabase &db, QString *error = nullptr);
// A sale paid a way that is not in the list.
QString unknownPaymentText(const QString &payment);

// One line of a sale as the desk shows it.
struct Line
{
    QString barcode;
    QString name;
    Money listPrice;     // 定价
    Money unitPrice;     // 销售单价
    qint64 quantity = 1;
    Money factor;        // 折扣, four decimals like money
    Money total;         // 合计, the value the others follow
    qint64 goodsId = 0;
};

struct Sale
{
    QList<Line> lines;
    QString cardNumber;
    QString name;
    QString payment;     // one of paymentWays()
    QString operatorName;
    QDateTime moment;
    QString attemptKey;   // the attempt this booking is a try of (Booking::Attempt); empty: one of its own
};

// The sum of the lines' totals; nothing when it leaves the range money can hold.
std::optional<Money> totalOf(const QList<Line> &lines);

inline const QString OutOfRangeText = QStringLiteral("金额超出范围!");
// A sale paid from a card whose number names no member card.
inline const QString NoCardText = QStringLiteral("没有这张会员卡, 不能卡内扣除!");

// Writes a sale whole or not at all: the order number, per line the stock and the 销售记录 row, the
// income of a sale paid any way but the card (naming the way), and the member's money and points. A
// way of payment that is not in the list is refused. Gives back the order number used. A sale
// whose sum leaves the range of money is refused before anything is written, one paid from a card
// that is not there before it is committed.
Booking::Result<qint64> book(const QSqlDatabase &db, const Sale &sale);

// 会员积分 holds whole points: an amount counts with its fraction dropped (16.915 gives 16).
qint64 pointsFor(Money amount);

} // namespace SaleBooking
