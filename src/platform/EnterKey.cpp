#include "EnterKey.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>

namespace EnterKey {

namespace {

// A list reached by Tab has a row with the cursor but none selected; Enter acts on that row.
void selectCurrentRow(QWidget *widget)
{
    auto *view = qobject_cast<QAbstractItemView *>(widget);
    if (view && view->selectionModel() && view->currentIndex().isValid())
        view->selectionModel()->select(view->currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

bool handle(QWidget *window, const QKeyEvent *event, const QList<Action> &actions)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    QWidget *focused = window->focusWidget();
    for (const auto &[widget, action] : actions) {
        if (widget == focused) {
            selectCurrentRow(widget);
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
