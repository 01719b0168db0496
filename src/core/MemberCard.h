#pragma once

#include "platform/Money.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The 会员类型 row of a member, as the desks use it.
struct MemberType
{
    QString name;
    int allowance = 0;              // 可借数量
    double discount = 1;            // 折扣
    bool expiryWatched = false;     // 有效期限制
    bool rentFromCard = false;      // 归还时租金卡内扣除
    bool noDeposit = false;         // 免押金
    bool noRent = false;            // 免租金
};

// What a desk's card read finds: the member's row, the row of the member's type (when 会员类型 has
// one) and the member's unreturned rentals, with the overdue ones (Clock::now()).
struct MemberCard
{
    static inline const QString NotFoundText =
        QStringLiteral("没有找到这个卡号的会员资料,请检查卡号是否正确!");
    static inline const QString NoTypeText = QStringLiteral("会员类型 中没有找到对应的会员类型!");
    static inline const QString ExpiredText = QStringLiteral("重要提示: 该会员有效期已到!");
    static inline const QString WalkInNumberText =
        QStringLiteral("\"散客\" 是散客的标记, 不能用作会员卡号!");

    // "散客" stands for the walk-in customer in every card column: a member card numbered so would
    // take the walk-in's points, card payments and rent. True for that number in any letter case and
    // with blanks around it.
    static bool isWalkInNumber(const QString &cardNumber);

    QString cardNumber;
    QString name;
    QString typeName;
    Money balance;                  // 卡内金额
    qint64 points = 0;              // 会员积分
    QDateTime validUntil;           // 有效期
    std::optional<MemberType> type;
    int unreturned = 0;             // 出租记录 rows of the card with 已还 = '否'
    int overdue = 0;                // of those, the ones past 应还日期 at the read
    QDateTime earliestDue;          // the first 应还日期 among the overdue ones

    // Looks the card number up with leading and trailing blanks removed and without regard to ASCII
    // letter case (the number just as typed first). Nothing when there is no such card or the database
    // fails (then error says why and is otherwise left empty).
    static std::optional<MemberCard> find(const QSqlDatabase &db, const QString &cardNumber,
                                          QString *error = nullptr);

    // True when the type watches expiry and the moment is past 有效期 (a date alone counts from the
    // first moment of that day; a watched card without a date counts as expired).
    bool expiredAt(const QDateTime &moment) const;
};
