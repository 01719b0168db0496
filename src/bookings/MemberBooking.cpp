/*
 * Registers a member card and corrects the balance and points of one, each as a pair of writes in
 * a keyed transaction. Both refuse the walk-in number before a transaction is opened, then end
 * early when the key belongs to an attempt already booked. After that the member row is written
 * first and its income or log row second, and only the commit makes them last. A card number in
 * use is reported with the same text on both paths.
 */
#include "MemberBooking.h"

#include "core/AdminLogRow.h"
#include "core/MemberCard.h"
#include "platform/Clock.h"
#include "platform/DatabaseError.h"
#include "platform/PasswordHash.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace MemberBooking {

namespace {

// Values are bound in the order of the marks, so the list must follow the column list of the
// statement. One query object can serve several statements in turn, as each prepare replaces the
// last.
bool runMemberStatement(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    q.prepare(sql);
    for (const QVariant &value : values)
        q.addBindValue(value);
    return q.exec();
}

Booking::Failure memberRowFailure(const QSqlError &error, const QString &card)
{
    if (DatabaseError::classify(error) == DatabaseError::Kind::Duplicate)
        return Booking::conflict(cardInUseText(card));
    return Booking::fromDatabase(error);
}

} // namespace

QString cardInUseText(const QString &card)
{
    return u"会员卡号 "_s + card + u" 已经存在!"_s;
}

// The null keeps the type of a string, so it binds as a text column's NULL. Only the optional
// columns go through here; card, name and type are bound as they are.
QVariant storedText(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

Booking::Result<Booking::Done> registerMember(const QSqlDatabase &db, const NewMember &member,
                                              const QString &operatorName, const QDateTime &moment,
                                              const QString &attemptKey)
{
    if (MemberCard::isWalkInNumber(member.card))
        return Booking::refused(MemberCard::WalkInNumberText);
    // Made before the transaction, so that it is let go only after the rollback.
    QSqlQuery q(db);
    Booking::KeyedTransaction transaction(db, attemptKey);
    if (transaction.failure())
        return *transaction.failure();
    // A repeat of a booked attempt is a success that writes nothing; otherwise the opening fee
    // would be entered as income again.
    if (transaction.earlier())
        return Booking::Done{};
    // Sixteen columns, sixteen values, matched by position alone. The opening fee does not go onto
    // the card: the balance gets a plain Money() and the points 0, while the fee goes into 收入记录
    // below.
    if (!runMemberStatement(
            q,
            u"insert into 会员库 (会员卡号, 会员姓名, 会员类型, 会员性别, 证件号码, 联系方式, 单位部门, 住址, "
            "备注, 卡内金额, 会员积分, 登记日期, 登记人, 状态, 密码, 有效期) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {member.card, member.name, member.type, storedText(member.sex), storedText(member.idNumber),
             storedText(member.contact), storedText(member.department), storedText(member.address),
             storedText(member.remark), Money().toVariant(), 0,
             Clock::midnight(moment.date()), operatorName, u"正常"_s,
             PasswordHash::hash(member.initialPassword), Clock::midnight(member.expiry)}))
        return memberRowFailure(q.lastError(), member.card);
    if (!runMemberStatement(
            q, u"insert into 收入记录 (项目, 金额, 日期, 会员卡号, 会员姓名, 管理员) values (?, ?, ?, ?, ?, ?)"_s,
            {u"开户费"_s, member.openingFee.toVariant(), moment, member.card, member.name, operatorName}))
        return Booking::fromDatabase(q.lastError());
    q.finish();
    if (auto failure = transaction.commit({u"会员登记"_s, operatorName, moment}))
        return *failure;
    return Booking::Done{};
}

QString moneyCorrectedNote(const QString &card)
{
    return u"条形码:"_s + card;
}

Booking::Result<Booking::Done> correctMoney(const QSqlDatabase &db, const Correction &correction,
                                            const QString &operatorName, const QDateTime &moment,
                                            const QString &attemptKey)
{
    // Relies on the card number being the first changed column; the list must not be empty. This
    // is the number as it will be stored, which may differ from the one read.
    const QString card = correction.changed.first().second.toString();
    if (MemberCard::isWalkInNumber(card))
        return Booking::refused(MemberCard::WalkInNumberText);
    Booking::KeyedTransaction transaction(db, attemptKey);
    if (transaction.failure())
        return *transaction.failure();
    if (transaction.earlier())
        return Booking::Done{};
    const CheckedSave::Result saved = CheckedSave::update(db, u"会员库"_s, correction.read, correction.changed);
    switch (saved.outcome) {
    case CheckedSave::Outcome::Saved:
        break;
    case CheckedSave::Outcome::ChangedElsewhere:
        return Booking::conflict(CheckedSave::changedElsewhereText());
    case CheckedSave::Outcome::Failed:
        // A duplicate here means that the card was given a number another member has.
        if (saved.duplicate)
            return Booking::conflict(cardInUseText(card));
        return Booking::Failure{Booking::FailureKind::Failed, u"保存失败!"_s};
    }
    // Written only after the row was saved. If the entry fails, the return without a commit undoes
    // the saved row too.
    QSqlError error;
    if (!AdminLog::insertRow(db, MoneyCorrectedEvent, moneyCorrectedNote(card), operatorName, moment, &error))
        return Booking::fromDatabase(error);
    if (auto failure = transaction.commit({MoneyCorrectedEvent, operatorName, moment}))
        return *failure;
    return Booking::Done{};
}

} // namespace MemberBooking
