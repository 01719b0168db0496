#pragma once

#include <QList>
#include <QtCore/qnamespace.h>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

// Works a window as the operator does: its tool-bar buttons and its boxes (found by the column
// they are bound to, which is each box's object name).
void press(QWidget *window, const QString &caption);
QLineEdit *box(QWidget *window, const QString &column);
// The window's push button with that caption; null when it has none.
QPushButton *button(QWidget *window, const QString &caption);
// One key per character, Chinese ones included (QTest::keyClicks only sends Latin-1).
void keys(QWidget *widget, const QString &text);
// Types into the box of that column, key by key, after clearing it.
void type(QWidget *window, const QString &column, const QString &text);
// Puts the text into the box of that name and presses Enter there, as a barcode scanner does.
void enter(QWidget *window, const QString &boxName, const QString &text);
// The texts of one column of a list, top to bottom.
QStringList column(QTreeWidget *list, int column);

// For ModalLog::onNext: answers a file dialog with the file.
std::function<int(QDialog *)> chooseFile(const QString &file);

// Shows the window and makes it the active one, as the window manager does; false if it did not
// become active.
bool showActive(QWidget *window);

// Keyboard alone, as at a counter with a scanner: types the text into the window's focus widget, then
// presses the keys one after the other, each where the window's focus is by then.
void keysAtFocus(QWidget *window, const QString &text, const QList<Qt::Key> &keys = {Qt::Key_Return});
// For ModalLog::onNext: shows the dialog as exec() would, waits until ready() (when given), then
// types and presses as keysAtFocus does. The dialog's result.
std::function<int(QDialog *)> byKeys(const QString &text, const QList<Qt::Key> &keys,
                                     std::function<bool(QDialog *)> ready = {});
