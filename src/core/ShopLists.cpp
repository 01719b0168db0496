/*
 * Builds a list's columns from the schema of its table, in schema order, and puts them with the
 * session's connection into an editor setup, whose table name must be set beforehand.
 */
#include "ShopLists.h"

#include "core/Schema.h"
#include "core/Session.h"

namespace {

ListValue listValueOf(Schema::Type type)
{
    switch (type) {
    case Schema::Type::Money:
        return ListValue::Money;
    case Schema::Type::Factor:
        return ListValue::Factor;
    case Schema::Type::Integer:
        return ListValue::Number;
    default:
        return ListValue::Text;
    }
}

} // namespace

QList<ListColumn> listColumnsOf(const QString &table)
{
    QList<ListColumn> columns;
    // A table the schema does not know gives an empty list.
    if (const Schema::Table *schema = Schema::table(table)) {
        for (const Schema::Column &c : schema->columns)
            columns.append({c.name, listValueOf(c.type)});
    }
    return columns;
}

ListEditorSetup onShopTable(ListEditorSetup setup)
{
    setup.db = Session::db();
    setup.columns = listColumnsOf(setup.table);
    return setup;
}
