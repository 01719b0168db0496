#include "WindowKeys.h"

#include "platform/ToolCommand.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace WindowKeys {

namespace {

const QKeySequence SaveKey(Qt::CTRL | Qt::Key_S);
const QKeySequence QuitKey(Qt::CTRL | Qt::Key_Q);
const QKeySequence CancelKey(Qt::Key_Escape);

// A box takes typed input: a text or number box that is not read-only, a date box, a drop-down.
// The line edit inside a drop-down or a date box is a part of that box, not a box of its own.
bool isBox(const QWidget *widget)
{
    if (qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    const auto *line = qobject_cast<const QLineEdit *>(widget);
    const QWidget *parent = widget->parentWidget();
    return line && !line->isReadOnly() && !qobject_cast<const QComboBox *>(parent)
           && !qobject_cast<const QAbstractSpinBox *>(parent);
}

bool isPushed(const QWidget *widget)
{
    return qobject_cast<const QPushButton *>(widget) || qobject_cast<const QToolButton *>(widget);
}

bool owns(const QWidget *widget, const QWidget *focused)
{
    return widget && focused && (widget == focused || widget->isAncestorOf(focused));
}

// A list reached by Tab has a row with the cursor but none selected; Enter acts on that row.
void selectCurrentRow(QWidget *widget)
{
    auto *view = qobject_cast<QAbstractItemView *>(widget);
    if (view && view->selectionModel() && view->currentIndex().isValid())
        view->selectionModel()->select(view->currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void nameKey(QAbstractButton *button, const QKeySequence &key)
{
    if (button && button->toolTip().isEmpty())
        button->setToolTip(commandTip(button->text().trimmed(), key));
}

class Keys : public QObject
{
public:
    Keys(QDialog *window, Rule rule)
        : QObject(window)
        , m_window(window)
        , m_rule(std::move(rule))
    {
    }

    // The window sees the keys its widgets leave; the boxes and the widgets the rule names see theirs
    // first, so that a key sent to one of them counts for it even while the focus is elsewhere.
    void watch()
    {
        m_window->installEventFilter(this);
        for (const auto &[widget, action] : std::as_const(m_rule.actions))
            widget->installEventFilter(this);
        const QList<QWidget *> named = m_rule.boxes;
        for (QWidget *box : named.isEmpty() ? m_window->findChildren<QWidget *>() : named) {
            if (isBox(box))
                box->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        QWidget *at = watched == m_window ? m_window->focusWidget() : static_cast<QWidget *>(watched);
        return handle(*static_cast<QKeyEvent *>(event), at);
    }

private:
    bool handle(const QKeyEvent &event, QWidget *at);
    bool enter(QWidget *at);
    QList<QWidget *> boxes() const;
    void press(QAbstractButton *button);

    QDialog *m_window;
    Rule m_rule;
};

bool Keys::handle(const QKeyEvent &event, QWidget *at)
{
    const QKeySequence key(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
    for (const auto &[focusKey, box] : std::as_const(m_rule.focusKeys)) {
        if (key == focusKey) {
            focusSelected(box);
            return true;
        }
    }
    if (key == SaveKey && m_rule.main) {
        press(m_rule.main);
        return true;
    }
    if (key == CancelKey || key == QuitKey) {
        if (m_rule.cancel)
            press(m_rule.cancel);
        else
            m_window->reject();
        return true;
    }
    if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && key == QKeySequence(event.key()))
        return enter(at);
    // Ctrl+Tab, which leaves a box that takes Tab itself, leaves a list as Tab does.
    if (key == QKeySequence(Qt::CTRL | Qt::Key_Tab) && qobject_cast<QAbstractItemView *>(at)) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(at, &tab);
        return true;
    }
    return false;
}

bool Keys::enter(QWidget *at)
{
    for (const auto &[widget, action] : std::as_const(m_rule.actions)) {
        if (owns(widget, at)) {
            selectCurrentRow(widget);
            action();
            return true;
        }
    }
    if (isPushed(at)) {
        press(static_cast<QAbstractButton *>(at));
        return true;
    }
    const QList<QWidget *> order = boxes();
    qsizetype box = 0;
    while (box < order.size() && !owns(order[box], at))
        ++box;
    if (box == order.size())
        return false;
    if (box + 1 == order.size()) {
        press(m_rule.main);
        return true;
    }
    QWidget *next = order[box + 1];
    next->setFocus(Qt::TabFocusReason);
    if (auto *line = qobject_cast<QLineEdit *>(next))
        line->selectAll();
    return true;
}

QList<QWidget *> Keys::boxes() const
{
    QList<QWidget *> found;
    const auto usable = [this](QWidget *w) {
        return w->isEnabled() && w->isVisibleTo(m_window) && (w->focusPolicy() & Qt::TabFocus);
    };
    if (!m_rule.boxes.isEmpty()) {
        for (QWidget *w : m_rule.boxes) {
            if (usable(w))
                found.append(w);
        }
        return found;
    }
    for (QWidget *w = m_window->nextInFocusChain(); w && w != m_window; w = w->nextInFocusChain()) {
        if (isBox(w) && usable(w))
            found.append(w);
    }
    return found;
}

void Keys::press(QAbstractButton *button)
{
    if (button && button->isEnabled() && button->isVisibleTo(m_window))
        button->click();
}

} // namespace

void apply(QDialog *window, Rule rule)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    nameKey(rule.main, SaveKey);
    nameKey(rule.cancel, CancelKey);
    (new Keys(window, std::move(rule)))->watch();
}

void focusSelected(QLineEdit *box)
{
    box->setFocus(Qt::ShortcutFocusReason);
    box->selectAll();
}

} // namespace WindowKeys
