#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// Works a window as the operator does: its tool-bar buttons and its boxes (found by the column
// they are bound to, which is each box's object name).
void press(QWidget *window, const QString &caption);
QLineEdit *box(QWidget *window, const QString &column);
// One key per character, Chinese ones included (QTest::keyClicks only sends Latin-1).
void keys(QWidget *widget, const QString &text);
// Types into the box of that column, key by key, after clearing it.
void type(QWidget *window, const QString &column, const QString &text);
