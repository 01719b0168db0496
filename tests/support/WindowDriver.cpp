#include "WindowDriver.h"

#include <QAction>
#include <QLineEdit>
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
    QFAIL(qPrintable(u"no button "_s + caption));
}

QLineEdit *box(QWidget *window, const QString &column)
{
    return window->findChild<QLineEdit *>(column);
}

void keys(QWidget *widget, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void type(QWidget *window, const QString &column, const QString &text)
{
    QLineEdit *b = box(window, column);
    b->selectAll();
    QTest::keyClick(b, Qt::Key_Backspace);
    keys(b, text);
}
