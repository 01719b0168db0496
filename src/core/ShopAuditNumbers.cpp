#include "ShopAuditor.h"

#include "core/Schema.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace ShopAudit {

namespace {

// Text columns that hold whole numbers: the counters and the order numbers.
const QHash<QString, QStringList> &numberTextColumns()
{
    static const QHash<QString, QStringList> columns = {
        {u"系统信息"_s, {u"出租单号"_s, u"销售单号"_s}},
        {u"出租记录"_s, {u"出租单号"_s}},
        {u"销售记录"_s, {u"销售单号"_s}},
        {u"退货记录"_s, {u"销售单号"_s}},
    };
    return columns;
}

struct CheckedColumn
{
    QString name;
    QString isBad;     // the condition under which its value is no number
    QString shouldBe;  // what it should hold, as the finding says it
};

QString shouldHold(Schema::Type type)
{
    switch (type) {
    case Schema::Type::Money: return u"金额"_s;
    case Schema::Type::Integer: return u"整数"_s;
    default: return u"数字"_s;
    }
}

// On the server an amount column takes nothing but its number type. The data file keeps whatever
// was written into any column, and there a text or a blob sorts above every number.
QList<CheckedColumn> checkedColumns(const Schema::Table &table, bool embedded)
{
    QList<CheckedColumn> checked;
    for (const Schema::Column &c : table.columns) {
        const bool amount = c.type == Schema::Type::Money || c.type == Schema::Type::Integer
                            || c.type == Schema::Type::Factor;
        if (embedded && amount)
            checked.append({c.name, c.name + u" > 9223372036854775807"_s, shouldHold(c.type)});
    }
    for (const QString &name : numberTextColumns().value(table.name))
        checked.append({name, name + u" is null or not "_s + Auditor::isWholeNumber(name), u"单号（只有数字）"_s});
    return checked;
}

// The column that names a row of the table to the owner; none for the one row of 系统信息.
QString keyColumn(const Schema::Table &table)
{
    for (const Schema::Column &c : table.columns) {
        if (c.type == Schema::Type::Key)
            return c.name;
    }
    return table.primaryKey.isEmpty() ? table.uniqueColumns.value(0) : table.primaryKey;
}

QString conditionOf(const QList<CheckedColumn> &checked)
{
    QStringList any;
    for (const CheckedColumn &c : checked)
        any.append(u'(' + c.isBad + u')');
    return any.join(u" or "_s);
}

QString findingText(const CheckedColumn &column, const QVariant &value)
{
    if (value.isNull())
        return u"“%1”是空的，应是%2"_s.arg(column.name, column.shouldBe);
    return u"“%1”的值“%2”不是%3"_s.arg(column.name, value.toString(), column.shouldBe);
}

void listRowsWithoutNumbers(Auditor &a, const Schema::Table &table)
{
    const QList<CheckedColumn> checked = checkedColumns(table, a.isEmbedded());
    if (checked.isEmpty())
        return;
    const QString key = keyColumn(table);
    QStringList selected{key.isEmpty() ? u"''"_s : key};
    for (const CheckedColumn &c : checked)
        selected << u"cast("_s + c.name + u" as text)"_s << u"case when "_s + c.isBad + u" then 1 else 0 end"_s;
    a.listRows(Kind::NotANumber, table.name,
               u"select "_s + selected.join(u", "_s) + u" from "_s + table.name + u" where "_s + conditionOf(checked),
               [&](const QSqlQuery &q) -> Auditor::Listed {
                   QStringList columns, texts;
                   for (int i = 0; i < checked.size(); ++i) {
                       if (q.value(2 + 2 * i).toInt() == 1) {
                           columns.append(checked[i].name);
                           texts.append(findingText(checked[i], q.value(1 + 2 * i)));
                       }
                   }
                   return {key.isEmpty() ? columns.join(u'、') : key + u' ' + q.value(0).toString(), texts.join(u"；"_s)};
               });
}

} // namespace

QString noNumberCondition(const QString &table, bool embedded, const QString &except)
{
    const Schema::Table *t = Schema::table(table);
    if (!t)
        return {};
    QList<CheckedColumn> checked = checkedColumns(*t, embedded);
    checked.removeIf([&except](const CheckedColumn &c) { return c.name == except; });
    return conditionOf(checked);
}

void listNoNumbers(Auditor &a, const QString &table)
{
    if (const Schema::Table *t = Schema::table(table))
        listRowsWithoutNumbers(a, *t);
}

void auditNumbers(Auditor &a, const QStringList &checkedElsewhere)
{
    for (const Schema::Table &table : Schema::tables()) {
        if (!checkedElsewhere.contains(table.name))
            listRowsWithoutNumbers(a, table);
    }
}

} // namespace ShopAudit
