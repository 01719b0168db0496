#include "ShopAuditor.h"

#include "core/Schema.h"

using namespace Qt::StringLiterals;

namespace ShopAudit {

namespace {

// What the column should hold, as the finding says it.
QString shouldHold(const Schema::NumberColumn &column)
{
    switch (column.type) {
    case Schema::Type::Money: return u"金额"_s;
    case Schema::Type::Integer: return u"整数"_s;
    case Schema::Type::Text: return u"单号（只有数字）"_s;
    default: return u"数字"_s;
    }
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

QString findingText(const Schema::NumberColumn &column, const QVariant &value)
{
    if (value.isNull())
        return u"“%1”是空的，应是%2"_s.arg(column.name, shouldHold(column));
    return u"“%1”的值“%2”不是%3"_s.arg(column.name, value.toString(), shouldHold(column));
}

// The condition is the one the data file's index of such rows is made with, where the table has one,
// so that the file reads that index (empty while the data adds up) rather than every row.
void listRowsWithoutNumbers(Auditor &a, const Schema::Table &table)
{
    const Connection::Engine engine = a.isEmbedded() ? Connection::Engine::Embedded : Connection::Engine::Postgres;
    const QList<Schema::NumberColumn> checked = Schema::numberColumns(table, engine);
    if (checked.isEmpty())
        return;
    const QString key = keyColumn(table);
    QStringList selected{key.isEmpty() ? u"''"_s : key};
    for (const Schema::NumberColumn &c : checked)
        selected << u"cast("_s + c.name + u" as text)"_s << u"case when "_s + c.isBad + u" then 1 else 0 end"_s;
    a.listRows(Kind::NotANumber, table.name,
               u"select "_s + selected.join(u", "_s) + u" from "_s + table.name + u" where "_s
                   + Schema::noNumberCondition(table, engine),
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

void auditNumbers(Auditor &a)
{
    for (const Schema::Table &table : Schema::tables())
        listRowsWithoutNumbers(a, table);
}

} // namespace ShopAudit
