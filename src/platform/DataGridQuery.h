#pragma once

#include "DataGridColumn.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <optional>

// A statement with its bound values.
struct SqlStatement
{
    QString text;
    QVariantList values;
};

// What a grid shows, as SQL over one base query: the window's select text and bound values, wrapped
// in a derived table that the grid sorts, filters, pages and sums. Every column name that goes into
// the text comes from the window's fixed column list; every value is bound.
class DataGridQuery
{
public:
    enum class Aggregate { Count, Sum };
    struct FooterCell
    {
        QString field;
        Aggregate aggregate;
    };
    struct Sort
    {
        QString field;
        Qt::SortOrder order = Qt::AscendingOrder;
    };

    DataGridQuery() = default;
    // server: the engine is PostgreSQL. It sorts nulls last in ascending order, where the grid puts
    // them first on every engine, and it may return an unsorted query's rows in another order each
    // time, so there an unsorted grid is ordered by its key field.
    DataGridQuery(SqlStatement base, bool server);

    bool isEmpty() const { return m_base.text.isEmpty(); }

    // The field that tells rows apart: it orders rows of equal sort value (and an unsorted grid on
    // the server).
    void setKeyField(const QString &field) { m_keyField = field; }
    void setSort(std::optional<Sort> sort) { m_sort = std::move(sort); }
    // A value filter on a field: rows whose field equals the value (a null value: rows where it is null).
    void setFilter(const QString &field, const QVariant &value) { m_filters.insert(field, value); }
    void clearFilter(const QString &field) { m_filters.remove(field); }
    const QMap<QString, QVariant> &filters() const { return m_filters; }
    void setFooter(QList<FooterCell> cells) { m_footer = std::move(cells); }
    const QList<FooterCell> &footer() const { return m_footer; }

    // The shown rows in order from offset on, at most limit of them.
    SqlStatement page(int offset, int limit) const;
    // Whether the sorted rows can be read from the end back, and a stretch of them by their keys:
    // sorted, with a key.
    bool readsByKeys() const { return m_sort && !m_keyField.isEmpty(); }
    // The same rows walked from the last one back: skips offset rows from the end, then at most
    // limit rows, last first.
    SqlStatement pageFromEnd(int offset, int limit) const;
    // The key of every shown row, in order.
    SqlStatement keys() const;
    // On the data file the program orders the keys (sortsKeysHere()): then the key and the sort
    // value of every shown row (the key alone when the list is sorted by it), in no order.
    bool sortsKeysHere() const { return !m_server && m_sort; }
    SqlStatement unorderedKeys() const;
    Qt::SortOrder sortOrder() const { return m_sort ? m_sort->order : Qt::AscendingOrder; }
    // The rows with these keys, in no order.
    SqlStatement rowsWithKeys(const QVariantList &keys) const;
    const QString &keyField() const { return m_keyField; }
    // Every shown row in order.
    SqlStatement rows() const;
    // No row, just the fields.
    SqlStatement fields() const;
    // One row: the count of shown rows, then one value per footer cell.
    SqlStatement summary() const;
    // The distinct values of a field over the rows that the other fields' filters let through, in
    // order, at most limit of them.
    SqlStatement distinctValues(const QString &field, int limit) const;

    // A field name as it goes into the text: plain names as they are, others in double quotes.
    static QString quotedField(const QString &field);

private:
    SqlStatement select(const QString &what, const QString &except = {}) const;
    QString orderBy(bool backwards = false) const;
    QString ordered(const QString &field, Qt::SortOrder order) const;

    SqlStatement m_base;
    bool m_server = false;
    QString m_keyField;
    std::optional<Sort> m_sort;
    QMap<QString, QVariant> m_filters;
    QList<FooterCell> m_footer;
};
