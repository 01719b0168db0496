#pragma once

#include "BandReport.h"
#include "DataGridColumn.h"
#include "DataGridQuery.h"

#include <QSqlDatabase>

// The rows a grid shows, with its search, filters and order, for printing and export. The rows are
// read from the database as they are walked, never all held.
class DataGridRows : public ReportRows
{
public:
    // Stored: the values as the database has them (money as stored ten-thousandths). Shown: the grid's
    // columns as the grid shows them (money and dates as text), other fields as stored.
    enum class Form { Stored, Shown };

    DataGridRows(const QSqlDatabase &db, const DataGridQuery &query, const QList<DataGridColumn> &columns,
                 Form form, bool empty, qint64 rowCount);

    int fieldCount() const override { return int(m_fields.size()); }
    QString fieldName(int field) const override { return m_fields.value(field); }
    void forEachRow(const std::function<bool(const QVariantList &)> &visit) const override;
    // The number of rows the grid counted.
    qint64 rowCount() const { return m_rowCount; }
    // Why the rows could not be read, after a walk that failed.
    const QString &error() const { return m_error; }

private:
    QString m_connection;
    SqlStatement m_statement;
    QStringList m_fields;
    QList<int> m_shownAs;   // per field: the index of the column that formats it, or -1
    QList<DataGridColumn> m_columns;
    bool m_empty;
    qint64 m_rowCount;
    mutable QString m_error;
};
