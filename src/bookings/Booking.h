#pragma once

#include "platform/CheckedSave.h"
#include "platform/Transaction.h"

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
    BookedBefore,   // the attempt's key is stored already: the attempt was booked by an earlier try
    Unsettled,      // the server went away and whether the booking was stored cannot be known yet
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

template <typename T>
class Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    const Failure &failure() const { return m_failure; }
    // Said beside the result of a booking that was stored although its answer was lost.
    const QString &note() const { return m_note; }
    void setNote(const QString &note) { m_note = note; }

private:
    std::optional<T> m_value;
    Failure m_failure;
    QString m_note;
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

// What an attempt's key is stored with, beside the booking's rows.
struct Stamp
{
    QString kind;          // 出租, 销售, 会员充值, ...
    QString operatorName;
    QDateTime moment;
};

// The one transaction of a booking, keyed by the attempt it books. The key is looked up first: when an
// earlier try of the attempt was stored, earlier() holds its order number and nothing is written.
// Otherwise commit() stores the key with the booking's rows; the key is unique, so a second try can
// never be stored beside the first. An empty key is an attempt of its own (a caller that never tries
// again).
class KeyedTransaction
{
public:
    KeyedTransaction(const QSqlDatabase &db, const QString &attemptKey);
    // Why the transaction did not begin or the key could not be looked up; nothing when it is open.
    const StepFailure &failure() const { return m_failure; }
    // The order number stored with the attempt's earlier booking ("" where it has none).
    const std::optional<QString> &earlier() const { return m_earlier; }
    StepFailure commit(const Stamp &stamp, const QString &orderNumber = {});

private:
    QSqlDatabase m_db;
    QString m_key;
    Transaction m_transaction;
    StepFailure m_failure;
    std::optional<QString> m_earlier;
};

// inOneTransaction for one attempt: the steps run unless the attempt was booked before.
Result<Done> inOneKeyedTransaction(const QSqlDatabase &db, const QString &attemptKey, const Stamp &stamp,
                                   std::initializer_list<std::function<StepFailure()>> steps);

// One attempt at a booking, from the operator's commit until its outcome is known. A window keeps it
// with what it shows: a retry of the same entry is the same attempt, and is never booked twice.
class Attempt
{
public:
    // The attempt's key, made at the first try.
    const QString &key();
    // The last try lost its link to the server before it could be known whether it was stored.
    bool isUnsettled() const { return m_unsettled; }

private:
    template <typename T>
    friend Result<T> once(Attempt &, const std::function<QSqlDatabase()> &,
                          const std::function<Result<T>(const QSqlDatabase &, const QString &)> &);
    void settled();
    void unsettled() { m_unsettled = true; }

    QString m_key;
    bool m_unsettled = false;
};

enum class Outcome { Stored, NotStored, Unknown };
// Whether the attempt of that key was stored, after its answer was lost. Not stored is made final: the
// key is stored as void, so a commit of it still on its way can never land.
Outcome settle(const QSqlDatabase &db, const QString &attemptKey);

extern const QString SavedAfterLossText;
extern const QString NotSavedText;
extern const QString UnsettledText;
// Asked before a window closes with an attempt left unsettled.
extern const QString CloseUnsettledText;

// A desk's 完成 message: with the order number used when another counter took the one the desk showed
// (a desk that showed none passes 0),
// and after the note of a booking that was stored although its answer was lost.
QString doneText(const QString &note, qint64 shownNumber = 0, qint64 usedNumber = 0);

// Books one try of the attempt on the connection (connection() is taken anew after a lost link, which
// opens it again). When the link is lost, or an earlier try was left unsettled, the outcome is settled
// by the key before the operator is told: stored (the booking's result, with a note), not stored (a
// failure that says a retry is safe), or still unknown (Unsettled: the window keeps the entry and the
// attempt, and the next try settles it).
template <typename T>
Result<T> once(Attempt &attempt, const std::function<QSqlDatabase()> &connection,
               const std::function<Result<T>(const QSqlDatabase &, const QString &)> &book)
{
    // The stored booking's result, given back by a try under its key; while it cannot be read, the
    // attempt stays unsettled, so a later try reads it instead of booking again.
    const auto storedBefore = [&]() -> Result<T> {
        Result<T> earlier = book(connection(), attempt.key());
        if (!earlier.ok()) {
            attempt.unsettled();
            return Result<T>(Failure{FailureKind::Unsettled, UnsettledText});
        }
        attempt.settled();
        earlier.setNote(SavedAfterLossText);
        return earlier;
    };
    // Nothing when the attempt was found not stored: it ends, and the next try is a new one.
    const auto settleNow = [&]() -> std::optional<Result<T>> {
        switch (settle(connection(), attempt.key())) {
        case Outcome::Stored:
            return storedBefore();
        case Outcome::NotStored:
            attempt.settled();
            return std::nullopt;
        case Outcome::Unknown:
            break;
        }
        attempt.unsettled();
        return Result<T>(Failure{FailureKind::Unsettled, UnsettledText});
    };
    if (attempt.isUnsettled()) {
        if (std::optional<Result<T>> found = settleNow())
            return *found;
    }
    Result<T> result = book(connection(), attempt.key());
    if (!result.ok() && result.failure().kind == FailureKind::BookedBefore)
        return storedBefore();
    if (result.ok() || result.failure().kind != FailureKind::ConnectionLost) {
        attempt.settled();
        return result;
    }
    if (std::optional<Result<T>> found = settleNow())
        return *found;
    return Result<T>(Failure{FailureKind::ConnectionLost, NotSavedText});
}

} // namespace Booking
