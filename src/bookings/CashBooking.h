#pragma once

#include "bookings/Booking.h"
#include "platform/Money.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <utility>

// A row of the cash book: a charge (收入记录) or an expenditure (支出记录).
namespace CashBooking {

struct Entry
{
    QString table;       // from the window's setup, never typed
    QString item;        // 项目
    Money amount;
    QString nameColumn;  // the column of the customer's or payee's name, from the setup
    QString name;
    QString note;        // 说明
    QList<std::pair<QString, QVariant>> fixedValues;   // further columns the window always sets
};

Booking::Result<Booking::Done> enter(const QSqlDatabase &db, const Entry &entry, const QString &operatorName,
                                     const QDateTime &moment, const QString &attemptKey = {});

} // namespace CashBooking
