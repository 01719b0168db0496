#pragma once

#include <QList>
#include <QSqlTableModel>

class QWidget;

// How a list shows the stored values of one column.
enum class ListValue { Text, Number, Money, Factor };

// A column of the table as the table spells it, and how its values are shown.
struct ListColumn
{
    QString name;
    ListValue kind = ListValue::Text;
};

// The rows of one table for the list windows, changed in memory until submitAll(). Money is shown
// in its decimal form and factors in their shortest form (set them in their stored form); column titles are the names
// the tables give them; the table's unique name column is the key that finds a row again when it
// is changed or deleted.
class ListModel : public QSqlTableModel
{
    Q_OBJECT

public:
    // Columns the list does not name are shown as text under the name the database gives.
    ListModel(const QString &table, const QString &keyColumn, const QList<ListColumn> &columns,
              const QSqlDatabase &db, QObject *parent);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Reads the table anew, every row of it.
    bool selectAll();
    // Fetches the rows not read yet.
    void fetchAll();
    // The row whose name column holds this text, or -1.
    int rowNamed(const QString &name) const;
    QString nameAt(int row) const;
    // The row with its values as the database gave them (record() gives them as shown).
    QSqlRecord storedRecord(int row) const;
    // Whether the table holds a row of this name (asked of the database, not of the rows read).
    bool nameStored(const QString &name) const;

private:
    ListValue kindOf(int column) const { return m_kinds.value(column, ListValue::Text); }

    QString m_keyColumn;
    QList<ListValue> m_kinds;
    QStringList m_titles;
};

// The delete of every list window: asks "您是否要删除" with the row's name and deletes the row on Yes.
// A refusal by the database is shown and the row kept. True when the operator said Yes, so the
// window shows its list anew.
bool askAndDeleteRow(QWidget *window, ListModel *model, int row);
