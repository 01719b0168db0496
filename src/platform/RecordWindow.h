#pragma once

#include "platform/BandReport.h"
#include "platform/RecordWindowSetup.h"

#include <QDialog>

class DataGrid;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QAction;
class QToolBar;

// A read-only look-up window over one table of records: conditions of equality on the filled boxes
// and date ranges between midnights, all bound, a grid with a footer, export and print.
class RecordWindow : public QDialog
{
    Q_OBJECT

public:
    explicit RecordWindow(RecordWindowSetup setup, QWidget *parent = nullptr);

    DataGrid *grid() const { return m_grid; }
    QLineEdit *box(const QString &column) const;
    QComboBox *choiceBox() const { return m_choice; }
    QCheckBox *dateCheck(int range) const { return m_ranges.at(range).check; }
    QDateEdit *fromDate(int range) const { return m_ranges.at(range).from; }
    QDateEdit *toDate(int range) const { return m_ranges.at(range).to; }
    // A command of the window's own on the tool bar, before 退出.
    QAction *addCommand(const QString &text);

    // "查询": lists the rows meeting the filled-in conditions; without any condition nothing changes.
    void search();
    void exportToExcel();
    void print();
    // The report's columns over the rows the grid lists now: captions and the fields they print.
    QList<ReportColumn> printLayout() const;

private:
    struct RangeWidgets
    {
        QCheckBox *check;
        QDateEdit *from;
        QDateEdit *to;
    };

    void buildUi();
    QWidget *buildConditions();
    void startValues();
    void listWhere(const QString &where, const QVariantList &values);
    // AddSqlAnd: the condition text with " and " before the next condition when it is not empty.
    static void AddSqlAnd(QString &where);

    RecordWindowSetup m_setup;
    QToolBar *m_toolBar = nullptr;
    QAction *m_beforeExit = nullptr;
    QAction *m_query = nullptr;
    QList<QLineEdit *> m_boxes;
    QComboBox *m_choice = nullptr;
    QList<RangeWidgets> m_ranges;
    DataGrid *m_grid = nullptr;
};
