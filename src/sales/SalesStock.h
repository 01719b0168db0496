#pragma once

#include "platform/Money.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QWidget;

// What the sales-stock windows share: the name lists of their drop-downs, the search code of a goods
// name, and the purchase record that every stock-in leaves.
namespace SalesStock {

// An editable drop-down (named after its column) that offers the 名称 values of a list table.
QComboBox *nameBox(const QString &column, QWidget *parent);
// What a stock-in window says when a box with a bold label is empty.
inline const QString RequiredMessage = QStringLiteral("字体加重的项目必须填写!");
// The label of a box that must be filled: in bold.
QLabel *requiredLabel(const QString &text, QWidget *parent);
// Refills the drop-down with every 名称 of the table in its natural order; the typed text stays.
void fillNames(QComboBox *box, const QString &table);

// The search code of a goods name: its GBK bytes taken in pairs from the start, each pair given its
// pinyin initial (or a space); an odd last byte is dropped.
QString pinyinCode(const QString &name);

// One row of 进货记录.
struct Purchase
{
    QString barcode;
    QString name;
    QString goodsType;
    Money listPrice;
    Money unitPrice;
    qint64 quantity = 0;
    std::optional<double> discount;   // nothing while the list price is 0 or the box was left empty
    Money total;
    QString supplier;
    QString note;
};

// Inserts the purchase with the current moment and the operator; false with the reason on failure.
bool insertPurchase(const QSqlDatabase &db, const Purchase &purchase, QString *error);

} // namespace SalesStock
