#pragma once

#include <QList>
#include <functional>
#include <utility>

class QKeyEvent;
class QWidget;

// Enter at a counter window whose buttons are none of them the default (so that the Enter a barcode
// scanner sends after each code never commits): Enter where the focus is does what the mouse would.
namespace EnterKey {

using Action = std::pair<QWidget *, std::function<void()>>;

// For Enter (either key): runs the action of the focused widget among `actions` (on a list, with the
// row under the cursor selected first), or presses the focused button. False for any other key, or
// when the focus is elsewhere.
bool handle(QWidget *window, const QKeyEvent *event, const QList<Action> &actions);

} // namespace EnterKey
