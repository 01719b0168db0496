#pragma once

#include "core/Session.h"
#include "platform/Money.h"
#include "platform/ReceiptPrinter.h"
#include "platform/ReceiptSlip.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <utility>

class IniFile;

// The slip a desk prints for the customer after a rental, a return or a sale, and the shop's
// settings for it.
namespace Receipt {

using When = ReceiptPrinter::When;

// [receipt] of de.ini: printer (a printer's name; empty: the system's default), width (58 or 80 mm),
// print (always, ask or never; never when missing) and footer (the shop's closing text).
struct Settings
{
    QString printerName;
    int rollWidthMm = ReceiptSlip::WideRollMm;
    When when = When::Never;
    QString footer;
};
Settings settings(const IniFile &ini);
// The settings of this run's de.ini, as they stand now.
Settings current();

struct Item
{
    QString text;
    Money amount;
};

// What one booking of a desk hands the customer.
struct Content
{
    QString title;           // 出租单, 归还单, 销售单
    QString orderNumber;     // empty where the booking has none
    QDateTime moment;
    QString operatorName;
    QString cardNumber;      // "散客" for the walk-in customer
    QString memberName;
    QList<Item> items;
    QList<Item> totals;      // deposit, rent, amount, as the desk has them
    QString payment;         // empty where nothing is paid
    std::optional<Money> balanceAfter;   // the card's balance after the booking, for a member
};

// The card's balance as stored now (after the booking); nothing for the walk-in customer or a card
// that is not there.
std::optional<Money> cardBalance(const QSqlDatabase &db, const QString &cardNumber);

ReceiptSlip slip(const Content &content, const Session::ShopTexts &shop, const Settings &settings);

} // namespace Receipt
