#pragma once

#include "DataGridColumn.h"
#include "DataGridQuery.h"
#include "DataGridWorker.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QSet>
#include <QSqlRecord>
#include <optional>

// The rows of a grid, fetched page by page as they are shown: the worker reads the pages, the row
// count and the footer's sums; the model keeps only the pages near what is on screen.
class DataGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int PageSize = 200;
    static constexpr int MaxValues = 1000;   // distinct values a filter offers
    static constexpr int MaxPagesByKey = 3;  // pages read in one look-up by key
    // Rows from either end of a sorted list within which a page is read by offset: the sort keeps
    // no more than these.
    static constexpr int NearEndRows = 10000;

    DataGridModel(const QString &connectionName, QObject *parent = nullptr);
    ~DataGridModel() override;

    void setColumns(QList<DataGridColumn> columns);
    const QList<DataGridColumn> &columns() const { return m_columns; }

    // A new query, or the same one filtered anew: rows and footer are fetched again.
    void load(const DataGridQuery &query);
    // The same rows in another order: the count and footer stay.
    void reorder(const DataGridQuery &query);
    // Shows no rows until the next load.
    void clear();
    bool isCleared() const { return m_cleared; }

    // Asks for the pages that hold these rows if they are not here; true when they all are.
    bool ensureRows(int first, int last);
    void requestValues(int column);

    bool isReady() const { return m_pending.isEmpty(); }
    // The row count once the database has told it.
    std::optional<qint64> knownCount() const { return m_count; }
    // The footer's values, one per footer cell of the query (empty until known).
    const QVariantList &footerValues() const { return m_footer; }
    // Whether the row is fetched; its whole record (every field of the query).
    bool hasRow(int row) const;
    QSqlRecord record(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void ready();
    void footerChanged();
    void valuesArrived(int column, const QVariantList &values);
    void failed(const QString &message);

private:
    using Page = QList<QVariantList>;

    void restart(const DataGridQuery &query, std::optional<qint64> count);
    void post(DataGridWorker::Kind kind, int tag, const SqlStatement &statement);
    using Read = DataGridWorker::Read;

    void postKeys();
    void requestPages(int first, int last);
    Read howToRead(int first) const;
    void answered(const DataGridWorker::Result &result);
    void takePage(const DataGridWorker::Result &result);
    void takeSummary(const DataGridWorker::Result &result);
    void takeKeys(const DataGridWorker::Result &result);
    void sumShortList(const QList<QVariantList> &rows);
    int fieldIndex(const QString &name) const;
    QList<QVariantList> inKeyOrder(const DataGridWorker::Result &result) const;
    void setRowCount(qint64 rows);
    void setFields(const QStringList &fields);
    void evictFarPages(int nearPage);
    const QVariantList *rowValues(int row) const;
    void settle(DataGridWorker::Kind kind, int tag);

    DataGridWorker *m_pageWorker;      // pages and filter values
    DataGridWorker *m_summaryWorker;   // counts and sums
    QList<DataGridColumn> m_columns;
    DataGridQuery m_query;
    int m_generation = 0;
    bool m_cleared = true;
    int m_rows = 0;
    std::optional<qint64> m_count;
    QVariantList m_footer;
    QStringList m_fields;
    QList<int> m_columnField;   // per grid column: its index among m_fields, or -1
    QMap<int, Page> m_pages;    // by first row
    QSet<int> m_requested;      // first rows of the pages asked for and not yet here
    QSet<QPair<int, int>> m_pending;   // (kind, tag) of this generation's unanswered jobs
    std::shared_ptr<const DataGridKeys> m_keys;   // a sorted list's keys in order, once read
    QPair<int, int> m_keysWanted;      // the pages to read once the keys are here
    // The count and sums of this load wait for its first rows, so that they do not scan the table
    // beside the page's statement.
    bool m_summaryAfterPage = false;
};
