#pragma once

#include "DataGridColumn.h"
#include "DataGridQuery.h"
#include "DataGridRows.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QWidget>
#include <memory>

class DataGridFooter;
class DataGridHeader;
class DataGridModel;
class QTableView;

// A read-only list over one query of the window: whole-row selection, columns chosen and ordered by
// the window, a click on a title sorts (again: the other way), an arrow in each title filters by one
// of the column's values, and a footer shows the row count and sums. The database sorts, filters,
// counts and sums over the whole query on a thread of the grid's own; rows are fetched as they come
// into view, so a list of a million rows opens at once and is never held whole.
class DataGrid : public QWidget
{
    Q_OBJECT

public:
    explicit DataGrid(const QSqlDatabase &db, QWidget *parent = nullptr);
    ~DataGrid() override;

    // Gets the threads and connections of a first list ready ahead of it.
    static void prepare(const QSqlDatabase &db);

    void setColumns(QList<DataGridColumn> columns);
    const QList<DataGridColumn> &columns() const;
    // The field that tells rows apart (a key): it orders an unsorted grid and rows of equal value.
    void setKeyField(const QString &field);
    void setFooter(QList<DataGridQuery::FooterCell> cells);

    // Shows the rows of a select statement; the values are bound to its placeholders in order.
    void setQuery(const QString &select, const QVariantList &values = {});
    // Reads the same rows anew (after a change), with the same order and filters.
    void refresh();
    // Shows no rows until the next setQuery() or refresh().
    void clear();

    void sortBy(int column, Qt::SortOrder order);
    void setFilter(int column, const QVariant &value);
    void clearFilter(int column);
    // Offers the column's values (as the arrow in its title does).
    void showFilterMenu(int column);

    // True when every row, count and sum asked for is here.
    bool isReady() const;
    // The number of rows shown (all of them, not only those fetched).
    int rowCount() const;
    int currentRow() const;
    void setCurrentRow(int row);
    // The current row with every field of the query; empty when there is none.
    QSqlRecord currentRecord() const;
    // The rows shown, with the grid's filters and order, for a report or an export.
    std::unique_ptr<DataGridRows> shownRows(DataGridRows::Form form) const;
    QString footerText(int column) const;
    QTableView *view() const { return m_view; }

Q_SIGNALS:
    // Everything asked of the database has come back.
    void ready();

private:
    void buildUi();
    void applySort(int column, Qt::SortOrder order);
    void applyFilters();
    void scheduleFetch();
    void fetchVisibleRows();
    void rowsArrived();
    void fitColumns();
    void updateFooter();
    void offerValues(int column, const QVariantList &values);
    void showError(const QString &message);

    QSqlDatabase m_db;
    DataGridModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    DataGridHeader *m_header = nullptr;
    DataGridFooter *m_footer = nullptr;
    DataGridQuery m_query;
    QString m_keyField;
    QList<DataGridQuery::FooterCell> m_footerCells;
    bool m_fetchScheduled = false;
    bool m_fitted = false;
    int m_restoreRow = 0;
    int m_menuColumn = -1;
};
