/*
 * Runs a booking's steps in one transaction and turns whatever stops them into a Failure whose
 * kind tells the caller how to go on. The keyed form stores a row in 记账标识 inside the same
 * transaction as the booking's rows, so the key and the booking are kept or undone together. After
 * a lost link, settle() tries to insert the same key as void, and the database's refusal of a
 * second row with that key decides between the two. The template once() in the header drives this
 * sequence by looking at the failure kinds BookedBefore and ConnectionLost.
 */
#include "Booking.h"

#include "core/AdminLogRow.h"
#include "platform/DatabaseError.h"
#include "platform/Clock.h"
#include "platform/Transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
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
    // The flag set here is what keeps a duplicate key, a Conflict by kind, from passing
    // isNotice().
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
        // Made by conflict(), so byDatabase stays false and the operator gets a notice.
        return conflict(CheckedSave::changedElsewhereText());
    case CheckedSave::Outcome::Failed:
        break;
    }
    return Failure{FailureKind::Failed, result.error};
}

StepFailure refuseBeyondRange(const QSqlDatabase &db, const QString &table, const QString &column, qint64 change,
                              const QString &where, const QVariantList &whereValues)
{
    // A change of 0 cannot move a row out of range, so the query is spared.
    if (change == 0)
        return std::nullopt;
    // The bound the stored value must not pass, reckoned here so that no sum in the statement overflows.
    const qint64 bound = change > 0 ? std::numeric_limits<qint64>::max() - change
                                    : std::numeric_limits<qint64>::min() - change;
    QSqlQuery q(db);
    // The condition stands in parentheses so that an "or" inside it cannot widen the test. For a
    // change of 100 the bound is the maximum less 100: a row holding exactly that passes and lands
    // on the maximum, one holding 1 more is refused. For -100 the comparison turns round, with the
    // minimum plus 100 as the bound.
    q.prepare(u"select count(*) from %1 where (%2) and coalesce(%3, 0) %4 ?"_s.arg(table, where, column,
                                                                                  change > 0 ? u">"_s : u"<"_s));
    // The condition's marks come before the bound's in the statement, so its values are bound
    // first.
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
        // Leaving here destroys the transaction uncommitted, which takes the earlier steps back.
        if (StepFailure failed = step())
            return *failed;
    }
    if (!transaction.commit())
        return fromTransaction(transaction);
    return Done{};
}

const QString SavedAfterLossText = u"与数据库服务器的连接曾断开，本次操作已经保存。"_s;
// once() gives this only after settle() has stored the void row. Shown on a lost link alone, it
// would invite a second booking.
const QString NotSavedText = u"与数据库服务器的连接已断开，本次操作没有保存，可以放心再做一次。"_s;
// The entry must stay as it is because the next try may find the earlier booking stored and return
// that one, leaving edits made since unbooked.
const QString UnsettledText = u"与数据库服务器的连接已断开，暂时无法确认本次操作是否已经保存。请不要改动本窗口的内容，"
                              "稍后再按一次：已经保存的不会重复记账。"_s;

const QString CloseUnsettledText = u"还不知道刚才的操作是否已经保存（与数据库服务器的连接已断开）。关闭窗口后将无法再确认，"
                                   "确定要关闭吗?"_s;

QString doneText(const QString &note, qint64 shownNumber, qint64 usedNumber)
{
    QString text = note.isEmpty() ? QString() : note + u'\n';
    text += u"完成!"_s;
    // Shown 12 and used 13 adds the sentence naming both; 12 and 12, or a shown number of 0,
    // leaves only 完成!.
    if (shownNumber != 0 && shownNumber != usedNumber)
        text += u" 单据号 %1 已被其他柜台使用，本单的单据号是 %2。"_s.arg(shownNumber).arg(usedNumber);
    return text;
}

