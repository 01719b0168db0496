#pragma once

#include "bookings/Booking.h"
#include "platform/CheckedSave.h"
#include "platform/Money.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// The writes of the member cards that touch more than one row.
namespace MemberBooking {

// What the operator is told when a card number is in use already.
QString cardInUseText(const QString &card);
// A member's text as stored: an empty box is NULL, as in data from elsewhere, so that an empty column
// always holds no value.
QVariant storedText(const QString &text);

// A new card as the registration window collects it, its texts already trimmed.
struct NewMember
{
    QString card;
    QString name;
    QString type;
    QString sex;
    QString idNumber;
    QString contact;
    QString department;
    QString address;
    QString remark;
    QDate expiry;
    Money openingFee;        // the type's 开户费
    QString initialPassword; // clear text; stored only as its hash
};

// The member row and its 开户费 income row, both or neither. A card number already there is
// refused (Conflict, the text names it) and nothing is written.
Booking::Result<Booking::Done> registerMember(const QSqlDatabase &db, const NewMember &member,
                                              const QString &operatorName, const QDateTime &moment, const QString &attemptKey = {});

// A member saved with a corrected balance and points: the row as the window read it (money columns
// among them) and what it stores now (the card number first).
struct Correction
{
    CheckedSave::Values read;
    CheckedSave::Values changed;
};

// The 管理员日志 entry of a corrected balance: its event, and its note that names the card.
inline const QString MoneyCorrectedEvent = QStringLiteral("修改会员卡内金额和积分");
QString moneyCorrectedNote(const QString &card);

// The saved row and its 修改会员卡内金额和积分 log entry, both or neither. A row changed at another
// counter since it was read, or a card number in use, is refused (Conflict) and nothing is written.
Booking::Result<Booking::Done> correctMoney(const QSqlDatabase &db, const Correction &correction,
                                            const QString &operatorName, const QDateTime &moment, const QString &attemptKey = {});

} // namespace MemberBooking
