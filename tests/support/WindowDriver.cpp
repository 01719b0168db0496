/*
 * Finds widgets by caption or object name and works them with key events, triggered actions and
 * direct calls. chooseFile() and byKeys() return handlers that take a dialog, work it and return
 * its result code. The handlers hold copies of their arguments, so they can run after the caller's
 * variables are gone.
 */
#include "WindowDriver.h"

#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

void press(QWidget *window, const QString &caption)
{
    for (QAction *a : window->findChildren<QAction *>()) {
        if (a->text() == caption) {
            a->trigger();
            return;
        }
    }
    // QFAIL only leaves this function: the test is marked as failed, but its caller runs on.
    QFAIL(qPrintable(u"no button "_s + caption));
}

QPushButton *button(QWidget *window, const QString &caption)
{
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

QLineEdit *box(QWidget *window, const QString &column)
{
    return window->findChild<QLineEdit *>(column);
}

void keys(QWidget *widget, const QString &text)
{
    // A line edit inserts the text of the event, so the key code can stay unknown.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void type(QWidget *window, const QString &column, const QString &text)
{
    QLineEdit *b = box(window, column);
    // Clearing by key makes the box see an edit by the user, which setText() would not.
    b->selectAll();
    QTest::keyClick(b, Qt::Key_Backspace);
    keys(b, text);
}

void enter(QWidget *window, const QString &boxName, const QString &text)
{
    QLineEdit *b = box(window, boxName);
    b->setText(text);
    QTest::keyClick(b, Qt::Key_Return);
}

QStringList column(QTreeWidget *list, int column)
{
    QStringList values;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        values.append(list->topLevelItem(i)->text(column));
    return values;
}

std::function<int(QDialog *)> chooseFile(const QString &file)
{
    return [file](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files)
            return int(QDialog::Rejected);
        // The file must be selected before accept(), which takes the current selection.
        files->selectFile(file);
        dialog->accept();   // QFileDialog::accept(), through the base class
        return int(QDialog::Accepted);
    };
}

bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

void keysAtFocus(QWidget *window, const QString &text, const QList<Qt::Key> &keyList)
{
    if (!text.isEmpty())
        keys(window->focusWidget(), text);
    for (Qt::Key key : keyList)
        QTest::keyClick(window->focusWidget(), key);
}

std::function<int(QDialog *)> byKeys(const QString &text, const QList<Qt::Key> &keyList,
                                     std::function<bool(QDialog *)> ready)
{
    return [=](QDialog *dialog) {
        dialog->show();
        dialog->activateWindow();
        // Keys sent before the dialog is active and has a focus widget would have no target. When
        // the wait times out, the answer is Rejected and no key is sent.
        const bool shown = QTest::qWaitFor([&] {
            return QApplication::activeWindow() == dialog && dialog->focusWidget() && (!ready || ready(dialog));
        });
        if (!shown)
            return int(QDialog::Rejected);
        keysAtFocus(dialog, text, keyList);
        // Taken before the wait below, which uses only the owner, because the dialog may not be
        // touched after it.
        const int result = dialog->result();
        // As the window manager does when a dialog closes: its owner is active again. (Waiting for it
        // may delete the dialog, which deletes itself on closing.)
        if (QWidget *owner = dialog->parentWidget(); owner && !dialog->isVisible()) {
            owner->window()->activateWindow();
            (void)QTest::qWaitFor([owner] { return QApplication::activeWindow() == owner->window(); });
        }
        return result;
    };
}
