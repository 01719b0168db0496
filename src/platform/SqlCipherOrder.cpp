#include "SqlCipherOrder.h"

#include "SqlCipherDriver.h"
#include "SqlCipherResult.h"

#include <QSqlDatabase>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include <sqlcipher/sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// A row's place in the order by one column, made to compare quickly: the class of its value, and
// its first sixteen bytes (text, blobs) or its value as a double and what the double misses of it
// (numbers), laid out so that comparing them as unsigned numbers gives the engine's order. Only
// ties between two long texts look further.
struct Entry
{
    quint64 high = 0;
    quint64 low = 0;
    quint32 row = 0;
    quint8 rank = 0;   // Rank
    quint8 size = 0;   // numbers: 1 for an integer; text and blobs: the length, or Long
};

enum Rank : quint8 { Null, Number, Text, Blob };
constexpr quint8 Long = 17;   // a text or blob longer than the sixteen bytes an entry holds
constexpr size_t HeldBytes = 16;
constexpr quint64 SignBit = quint64(1) << 63;

quint64 orderBits(double value)
{
    const auto bits = std::bit_cast<quint64>(value == 0 ? 0.0 : value);   // -0 equals 0
    return bits & SignBit ? ~bits : bits | SignBit;
}

double doubleOf(quint64 orderBits)
{
    return std::bit_cast<double>(orderBits & SignBit ? orderBits & ~SignBit : ~orderBits);
}

// The engine compares an integer with a real by their exact values. An integer beyond 2^53 that
// rounds to a double keeps the difference (a few units) so that it still compares exactly with both.
Entry integerEntry(qint64 value, quint32 row)
{
    const double rounded = double(value);
    const auto missed = qint64(__int128(value) - __int128(rounded));
    return {orderBits(rounded), quint64(missed) ^ SignBit, row, Number, 1};
}

Entry realEntry(double value, quint32 row)
{
    return {orderBits(value), SignBit, row, Number, 0};
}

qint64 integerOf(const Entry &entry)
{
    return qint64(__int128(doubleOf(entry.high)) + qint64(entry.low ^ SignBit));
}

quint64 bigEndian(const unsigned char *bytes, size_t size)
{
    quint64 value = 0;
    for (size_t i = 0; i < 8; ++i)
        value = value << 8 | (i < size ? bytes[i] : 0);
    return value;
}

template<typename T>
int threeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The values of one column of a statement's rows, an entry each, and the whole of the long ones.
class SortColumn
{
public:
    void append(sqlite3_stmt *stmt, int column, quint32 row)
    {
        Entry entry{0, 0, row, Null, 0};
        switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: entry = integerEntry(sqlite3_column_int64(stmt, column), row); break;
        case SQLITE_FLOAT: entry = realEntry(sqlite3_column_double(stmt, column), row); break;
        case SQLITE_TEXT: appendBytes(&entry, sqlite3_column_text(stmt, column), sqlite3_column_bytes(stmt, column), Text); break;
        default:
            appendBytes(&entry, static_cast<const unsigned char *>(sqlite3_column_blob(stmt, column)),
                        sqlite3_column_bytes(stmt, column), Blob);
            break;
        }
        m_entries.push_back(entry);
    }

    void append(const Entry &entry) { m_entries.push_back(entry); }
    void reserve(qsizetype rows) { m_entries.reserve(size_t(qMax<qsizetype>(rows, 0))); }
    std::vector<Entry> &entries() { return m_entries; }
    const std::vector<Entry> &entries() const { return m_entries; }

    // As the engine's BINARY comparison of the two values.
    int compare(const Entry &a, const Entry &b) const
    {
        if (a.rank != b.rank)
            return threeWay(a.rank, b.rank);
        if (a.high != b.high)
            return threeWay(a.high, b.high);
        if (a.low != b.low)
            return threeWay(a.low, b.low);
        if (a.rank == Null || a.rank == Number)
            return 0;
        // A value of sixteen bytes or fewer that starts as another one comes first.
        return a.size == Long && b.size == Long ? longBytes(a.row).compare(longBytes(b.row)) : threeWay(a.size, b.size);
    }

    // The value an entry was made from.
    QVariant value(const Entry &entry) const
    {
        switch (entry.rank) {
        case Null: return {};
        case Number: return entry.size ? QVariant(qlonglong(integerOf(entry))) : QVariant(doubleOf(entry.high));
        case Text: {
            const QByteArray bytes = bytesOf(entry);
            return QString::fromUtf8(bytes);
        }
        default: return bytesOf(entry);
        }
    }

