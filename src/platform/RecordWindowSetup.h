#pragma once

#include "platform/DataGridColumn.h"
#include "platform/DataGridQuery.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>
#include <functional>
#include <optional>

class ReportRows;
class QWidget;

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
    // Rows of a select of the window's own instead of the table's, made anew at each listing (its
    // bound values may hold the moment of the listing).
    std::function<SqlStatement()> source;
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
