/*
 * Saves a row only while it still holds the values read earlier, so that a change made elsewhere
 * in the meantime is not overwritten. update() puts those values into the where clause and judges
 * by the number of rows affected; fetch() reads a row afresh by its key. Table and column names go
 * into the SQL as they stand, while values are bound.
 */
#include "CheckedSave.h"

#include "Clock.h"
#include "DatabaseError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace CheckedSave {

Result update(const QSqlDatabase &db, const QString &table, const Values &read, const Values &changed)
{
    QStringList assignments;
    for (const auto &[column, value] : changed)
        assignments.append(column + u" = ?"_s);
    QStringList conditions;
    // Comparing with "= ?" never matches a null, so nulls get their own condition without a
    // placeholder.
    for (const auto &[column, value] : read)
        conditions.append(value.isNull() ? column + u" is null"_s : column + u" = ?"_s);

    QSqlQuery query(db);
    query.prepare(u"update "_s + table + u" set "_s + assignments.join(u", "_s) + u" where "_s
                  + conditions.join(u" and "_s));
    for (const auto &[column, value] : changed)
        query.addBindValue(Clock::boundValue(value));
    // Values are bound in placeholder order, the set list first; nulls are skipped here because
    // they have no placeholder.
    for (const auto &[column, value] : read) {
        if (!value.isNull())
            query.addBindValue(Clock::boundValue(value));
    }
    if (!query.exec())
        return {Outcome::Failed, DatabaseError::describe(query.lastError())};
    if (query.numRowsAffected() != 1)
        return {Outcome::ChangedElsewhere, {}};
    return {Outcome::Saved, {}};
}

std::optional<QSqlRecord> fetch(const QSqlDatabase &db, const QString &table, const QString &keyColumn,
                                const QVariant &keyValue)
{
    QSqlQuery query(db);
    query.prepare(u"select * from "_s + table + u" where "_s + keyColumn + u" = ?"_s);
    query.addBindValue(keyValue);
    if (!query.exec() || !query.next())
        return std::nullopt;
    QSqlRecord row = query.record();
    query.finish();
    return row;
}

QString changedElsewhereText()
{
    return u"这条记录已被其他收银台修改或删除，本次没有保存。您输入的内容仍保留，请核对最新数据后再保存!"_s;
}

} // namespace CheckedSave
