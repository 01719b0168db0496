#pragma once

#include <QString>

class QComboBox;
class QLabel;
class QWidget;

// What the sales windows share: the name lists of their drop-downs and the texts of their refusals.
namespace SalesStock {

// An editable drop-down (named after its column) that offers the 名称 values of a list table.
QComboBox *nameBox(const QString &column, QWidget *parent);
// What a stock-in window says when a box with a bold label is empty.
inline const QString RequiredMessage = QStringLiteral("字体加重的项目必须填写!");
// What the sales desk and the stock-in windows say when the 折扣 box holds no number of at most four
// decimals (prices are reckoned to four decimals, so a longer factor would be rounded unseen).
inline const QString FactorRefusedText = QStringLiteral("请输入正确的折扣(最多四位小数)!");
// The label of a box that must be filled: in bold.
QLabel *requiredLabel(const QString &text, QWidget *parent);
// Refills the drop-down with every 名称 of the table in its natural order; the typed text stays.
void fillNames(QComboBox *box, const QString &table);

} // namespace SalesStock
