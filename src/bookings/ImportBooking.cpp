/*
 * Writes the accepted rows of a table file into the table of their kind, with one prepared insert
 * run once per row inside one transaction. The kind picks the columns, and the statement text and
 * the binding must follow the same order: the file's columns, the extra ones, the search code. The
 * stored keys are read again inside that transaction, before the first insert. A failure returns
 * before the commit, so the rows written up to then are rolled back.
 */
#include "ImportBooking.h"

#include "core/AdminLogRow.h"
#include "core/hs.h"
#include "platform/DatabaseError.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace ImportBooking {

namespace {

// Empty for sales goods: known() then skips its second query and leaves the set of types empty.
QString typeTableOf(Import::Kind kind)
{
    switch (kind) {
    case Import::Kind::Members:
        return u"会员类型"_s;
    case Import::Kind::RentalGoods:
        return u"商品类型"_s;
    case Import::Kind::SalesGoods:
        break;
    }
    return {};
}

// The first column's values of a statement; false when the database refused it.
bool collected(QSqlQuery &q, const QString &sql, QSet<QString> *into)
{
    if (!q.exec(sql))
        return false;
    while (q.next())
        into->insert(q.value(0).toString());
    return true;
}

// The columns written besides those of the file, and their values for every row.
struct Extra
{
    QStringList columns;
    QVariantList values;
};

// Columns and values pair up by position, so both lists must keep the same length and order. Sales
// goods add none.
Extra extraOf(Import::Kind kind, const Stamp &stamp)
{
    switch (kind) {
    case Import::Kind::Members:
        return {{u"登记人"_s, u"密码"_s}, {stamp.operatorName, stamp.memberPasswordHash}};
    case Import::Kind::RentalGoods:
        // 待租 is the state RentalBooking looks for when it claims an item, so imported goods can be
        // rented at once.
        return {{u"状态"_s, u"借出次数"_s, u"登记人"_s}, {u"待租"_s, 0, stamp.operatorName}};
    case Import::Kind::SalesGoods:
        break;
    }
    return {};
}

// Asked by insertStatement and by bindRow, so that the py column and its value come or go
// together.
bool hasSearchCode(Import::Kind kind)
{
    return kind != Import::Kind::Members;
}

// Gives one mark per column: rental goods with 5 file columns make 5 + 3 extra + 1 py = 9 marks.
// The names joined into the text depend on the kind alone; what the file holds is only ever bound.
QString insertStatement(Import::Kind kind, const Extra &extra)
{
    QStringList columns;
    for (const Import::Column &column : Import::columnsOf(kind))
        columns.append(column.name);
    columns += extra.columns;
    if (hasSearchCode(kind))
        columns.append(u"py"_s);
    const QStringList marks(columns.size(), u"?"_s);
    return u"insert into "_s + Import::tableOf(kind) + u" ("_s + columns.join(u", "_s) + u") values ("_s
           + marks.join(u", "_s) + u')';
}

// Binds one row: its values, the extra values, then the search code of its title.
void bindRow(QSqlQuery &q, Import::Kind kind, const Import::CheckedRow &row, const Extra &extra)
{
    int at = 0;
    for (const QVariant &value : row.values)
        q.bindValue(at++, value);
    for (const QVariant &value : extra.values)
        q.bindValue(at++, value);
    // Here `at` has passed the file's and the extra values and points at py, the last column. The
    // title must stay the second column of both goods kinds.
    if (hasSearchCode(kind))
        q.bindValue(at, PinyinCode(row.values[1].toString()));
}

Booking::Failure takenFailure(Import::Kind kind, const QString &key)
{
    return Booking::conflict(Import::columnsOf(kind)[0].name + u' ' + key + u" 已经存在，没有导入任何数据!"_s);
}

// A key stored by another counter since the check (the database guards no key of the sales goods).
Booking::StepFailure keyTakenMeanwhile(const QSqlDatabase &db, Import::Kind kind,
                                       const QList<Import::CheckedRow> &rows)
{
    const Booking::Result<Import::Known> now = known(db, kind);
    if (!now.ok())
        return now.failure();
    for (const Import::CheckedRow &row : rows) {
        // Refused rows are passed over, since they are not written and their keys can do no harm.
        if (row.accepted() && now.value().keys.contains(row.values[0].toString()))
            return takenFailure(kind, row.values[0].toString());
    }
    return std::nullopt;
}

QString logNote(Import::Kind kind, const Counts &counts, const Stamp &stamp)
{
    return Import::kindName(kind) + u": 导入 "_s + QString::number(counts.written) + u" 行，拒绝 "_s
           + QString::number(counts.refused) + u" 行，文件 "_s + QFileInfo(stamp.fileName).fileName();
}

} // namespace

Booking::Result<Import::Known> known(const QSqlDatabase &db, Import::Kind kind)
{
    Import::Known known;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The key is the first column of its kind, which is why the key of a row is read from
    // values[0] elsewhere.
    const QString keyColumn = Import::columnsOf(kind)[0].name;
    if (!collected(q, u"select "_s + keyColumn + u" from "_s + Import::tableOf(kind), &known.keys))
        return Booking::fromDatabase(q.lastError());
    const QString types = typeTableOf(kind);
    if (!types.isEmpty() && !collected(q, u"select 名称 from "_s + types, &known.types))
        return Booking::fromDatabase(q.lastError());
    // Taken out even when the type table holds it, so it does not count as a type that a row may
    // name.
    known.types.remove(u"散客"_s);
    return known;
}

Booking::Result<Counts> write(const QSqlDatabase &db, Import::Kind kind, const QList<Import::CheckedRow> &rows,
                              const Stamp &stamp)
{
    // Made before the transaction, so that it is let go only after the rollback.
    QSqlQuery q(db);
    Booking::KeyedTransaction transaction(db, {});
    if (transaction.failure())
        return *transaction.failure();
    if (const Booking::StepFailure taken = keyTakenMeanwhile(db, kind, rows))
        return *taken;
    const Extra extra = extraOf(kind, stamp);
    if (!q.prepare(insertStatement(kind, extra)))
        return Booking::fromDatabase(q.lastError());
    Counts counts;
    for (const Import::CheckedRow &row : rows) {
        if (!row.accepted()) {
            ++counts.refused;
            continue;
        }
        bindRow(q, kind, row, extra);
        if (!q.exec()) {
            // Where the table guards its key, a key that stands twice among the accepted rows ends
            // here: the check before the loop compares with stored rows only.
            if (DatabaseError::classify(q.lastError()) == DatabaseError::Kind::Duplicate)
                return takenFailure(kind, row.values[0].toString());
            return Booking::fromDatabase(q.lastError());
        }
        ++counts.written;
    }
    // Logged before the commit, so the entry and the rows stand or fall together. Of 10 rows with
    // 2 refused it notes 8 and 2.
    QSqlError error;
    if (!AdminLog::insertRow(db, u"数据导入"_s, logNote(kind, counts, stamp), stamp.operatorName, stamp.moment,
                             &error))
        return Booking::fromDatabase(error);
    q.finish();
    if (auto failure = transaction.commit({u"数据导入"_s, stamp.operatorName, stamp.moment}))
        return *failure;
    return counts;
}

} // namespace ImportBooking
