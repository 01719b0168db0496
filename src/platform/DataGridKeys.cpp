/*
 * Packs keys into a vector of 64-bit numbers until one arrives that is not a whole number, then
 * rewrites them all as UTF-8 text in a single buffer and stays with text. Reads go through either
 * layout, so a key appended as a number can come back as a string.
 */
#include "DataGridKeys.h"

#include <limits>

namespace {

// The PostgreSQL driver gives a bigint as qulonglong when it is not negative.
bool isWholeNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return true;
    case QMetaType::ULongLong:
        // A larger value would turn negative in toLongLong().
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    default:
        return false;
    }
}

} // namespace

// Whole numbers expected: text keys take what they need as they come.
void DataGridKeys::reserve(qsizetype keys)
{
    if (m_whole)
        m_numbers.reserve(size_t(qMax<qsizetype>(keys, 0)));
}

void DataGridKeys::append(const QVariant &key)
{
    if (m_whole && isWholeNumber(key)) {
        m_numbers.push_back(key.toLongLong());
        return;
    }
    // Earlier keys must move first, or this one would take their place in the order.
    if (m_whole)
        turnToText();
    m_text += key.toString().toUtf8();
    m_ends.push_back(m_text.size());
}

void DataGridKeys::turnToText()
{
    m_whole = false;
    for (qint64 number : m_numbers) {
        m_text += QByteArray::number(number);
        m_ends.push_back(m_text.size());
    }
    m_numbers = {};
}

qsizetype DataGridKeys::size() const
{
    return m_whole ? qsizetype(m_numbers.size()) : qsizetype(m_ends.size());
}

QVariant DataGridKeys::at(qsizetype index) const
{
    if (m_whole)
        return m_numbers[size_t(index)];
    // Keys 7, ab and c end at 1, 3 and 4, so index 1 starts at 1 and is 2 bytes long.
    const qsizetype begin = index == 0 ? 0 : m_ends[size_t(index) - 1];
    return QString::fromUtf8(m_text.constData() + begin, m_ends[size_t(index)] - begin);
}

QVariantList DataGridKeys::slice(qsizetype first, qsizetype count) const
{
    QVariantList keys;
    for (qsizetype i = qMax<qsizetype>(first, 0); i < qMin(first + count, size()); ++i)
        keys.append(at(i));
    return keys;
}
