#include "Booking.h"

#include "platform/DatabaseError.h"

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
    return {kind, DatabaseError::describe(error)};
}

Failure refused(const QString &text) { return {FailureKind::Refused, text}; }

Failure conflict(const QString &text) { return {FailureKind::Conflict, text}; }

} // namespace Booking
