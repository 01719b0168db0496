/*
 * Converts, prints and calculates amounts held as whole ten-thousandths in 64 bits. Sums, products
 * and quotients are worked out in 128 bits, and fromWide() then gives nothing if the result does
 * not fit. Products with a factor and quotients pass through divideRounded(), the one place where
 * integer results are rounded. fromDouble() works on decimal text instead and relies on parse()
 * for the digits it keeps.
 */
#include "Money.h"

#include <QLocale>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

using Wide = __int128;

std::optional<Money> fromWide(Wide v)
{
    if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return Money::fromStored(std::int64_t(v));
}

// Divides and rounds half to even.
Wide divideRounded(Wide numerator, Wide denominator)
{
    // With a positive denominator the remainder's size can be compared with it directly, and the
    // numerator alone carries the sign of the result.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    Wide quotient = numerator / denominator;
    Wide remainder = numerator % denominator;
    if (remainder < 0)
        remainder = -remainder;
    const Wide twice = remainder * 2;
    // Exact halves go to the even neighbour: 25 / 10 stays 2, 35 / 10 becomes 4.
    const bool away = twice > denominator || (twice == denominator && (quotient % 2 != 0));
    // The direction comes from the numerator because the quotient may be 0 and have no sign: -7 /
    // 10 gives 0 first, then -1.
    if (away)
        quotient += numerator < 0 ? -1 : 1;
    return quotient;
}

} // namespace

Money Money::fromStored(const QVariant &value)
{
    if (value.isNull())
        return Money();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return fromStored(std::llround(value.toDouble()));
    if (value.typeId() == QMetaType::QString) {
        // Aggregates over money columns may come back as decimal text (PostgreSQL numeric).
        bool ok = false;
        // Whole numbers are read as integers first, since a double would lose digits beyond 2^53.
        const qlonglong whole = value.toString().toLongLong(&ok);
        if (ok)
            return fromStored(whole);
        return fromStored(std::llround(value.toString().toDouble()));
    }
    return fromStored(value.toLongLong());
}

std::optional<Money> Money::parse(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int pos = 0;
    bool negative = false;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        pos = 1;
    }
    Wide units = 0;
    // -1 means no point seen yet; from 0 on it counts the digits after the point.
    int decimals = -1;
    bool anyDigit = false;
    for (; pos < t.size(); ++pos) {
        const QChar c = t[pos];
        if (c == u'.') {
            if (decimals >= 0)
                return std::nullopt;
            decimals = 0;
            continue;
        }
        // isDigit() also accepts digits of other scripts, for which subtracting '0' would give a
        // wrong value.
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
        anyDigit = true;
        if (decimals >= 0 && ++decimals > 4)
            return std::nullopt;
        units = units * 10 + (c.unicode() - u'0');
        // The limit keeps long input from overflowing, yet lets through the one extra unit that
        // the lowest negative value needs.
        if (units > Wide(std::numeric_limits<std::int64_t>::max()) + 1)
            return std::nullopt;
    }
    if (!anyDigit)
        return std::nullopt;
    // Missing places are filled up: "12.5" arrives as 125 with one decimal and becomes 125000.
    for (int d = std::max(decimals, 0); d < 4; ++d)
        units *= 10;
    return fromWide(negative ? -units : units);
}

std::optional<Money> Money::parseUnsigned(const QString &text)
{
    const QString t = text.trimmed();
    if (t.startsWith(u'-') || t.startsWith(u'+'))
        return std::nullopt;
    return parse(t);
}

std::optional<Money> Money::fromDouble(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return std::nullopt;
    // The shortest text that reads back as the value: its decimal digits, no exponent.
    const QString digits = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = digits.indexOf(u'.');
    if (point < 0 || digits.size() - point - 1 <= 4)
        return parse(digits);
    // Keeps the point and four digits, cutting toward zero. 2.67555 gives 26755 with rest "5", a
    // half on an odd count, so it becomes 2.6756; 2.67545 stays at 2.6754.
    const std::optional<Money> cut = parse(digits.left(point + 5));
    if (!cut)
        return std::nullopt;
    // The digits after the fourth place, against a half: 5 followed by nothing but zeros is a half.
    const QString rest = digits.sliced(point + 5);
    const int versusHalf = rest[0] != u'5' ? (rest[0] < u'5' ? -1 : 1)
                                           : (rest.sliced(1).count(u'0') == rest.size() - 1 ? 0 : 1);
    const bool odd = cut->stored() % 2 != 0;
    if (versusHalf < 0 || (versusHalf == 0 && !odd))
        return cut;
    // The step takes its sign from the value, since the cut may be zero: -0.00007 becomes -0.0001.
    return cut->plus(fromStored(value < 0 ? -1 : 1));
}

QString Money::toString() const
{
    const bool negative = m_units < 0;
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, which has no
    // positive counterpart.
    const unsigned long long magnitude = negative ? 0ULL - (unsigned long long)m_units
                                                  : (unsigned long long)m_units;
    QString text = QString::number(magnitude / Scale);
    unsigned long long fraction = magnitude % Scale;
    if (fraction != 0) {
        // Leading zeros must be restored before trailing ones go: 5 units are "0005", not "5".
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return negative ? u'-' + text : text;
}

std::optional<Money> Money::plus(Money other) const
{
    return fromWide(Wide(m_units) + other.m_units);
}

std::optional<Money> Money::minus(Money other) const
{
    return fromWide(Wide(m_units) - other.m_units);
}

std::optional<Money> Money::times(std::int64_t count) const
{
    return fromWide(Wide(m_units) * count);
}

std::optional<Money> Money::times(double factor) const
{
    // Factors are decimal numbers with at most four places (0.9, 0.85); take them exactly so.
    const double scaled = factor * Scale;
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e18)
        return std::nullopt;
    // Rounding removes the binary error of the factor, so 0.85 counts as exactly 8500.
    const Wide scaledFactor = std::llround(scaled);
    return fromWide(divideRounded(Wide(m_units) * scaledFactor, Scale));
}

std::optional<Money> Money::dividedBy(Money divisor) const
{
    if (divisor.m_units == 0)
        return std::nullopt;
    // The scales of the two amounts cancel out, so one is multiplied back in: 10 / 4 is 100000 *
    // 10000 / 40000 = 25000, which is 2.5.
    return fromWide(divideRounded(Wide(m_units) * Scale, divisor.m_units));
}

std::optional<double> Money::ratioTo(Money divisor) const
{
    const auto quotient = dividedBy(divisor);
    if (!quotient)
        return std::nullopt;
    return quotient->toDouble();
}
