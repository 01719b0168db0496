#pragma once

#include "platform/BandReport.h"
#include "platform/DataGridColumn.h"
#include "platform/DataGridQuery.h"

#include <QDate>
#include <QDialog>
#include <QSqlDatabase>
#include <QStringList>
#include <functional>

class DataGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QToolBar;

// What one look-up window over a table of records is made of. The windows of the rental records,
// the sales, purchase and return records and the income and expenditure statistics differ only in
// this.
struct RecordWindowSetup
{
    // A text box whose text, when not empty, must equal the column's value.
    struct Box
    {
        QString label;
        QString column;
    };
    // A check box with two date pickers: while ticked, the column lies between the two midnights.
    struct DateRange
    {
        QString label;
        QString column;
        QString reversedText;   // told when the second date lies before the first
    };
    // A drop-down whose text the column must always equal (the last condition of every search).
    struct Choice
    {
        QString label;
        QString column;
        QStringList items;
    };
    // What is listed when the window opens.
    enum class Opening {
        AllRows,        // every row of the table
        Search,         // the rows of a search on the opening conditions
        SinceMidnight,  // the rows of the first date range's column from today's midnight on
    };
    struct PrintColumn
    {
        QString caption;
        QString field;
    };

    QSqlDatabase db;
    // "导出Excel": writes the rows the grid lists now to a workbook.
    std::function<void(const ReportRows &rows, QWidget *parent)> exportRows;
    QString caption;
    QString table;
    QString keyField;
    QList<Box> boxes;
    std::optional<Choice> choice;
    QList<DateRange> dateRanges;
    QList<DataGridColumn> columns;
    QList<DataGridQuery::FooterCell> footer;
    QList<PrintColumn> printColumns;
    Opening opening = Opening::AllRows;
    // The first date of every range when the window opens (the second is tomorrow); empty: yesterday.
    QDate firstDate;
};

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
    QList<QLineEdit *> m_boxes;
    QComboBox *m_choice = nullptr;
    QList<RangeWidgets> m_ranges;
    DataGrid *m_grid = nullptr;
};
