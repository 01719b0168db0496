#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

// An exact amount of money: a signed count of ten-thousandths. Products and quotients round to four
// decimals, halves to the even neighbour. Stored in the database as that same integer count.
class Money
{
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromStored(std::int64_t units) { Money m; m.m_units = units; return m; }
    static Money fromStored(const QVariant &value);
    // Parses "12", "-3.5", "0.0001"; nothing on bad text, more than four decimals or overflow.
    static std::optional<Money> parse(const QString &text);
    // The same for an amount that is never negative (a price, a refund, a deposit): digits and a
    // point only, so "-20" and "+20" are no such amount.
    static std::optional<Money> parseUnsigned(const QString &text);
    // The decimal number the value prints as (2.675, not the binary 2.67499...), rounded to four places
    // half to even; nothing when it does not fit or is not a number.
    static std::optional<Money> fromDouble(double value);

    constexpr std::int64_t stored() const { return m_units; }
    QVariant toVariant() const { return QVariant::fromValue<qlonglong>(m_units); }
    double toDouble() const { return double(m_units) / Scale; }
    // Shortest decimal form: "12", "12.5", "-0.0001"; no separators, never rounded to cents.
    QString toString() const;

    // Exact sum and difference; nothing on overflow.
    std::optional<Money> plus(Money other) const;
    std::optional<Money> minus(Money other) const;
    // Product with a whole number or a factor, and a quotient; rounded half to even; nothing on overflow.
    std::optional<Money> times(std::int64_t count) const;
    std::optional<Money> times(double factor) const;
    std::optional<Money> dividedBy(Money divisor) const;   // as a plain amount: 10 / 4 = 2.5
    std::optional<double> ratioTo(Money divisor) const;    // 9 / 10 = 0.9, rounded to four decimals

    friend constexpr bool operator==(Money, Money) = default;
    friend constexpr auto operator<=>(Money, Money) = default;

private:
    std::int64_t m_units = 0;
};

Q_DECLARE_METATYPE(Money)
