#include "Booking.h"

#include "core/AdminLogRow.h"
#include "platform/DatabaseError.h"
#include "platform/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <limits>

using namespace Qt::StringLiterals;

namespace Booking {

Failure fromDatabase(const QSqlError &error)
{
    FailureKind kind = FailureKind::Failed;
    switch (DatabaseError::classify(error)) {
    case DatabaseError::Kind::Busy:
        kind = FailureKind::Busy;
        break;
    case DatabaseError::Kind::ConnectionLost:
        kind = FailureKind::ConnectionLost;
        break;
    case DatabaseError::Kind::Duplicate:
        kind = FailureKind::Conflict;
        break;
    case DatabaseError::Kind::Other:
        break;
    }
    return {kind, DatabaseError::describe(error), true};
}

Failure fromTransaction(const Transaction &transaction)
{
    if (transaction.databaseError().isValid())
        return fromDatabase(transaction.databaseError());
    return {FailureKind::Failed, transaction.error()};
}

Failure refused(const QString &text) { return {FailureKind::Refused, text}; }

Failure conflict(const QString &text) { return {FailureKind::Conflict, text}; }

StepFailure executed(QSqlQuery &query)
{
    if (query.exec())
        return std::nullopt;
    return fromDatabase(query.lastError());
}

StepFailure updateIfUnchanged(const QSqlDatabase &db, const QString &table, const CheckedSave::Values &read,
                              const CheckedSave::Values &changed)
{
    const CheckedSave::Result result = CheckedSave::update(db, table, read, changed);
    switch (result.outcome) {
    case CheckedSave::Outcome::Saved:
        return std::nullopt;
    case CheckedSave::Outcome::ChangedElsewhere:
        return conflict(CheckedSave::changedElsewhereText());
    case CheckedSave::Outcome::Failed:
        break;
    }
    return Failure{FailureKind::Failed, result.error};
}

StepFailure refuseBeyondRange(const QSqlDatabase &db, const QString &table, const QString &column, qint64 change,
                              const QString &where, const QVariantList &whereValues)
{
    if (change == 0)
        return std::nullopt;
    // The bound the stored value must not pass, reckoned here so that no sum in the statement overflows.
    const qint64 bound = change > 0 ? std::numeric_limits<qint64>::max() - change
                                    : std::numeric_limits<qint64>::min() - change;
    QSqlQuery q(db);
    q.prepare(u"select count(*) from %1 where (%2) and coalesce(%3, 0) %4 ?"_s.arg(table, where, column,
                                                                                  change > 0 ? u">"_s : u"<"_s));
    for (const QVariant &value : whereValues)
        q.addBindValue(value);
    q.addBindValue(bound);
    if (StepFailure failed = executed(q))
        return failed;
    if (q.next() && q.value(0).toLongLong() > 0)
        return refused(column + u"超出范围!"_s);
    return std::nullopt;
}

StepFailure logged(const QSqlDatabase &db, const QString &event, const QString &note, const QString &operatorName,
                   const QDateTime &moment)
{
    QSqlError error;
    if (AdminLog::insertRow(db, event, note, operatorName, moment, &error))
        return std::nullopt;
    return fromDatabase(error);
}

Result<Done> inOneTransaction(const QSqlDatabase &db, std::initializer_list<std::function<StepFailure()>> steps)
{
    Transaction transaction(db);
    if (!transaction.isOpen())
        return fromTransaction(transaction);
    for (const auto &step : steps) {
        if (StepFailure failed = step())
            return *failed;
    }
    if (!transaction.commit())
        return fromTransaction(transaction);
    return Done{};
}

Messages::Kind messageKind(const Failure &failure)
{
    return isNotice(failure) ? Messages::Kind::Information : Messages::Kind::Error;
}

bool isNotice(const Failure &failure)
{
    const bool found = failure.kind == FailureKind::Conflict || failure.kind == FailureKind::Refused;
    return found && !failure.byDatabase;
}

} // namespace Booking
