#pragma once

#include "platform/Money.h"

#include <QString>
#include <functional>
#include <optional>

class QLineEdit;
class QTreeWidget;
class QWidget;

// What the rental and return desks do alike with their customer boxes and their list of items.
namespace DeskList {

// The customer without a card.
inline const QString WalkIn = QStringLiteral("散客");

// An amount of the list (always written there in the shortest form); 0 for anything else.
Money amountOf(const QString &text);

// A box the desk fills and the operator only reads; Tab passes it by.
QLineEdit *readOnlyBox(QWidget *parent, const QString &name);
// Runs the action when the widget is double-clicked.
void onDoubleClick(QWidget *widget, std::function<void()> action);
// A read-only box that opens something on double-click is reached by Tab too, where Enter opens it.
void letTabReach(QLineEdit *box);
// Each column as wide as what it usually holds (`usual`, one text per column), with room between the
// columns; the stretching column takes the rest of the width. The operator can still widen any column.
void fitColumns(QTreeWidget *list, const QStringList &usual, int stretching);
bool contains(const QTreeWidget *list, int column, const QString &text);
// The same without regard to ASCII letter case, for a list whose lines a scan finds so.
bool containsFolded(const QTreeWidget *list, int column, const QString &text);
// "取消": removes the selected row after the question naming its barcode and title; true when removed.
bool removeSelected(QWidget *parent, QTreeWidget *list, int barcodeColumn, int nameColumn);
// Lets an operator with the permission change the amount in that column of the selected row through
// the dialog `ask` (which gets the amount shown and gives the new one, or nothing); true when changed.
bool changeSelectedAmount(QWidget *parent, QTreeWidget *list, int column, const QString &permission,
                          const std::function<std::optional<QString>(QWidget *, const QString &)> &ask);

} // namespace DeskList
