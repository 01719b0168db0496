#pragma once

#include "platform/CheckedSave.h"
#include "platform/Messages.h"

#include <QDateTime>
#include <QVariant>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

class QSqlError;
class QSqlQuery;
class Transaction;

// What every booking gives back: its result, or a failure that says what kind it is and carries a
// Chinese text fit to show. A booking runs its one transaction and has ended it when it returns, so
// the window shows what came back with no lock held.
namespace Booking {

enum class FailureKind {
    Conflict,       // another counter got there first (an item taken, a row changed meanwhile)
    Refused,        // a rule of the shop says no (a limit, a balance, a value out of range)
    Busy,           // the database stayed locked past the wait, or a statement past its limit
    ConnectionLost, // the server went away; the next action connects again
    Failed,         // any other database error
};

struct Failure
{
    FailureKind kind = FailureKind::Failed;
    QString text;
    // The database's own error, as against what the booking found itself (an item already out): a
    // key that is taken is a Conflict too, but the window shows it as the error it is.
    bool byDatabase = false;
};

// A failure from a database error: its kind and a Chinese text (the database's own text only
// after a Chinese lead).
Failure fromDatabase(const QSqlError &error);
// A transaction that did not begin or commit: from the database's error, or with the transaction's
// own text when the database was never asked (another one still open on the connection).
Failure fromTransaction(const Transaction &transaction);
Failure refused(const QString &text);
Failure conflict(const QString &text);
// True for what the booking found itself and the operator is told as a notice (a row taken or changed
// at another counter, a rule of the shop); the database's errors and the rest are shown as errors.
bool isNotice(const Failure &failure);
// The box the operator is told the failure in: Information for a notice, Error otherwise.
Messages::Kind messageKind(const Failure &failure);

template <typename T>
class Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    const Failure &failure() const { return m_failure; }

private:
    std::optional<T> m_value;
    Failure m_failure;
};

// For bookings that give back nothing but success.
struct Done
{
};

// Nothing when a step of a booking went through; otherwise why the booking stops.
using StepFailure = std::optional<Failure>;

// Runs the prepared statement; a failure of its kind when the database refuses it.
StepFailure executed(QSqlQuery &query);

// Sets the columns of `changed` in the row of `table` that still holds the values of `read`; a
// Conflict with the text every window shows when another counter changed or removed it meanwhile.
StepFailure updateIfUnchanged(const QSqlDatabase &db, const QString &table, const CheckedSave::Values &read,
                              const CheckedSave::Values &changed);

// Before a relative change `column = coalesce(column, 0) + change` of the rows of `table` that `where`
// selects (its values bound in order): refused with "<column>超出范围!" when a row's result would leave
// the range of a stored whole number (64 bits; money is stored as one). The data file would keep such a
// result as a floating-point number and the server would fail; checked here, both refuse alike.
StepFailure refuseBeyondRange(const QSqlDatabase &db, const QString &table, const QString &column, qint64 change,
                              const QString &where, const QVariantList &whereValues);

// The 管理员日志 row of a booking, written inside its transaction.
StepFailure logged(const QSqlDatabase &db, const QString &event, const QString &note, const QString &operatorName,
                   const QDateTime &moment);

// Runs the steps in one transaction, stopping at the first that fails (all of it is then undone).
Result<Done> inOneTransaction(const QSqlDatabase &db, std::initializer_list<std::function<StepFailure()>> steps);

} // namespace Booking
