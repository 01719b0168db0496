/*
 * Serves the rows of one table with titles, money and factors in readable form, and finds, checks
 * and deletes rows by a key column. The constructor fixes titles, kinds and key before the first
 * read. Views get their values through data(), which formats them, while nameAt() and
 * storedRecord() go around it to the base class. rowNamed() sees only fetched rows, so it belongs
 * after selectAll(); nameStored() asks the database instead.
 */
#include "ListModel.h"

#include "platform/Messages.h"
#include "platform/Money.h"
#include "platform/NumberText.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

ListModel::ListModel(const QString &table, const QString &keyColumn, const QList<ListColumn> &columns,
                     const QSqlDatabase &db, QObject *parent)
    : QSqlTableModel(parent, db)
    , m_keyColumn(keyColumn)
{
    // Changes wait in memory until submitAll(), so askAndDeleteRow() can still take a refused
    // delete back with revertAll().
    setEditStrategy(OnManualSubmit);
    setTable(table);
    const QSqlRecord fields = record();
    for (int i = 0; i < fields.count(); ++i) {
        // The server gives unquoted names back in lower case: take the names as the tables spell them.
        m_titles.append(fields.fieldName(i));
        m_kinds.append(ListValue::Text);
        for (const ListColumn &c : columns) {
            if (c.name.compare(fields.fieldName(i), Qt::CaseInsensitive) == 0) {
                m_titles[i] = c.name;
                m_kinds[i] = c.kind;
            }
        }
    }
    // Updates and deletes find their row by this key, so its column must be unique in the table.
    QSqlIndex key(table);
    key.append(fields.field(fieldIndex(keyColumn)));
    setPrimaryKey(key);
}

QVariant ListModel::data(const QModelIndex &index, int role) const
{
    const QVariant value = QSqlTableModel::data(index, role);
    const ListValue kind = kindOf(index.column());
    const bool number = kind != ListValue::Text;
    if (role == Qt::TextAlignmentRole && number)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Display and edit values are both formatted, so a bound box also gets a stored money value of
    // 125000 as 12.5.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return value;
    // Empty of any type, so that a bound box shows nothing rather than keeping what it showed.
    if (value.isNull())
        return QVariant();
    if (kind == ListValue::Money)
        return Money::fromStored(value).toString();
    if (kind == ListValue::Factor)
        return NumberText::plain(value.toDouble());
    return value;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_titles.size())
        return m_titles[section];
    return QSqlTableModel::headerData(section, orientation, role);
}

bool ListModel::selectAll()
{
    if (!select())
        return false;
    fetchAll();
    return true;
}

void ListModel::fetchAll()
{
    // Qt reads large results in batches, and rowCount() counts only the rows fetched so far.
    while (canFetchMore())
        fetchMore();
}

int ListModel::rowNamed(const QString &name) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (nameAt(row) == name)
            return row;
    }
    return -1;
}

QString ListModel::nameAt(int row) const
{
    return QSqlTableModel::data(index(row, fieldIndex(m_keyColumn))).toString();
}

QSqlRecord ListModel::storedRecord(int row) const
{
    QSqlRecord stored = record();
    // The base class call skips the formatting in data(), which would put money into the record as
    // decimal text.
    for (int column = 0; column < stored.count(); ++column)
        stored.setValue(column, QSqlTableModel::data(index(row, column), Qt::EditRole));
    return stored;
}

bool ListModel::nameStored(const QString &name) const
{
    QSqlQuery q(database());
    // Table and column names cannot be bound as values, so only the searched name is. A failed
    // query also gives false.
    q.prepare(u"select count(*) from "_s + tableName() + u" where "_s + m_keyColumn + u" = ?"_s);
    q.addBindValue(name);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

bool askAndDeleteRow(QWidget *window, ListModel *model, int row)
{
    if (!Messages::ask(window, u"您是否要删除\" "_s + model->nameAt(row) + u'"'))
        return false;
    // Under manual submit this only marks the row; submitAll() sends the delete.
    model->removeRow(row);
    if (!model->submitAll()) {
        Messages::databaseError(window, model->lastError());
        model->revertAll();
    }
    return true;
}
