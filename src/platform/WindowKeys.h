#pragma once

#include <QKeySequence>
#include <QList>
#include <functional>
#include <utility>

class QAbstractButton;
class QDialog;
class QLineEdit;
class QWidget;

// The keyboard of every window, one rule for all of them:
// - Enter on a focused button presses it. No button is a default button, so Enter never presses a
//   button the operator did not choose (a barcode scanner sends Enter after each code).
// - Enter in a box with a task of its own (a card or barcode box, a list) does that task.
// - Enter in the last box does the window's main action; in another box it goes on to the next box.
// - Ctrl+S does the main action too, as 保存 does in the list editors.
// - Esc, and Ctrl+Q as in the list editors, cancel: they press the cancel button, or close the
//   window when it has none.
// - Tab leaves a list for the next box (lists do not walk their cells with it), and so does Ctrl+Tab.
// A key that a command of the window already has (a tool-bar command's shortcut) stays that command's.
namespace WindowKeys {

using Action = std::pair<QWidget *, std::function<void()>>;

struct Rule
{
    // Enter in the last box and Ctrl+S press it.
    QAbstractButton *main = nullptr;
    // Esc and Ctrl+Q press it; without it they close the window.
    QAbstractButton *cancel = nullptr;
    // Enter in these (or in a part of them) runs the action; on a list, for the row under the cursor.
    QList<Action> actions;
    // The boxes Enter goes through, in this order; when empty, the window's boxes (text, number and
    // date boxes, drop-downs) in Tab order. Boxes that are disabled or hidden are passed by.
    QList<QWidget *> boxes;
    // Keys that put the focus into a box, its text selected (the [F2] and [F3] of the desks).
    QList<std::pair<QKeySequence, QLineEdit *>> focusKeys;
};

// Makes the window follow the rule: takes the default off each of its push buttons, names the keys
// in the tooltips of the main and the cancel button, and watches the keys that reach the window.
void apply(QDialog *window, Rule rule);

// The focus into the box with its text selected, so that the next scan or keystroke replaces it.
void focusSelected(QLineEdit *box);

} // namespace WindowKeys
