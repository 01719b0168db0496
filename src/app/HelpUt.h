#pragma once

#include <QDialog>
#include <QString>

class QApplication;
class ManualBrowser;

// 使用帮助: the shop's manual, HTML shipped with the program, in a window of its own. Each window of
// the program has its section, found by an anchor named after the window's class (TRentFm, ...).
class THelpFm : public QDialog
{
    Q_OBJECT

public:
    explicit THelpFm(QWidget *parent = nullptr);

    // Goes to the section of that window class; the manual's start when it has none.
    void showSection(const QString &windowClass);
    // The window class whose section was asked for last (empty: the start).
    const QString &section() const { return m_section; }
    ManualBrowser *browser() const { return m_browser; }

private:
    ManualBrowser *m_browser = nullptr;
    QString m_section;
};

namespace Help {

// The manual's folder: manual/ beside the executable (a build or an installation in one folder), or
// share/rentavo/manual of a package (/usr/bin and /usr/share/rentavo/manual). Empty when neither has it.
QString manualFolder();
// Test hook: while set (not empty), the manual is read from that folder.
void setManualFolder(const QString &folder);

// Opens the manual at the section of the window class, over owner; when it is open already, it just
// goes there.
void open(QWidget *owner, const QString &windowClass = {});
// F1 in any window of the application opens the manual at that window's section.
void installKey(QApplication &app);

} // namespace Help
