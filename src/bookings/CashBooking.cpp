/*
 * Writes one cash book row by building an insert from a list of column and value pairs and running
 * it as the single step of a keyed transaction, so a repeated try under the same key adds no
 * second row.
 */
#include "CashBooking.h"

#include <QSqlQuery>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace CashBooking {

Booking::Result<Booking::Done> enter(const QSqlDatabase &db, const Entry &entry, const QString &operatorName,
                                     const QDateTime &moment, const QString &attemptKey)
{
    QList<std::pair<QString, QVariant>> values = {
        {u"项目"_s, entry.item},           {u"金额"_s, entry.amount.toVariant()},
        {u"日期"_s, moment},               {entry.nameColumn, entry.name},
        {u"管理员"_s, operatorName},       {u"说明"_s, entry.note},
    };
    // These must not repeat a column listed above, since an insert naming a column twice is
    // refused.
    values.append(entry.fixedValues);
    QStringList columns, marks;
    for (const auto &[column, value] : values) {
        columns.append(column);
        marks.append(u"?"_s);
    }
    // Table and column names cannot be bound and become part of the statement's text.
    const QString insert = u"insert into "_s + entry.table + u" ("_s + columns.join(u", "_s) + u") values ("_s
                           + marks.join(u", "_s) + u")"_s;
    return Booking::inOneKeyedTransaction(db, attemptKey, {entry.table, operatorName, moment}, {[&] {
        QSqlQuery q(db);
        q.prepare(insert);
        for (const auto &[column, value] : values)
            q.addBindValue(value);
        return Booking::executed(q);
    }});
}

} // namespace CashBooking
