#pragma once

#include <QString>
#include <optional>
#include <utility>

class QSqlError;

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
};

// A failure from a database error: its kind and a Chinese text (the database's own text only
// after a Chinese lead).
Failure fromDatabase(const QSqlError &error);
Failure refused(const QString &text);
Failure conflict(const QString &text);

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

} // namespace Booking
