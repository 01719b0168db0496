#include "EnterKey.h"

#include <QKeyEvent>
#include <QPushButton>

namespace EnterKey {

bool handle(QWidget *window, const QKeyEvent *event, const QList<Action> &actions)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    QWidget *focused = window->focusWidget();
    for (const auto &[widget, action] : actions) {
        if (widget == focused) {
            action();
            return true;
        }
    }
    auto *button = qobject_cast<QPushButton *>(focused);
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

} // namespace EnterKey
