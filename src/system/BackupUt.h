#pragma once

#include <QDialog>
#include <QObject>

class QTableWidget;

// Backups of the data file from the program: by hand, before a data initialisation, and the day's
// copy at the first login of a day.
namespace Backup {

// 数据备份: a copy now, with its outcome told (on a server, how to back it up instead).
void backUpNow(QWidget *parent);
// Before the data are cleared: true when a copy was made, or when the operator goes on without one.
bool backUpBeforeClearing(QWidget *parent);

} // namespace Backup

// The day's copy, taken in the background so that the counter goes on meanwhile.
class DailyBackup : public QObject
{
    Q_OBJECT

public:
    // Removes what cut-off copies and restores left, then starts the copy when the data file has no
    // daily copy of today yet; nothing on a server.
    static DailyBackup *startIfDue(QObject *parent);

Q_SIGNALS:
    void failed(const QString &why);
    // The copy was made, with something the shop should know (copies dated in the future, the mirror).
    void noticed(const QString &text);
    void finished();

private:
    explicit DailyBackup(QObject *parent) : QObject(parent) {}
};

// 数据恢复: the copies of both backup folders with their time, kind and size; the chosen one is checked
// and put back, then the program starts anew on it.
class TRestoreFm : public QDialog
{
    Q_OBJECT

public:
    enum Column { TimeColumn, KindColumn, SizeColumn, PlaceColumn, FileColumn, ColumnCount };

    explicit TRestoreFm(QWidget *parent = nullptr);

    QTableWidget *list() const { return m_list; }
    // Puts the selected copy back in place of the data file, after the question.
    void HuiFu();

private:
    void buildUi();
    void fillList();

    QTableWidget *m_list = nullptr;
};
