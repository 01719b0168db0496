/*
 * Helper functions over a QTreeWidget of items and the line edits around it: boxes, column widths,
 * searches and changes to the selected row. removeSelected() and changeSelectedAmount() both find
 * their row through selectedRow() and return true only once the list was changed, so a caller can
 * tell from the result whether anything that depends on the list needs work.
 */
#include "DeskList.h"

#include "core/Session.h"
#include "platform/Messages.h"
#include "platform/SqlLike.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace DeskList {

namespace {

class DoubleClickFilter : public QObject
{
public:
    DoubleClickFilter(QObject *parent, std::function<void()> action)
        : QObject(parent), m_action(std::move(action))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(watched, event);
        m_action();
        // The event ends here, so the widget's own reaction to a double-click, such as selecting a
        // word in a line edit, does not follow.
        return true;
    }

private:
    std::function<void()> m_action;
};

// An item can stay current after its selection is cleared, so both are checked; the callers do
// nothing when there is no such row.
QTreeWidgetItem *selectedRow(const QTreeWidget *list)
{
    QTreeWidgetItem *row = list->currentItem();
    return row && row->isSelected() ? row : nullptr;
}

} // namespace

Money amountOf(const QString &text) { return Money::parse(text).value_or(Money()); }

QLineEdit *readOnlyBox(QWidget *parent, const QString &name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

void onDoubleClick(QWidget *widget, std::function<void()> action)
{
    // The widget is the filter's parent and deletes it, so the action must stay callable as long
    // as the widget lives.
    widget->installEventFilter(new DoubleClickFilter(widget, std::move(action)));
}

void letTabReach(QLineEdit *box)
{
    // Replaces the NoFocus set by readOnlyBox(), so it has to be called after it; a mouse click
    // still gives no focus.
    box->setFocusPolicy(Qt::TabFocus);
}

void fitColumns(QTreeWidget *list, const QStringList &usual, int stretching)
{
    QHeaderView *header = list->header();
    header->setStretchLastSection(false);
    const QFontMetrics metrics = list->fontMetrics();
    const int room = 3 * metrics.averageCharWidth();
    for (int column = 0; column < usual.size(); ++column) {
        // The wider of sample and heading counts: with 80 and 60 pixels and an average character
        // of 7, the column gets 80 + 21 = 101.
        const int text = qMax(metrics.horizontalAdvance(usual[column]),
                              metrics.horizontalAdvance(list->headerItem()->text(column)));
        list->setColumnWidth(column, text + room);
    }
    // Stretching overrides the width that the loop gave this column.
    header->setSectionResizeMode(stretching, QHeaderView::Stretch);
}

bool contains(const QTreeWidget *list, int column, const QString &text)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(column) == text)
            return true;
    }
    return false;
}

bool containsFolded(const QTreeWidget *list, int column, const QString &text)
{
    const QString folded = SqlLike::foldCase(text);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (SqlLike::foldCase(list->topLevelItem(i)->text(column)) == folded)
            return true;
    }
    return false;
}

bool removeSelected(QWidget *parent, QTreeWidget *list, int barcodeColumn, int nameColumn)
{
    QTreeWidgetItem *row = selectedRow(list);
    if (!row)
        return false;
    const QString question = u"您是否要删除\" "_s + row->text(barcodeColumn) + u"\",\""_s + row->text(nameColumn)
                             + u"\""_s;
    if (!Messages::ask(parent, question))
        return false;
    // Deleting a QTreeWidgetItem also takes it out of its list.
    delete row;
    return true;
}

bool changeSelectedAmount(QWidget *parent, QTreeWidget *list, int column, const QString &permission,
                          const std::function<std::optional<QString>(QWidget *, const QString &)> &ask)
{
    QTreeWidgetItem *row = selectedRow(list);
    if (!row)
        return false;
    // The permission is checked after the row, so without a selection no message appears.
    if (!Session::can(permission)) {
        Messages::inform(parent, u"没有修改权限!"_s);
        return false;
    }
    const std::optional<QString> amount = ask(parent, row->text(column));
    if (amount)
        row->setText(column, *amount);
    // A returned amount counts as a change even when it equals the old one.
    return amount.has_value();
}

} // namespace DeskList