namespace {

// Shares the column 类别 with the kinds of real bookings, so no Stamp may use this text: its key
// would be read back as void.
const QString VoidKind = u"作废"_s;

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// Ends in one of three states: failure() set, earlier() set, or neither. Only in the last may the
// caller write its rows and call commit(), so both have to be looked at first.
KeyedTransaction::KeyedTransaction(const QSqlDatabase &db, const QString &attemptKey)
    : m_db(db)
    , m_key(attemptKey.isEmpty() ? newKey() : attemptKey)
    , m_transaction(db)
{
    if (!m_transaction.isOpen()) {
        m_failure = fromTransaction(m_transaction);
        return;
    }
    QSqlQuery q(m_db);
    q.prepare(u"select 类别, 单号 from 记账标识 where 标识 = ?"_s);
    q.addBindValue(m_key);
    if (!q.exec()) {
        m_failure = fromDatabase(q.lastError());
        return;
    }
    // The key is new: this is the first try to get this far, and the booking may go on.
    if (!q.next())
        return;
    if (q.value(0).toString() == VoidKind)
        m_failure = Failure{FailureKind::Failed, u"这次操作已经作废，请重新操作。"_s};
    else
        m_earlier = q.value(1).toString();
}

// Comes after the booking's own steps. A failure returned from here leaves those steps
// uncommitted, so the caller must not report success.
StepFailure KeyedTransaction::commit(const Stamp &stamp, const QString &orderNumber)
{
    QSqlQuery q(m_db);
    q.prepare(u"insert into 记账标识 (标识, 类别, 单号, 日期, 管理员) values (?, ?, ?, ?, ?)"_s);
    for (const QVariant &value : {QVariant(m_key), QVariant(stamp.kind), QVariant(orderNumber), QVariant(stamp.moment),
                                  QVariant(stamp.operatorName)})
        q.addBindValue(value);
    // BookedBefore makes once() call the booking again under the same key, and the lookup in the
    // constructor then finds the stored row.
    if (!q.exec()) {
        // Another try of the same attempt was stored while this one ran.
        if (DatabaseError::classify(q.lastError()) == DatabaseError::Kind::Duplicate)
            return Failure{FailureKind::BookedBefore, SavedAfterLossText};
        return fromDatabase(q.lastError());
    }
    // Ends the insert statement so that it is no longer active when the transaction commits.
    q.finish();
    // A link lost during the commit leaves open whether it took effect; the kind ConnectionLost
    // sends once() to settle().
    if (!m_transaction.commit())
        return fromTransaction(m_transaction);
    return std::nullopt;
}

Result<Done> inOneKeyedTransaction(const QSqlDatabase &db, const QString &attemptKey, const Stamp &stamp,
                                   std::initializer_list<std::function<StepFailure()>> steps)
{
    KeyedTransaction transaction(db, attemptKey);
    if (transaction.failure())
        return *transaction.failure();
    // Tests whether a value is there, not its text: a booking without an order number still counts
    // as stored.
    if (transaction.earlier())
        return Done{};
    for (const auto &step : steps) {
        if (StepFailure failed = step())
            return *failed;
    }
    if (StepFailure failed = transaction.commit(stamp))
        return *failed;
    return Done{};
}

const QString &Attempt::key()
{
    if (m_key.isEmpty())
        m_key = newKey();
    return m_key;
}

void Attempt::settled()
{
    // Key and flag go together. With the old key kept, the window's next entry would be taken for
    // the booking already stored and nothing would be written.
    m_key.clear();
    m_unsettled = false;
}

Outcome settle(const QSqlDatabase &db, const QString &attemptKey)
{
    // Inserts instead of looking the key up, because a lookup that finds nothing could not rule
    // out a commit arriving a moment later.
    QSqlQuery q(db);
    q.prepare(u"insert into 记账标识 (标识, 类别, 单号, 日期, 管理员) values (?, ?, '', ?, '')"_s);
    q.addBindValue(attemptKey);
    q.addBindValue(VoidKind);
    q.addBindValue(Clock::now());
    if (q.exec())
        return Outcome::NotStored;
    if (DatabaseError::classify(q.lastError()) == DatabaseError::Kind::Duplicate)
        return Outcome::Stored;
    // Other errors, a busy database among them, prove nothing either way, so the attempt must be
    // kept.
    return Outcome::Unknown;
}

bool isNotice(const Failure &failure)
{
    const bool found = failure.kind == FailureKind::Conflict || failure.kind == FailureKind::Refused;
    return found && !failure.byDatabase;
}

} // namespace Booking
