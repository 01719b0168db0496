#pragma once

#include <QStringList>

class QLabel;

// What the member windows share: the lists their drop-downs offer and the look of required labels.
namespace MemberLists {

// 名称 of every member type but the walk-in customer's, in table order.
QStringList memberTypes();
// The number of member types, the walk-in customer's included.
int memberTypeCount();
// 名称 of every row of 单位部门.
QStringList departments();
// A label in bold: its box must be filled.
QLabel *requiredLabel(const QString &text);

inline const QString RequiredMessage = QStringLiteral("字体加重的项目必须填写!");

} // namespace MemberLists