private:
    void appendBytes(Entry *entry, const unsigned char *bytes, int size, Rank rank)
    {
        const auto length = size_t(size);
        entry->rank = rank;
        entry->high = bigEndian(bytes, length);
        entry->low = length > 8 ? bigEndian(bytes + 8, length - 8) : 0;
        entry->size = length > HeldBytes ? Long : quint8(length);
        if (length <= HeldBytes)
            return;
        if (m_longAt.size() <= entry->row)
            m_longAt.resize(entry->row + 1, -1);
        m_longAt[entry->row] = m_long.size();
        m_long.append(reinterpret_cast<const char *>(&size), sizeof size);
        m_long.append(reinterpret_cast<const char *>(bytes), size);
    }

    QByteArray bytesOf(const Entry &entry) const
    {
        if (entry.size == Long) {
            const std::string_view bytes = longBytes(entry.row);
            return QByteArray(bytes.data(), qsizetype(bytes.size()));
        }
        QByteArray bytes(entry.size, Qt::Uninitialized);
        for (int i = 0; i < entry.size; ++i)
            bytes[i] = char((i < 8 ? entry.high : entry.low) >> (56 - 8 * (i % 8)));
        return bytes;
    }

    std::string_view longBytes(quint32 row) const
    {
        const char *at = m_long.constData() + m_longAt[row];
        int size = 0;
        std::memcpy(&size, at, sizeof size);
        return {at + sizeof size, size_t(size)};
    }

    std::vector<Entry> m_entries;
    std::vector<qint64> m_longAt;   // by row: where a long value starts in m_long
    QByteArray m_long;
};

// The keys of a statement's rows by row: whole numbers as such while they all are, else entries.
class KeyColumn
{
public:
    void append(sqlite3_stmt *stmt, int column)
    {
        const auto row = quint32(m_numbers.size() + m_other.entries().size());
        if (m_other.entries().empty() && sqlite3_column_type(stmt, column) == SQLITE_INTEGER) {
            const qint64 key = sqlite3_column_int64(stmt, column);
            m_rise = m_rise && (m_numbers.empty() || key > m_numbers.back());
            m_numbers.push_back(key);
            return;
        }
        m_rise = false;
        if (!m_numbers.empty())
            turnToEntries();
        m_other.append(stmt, column, row);
    }

    void reserve(qsizetype rows) { m_numbers.reserve(size_t(qMax<qsizetype>(rows, 0))); }

    // Whole numbers that rise row by row: the row number orders them too.
    bool rise() const { return m_rise; }

    int compare(quint32 a, quint32 b) const
    {
        if (m_other.entries().empty())
            return threeWay(m_numbers[a], m_numbers[b]);
        return m_other.compare(m_other.entries()[a], m_other.entries()[b]);
    }

    QVariant value(quint32 row) const
    {
        return m_other.entries().empty() ? QVariant(qlonglong(m_numbers[row])) : m_other.value(m_other.entries()[row]);
    }

private:
    void turnToEntries()
    {
        for (size_t row = 0; row < m_numbers.size(); ++row)
            m_other.append(integerEntry(m_numbers[row], quint32(row)));
        m_numbers = {};
    }

    std::vector<qint64> m_numbers;
    SortColumn m_other;
    bool m_rise = true;
};

QString engineError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

} // namespace

QString SqlCipher::orderedKeys(const QSqlDatabase &db, const QString &statement, const QVariantList &values,
                               Qt::SortOrder order, qsizetype expectedRows,
                               const std::function<void(const QVariant &key)> &take)
{
    sqlite3 *handle = handleOf(db);
    if (!handle)
        return u"数据库未打开"_s;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = statement.toUtf8();
    if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        return engineError(handle);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalizer(stmt, sqlite3_finalize);
    for (int i = 0; i < values.size(); ++i) {
        if (SqlCipherResult::bindValue(stmt, i + 1, values[i]) != SQLITE_OK)
            return u"不支持的参数类型"_s;
    }
    // Sorted by the key alone, the key is the sort value.
    const int sortColumn = sqlite3_column_count(stmt) > 1 ? 1 : 0;
    KeyColumn keys;
    SortColumn sortValues;
    keys.reserve(expectedRows);
    sortValues.reserve(expectedRows);
    quint32 rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        keys.append(stmt, 0);
        sortValues.append(stmt, sortColumn, rows);
        ++rows;
    }
    if (rc != SQLITE_DONE)
        return engineError(handle);
    const int direction = order == Qt::DescendingOrder ? -1 : 1;
    // Rows of equal sort value by key, ascending whatever the order.
    std::vector<Entry> &entries = sortValues.entries();
    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        const int byValue = direction * sortValues.compare(a, b);
        if (byValue != 0)
            return byValue < 0;
        return keys.rise() ? a.row < b.row : keys.compare(a.row, b.row) < 0;
    });
    for (const Entry &entry : entries)
        take(keys.value(entry.row));
    return {};
}
