#include "Booking.h"

#include "platform/DatabaseError.h"
#include "platform/Transaction.h"

#include <QSqlError>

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

bool isNotice(const Failure &failure)
{
    const bool found = failure.kind == FailureKind::Conflict || failure.kind == FailureKind::Refused;
    return found && !failure.byDatabase;
}

} // namespace Booking
