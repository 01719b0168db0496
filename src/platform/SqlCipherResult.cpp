/*
 * Runs one SQL statement at a time for a Qt SQL query on an SQLCipher connection and turns Qt
 * values into stored ones and back. A statement is compiled by prepare(), which also fixes each
 * column's kind; exec() then binds the values and makes the first step, and the fetch methods pull
 * rows through advance() and step() into a flat list that data() indexes. The statement always
 * stands one row ahead of what has been handed out, and m_ahead says whether such a row is
 * waiting. Results of one connection share an SqlCipherConnection, through which a writer makes
 * the others read their remaining rows and through which close() invalidates their statements.
 */
#include "platform/SqlCipherResult.h"

#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlField>

#include <sqlcipher/sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Fixed-width fields make the text order of years 0 to 9999 the same as their order in time.
// Fractions of a second are dropped.
QString momentText(QDate date, QTime time)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                             time.hour(), time.minute(), time.second());
}

// Gives -1 unless both characters are ASCII digits. A month, day, hour, minute or second of -1
// then makes the QDate or QTime invalid, so callers need no check of their own for those.
int twoDigits(const char *text)
{
    const bool digits = text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9';
    return digits ? (text[0] - '0') * 10 + (text[1] - '0') : -1;
}

// "yyyy-MM-dd hh:mm:ss" or "yyyy-MM-dd" (midnight); anything else gives an invalid moment.
QDateTime parseMoment(const char *text, int size)
{
    // The length is tested first, so the fixed positions read below lie inside the text.
    if ((size != 10 && size != 19) || text[4] != '-' || text[7] != '-')
        return {};
    // The year is read in two halves, "2024" as 20 * 100 + 24. Each half needs its own check:
    // "202x" would otherwise give 2000 - 1 = 1999, a year QDate accepts.
    const int century = twoDigits(text);
    const int yearInCentury = twoDigits(text + 2);
    if (century < 0 || yearInCentury < 0)
        return {};
    const QDate date(century * 100 + yearInCentury, twoDigits(text + 5), twoDigits(text + 8));
    if (!date.isValid())
        return {};
    if (size == 10)
        return QDateTime(date, QTime(0, 0));
    if (text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return {};
    const QTime time(twoDigits(text + 11), twoDigits(text + 14), twoDigits(text + 17));
    return time.isValid() ? QDateTime(date, time) : QDateTime();
}

QString textAt(sqlite3_stmt *stmt, int column)
{
    // The text is fetched before its length: the fetch may convert the value to UTF-8, and the
    // byte count must be that of the converted text.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

QByteArray blobAt(sqlite3_stmt *stmt, int column)
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, column));
    // An empty blob comes back as a null pointer; keep it an empty, not a null, byte array.
    return QByteArray(data ? data : "", sqlite3_column_bytes(stmt, column));
}

QDateTime momentAt(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return parseMoment(text, sqlite3_column_bytes(stmt, column));
}

int bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    // The engine takes the length in bytes, not characters. SQLITE_TRANSIENT makes it copy the
    // text, since the string may be gone by the time the statement is stepped.
    return sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * sizeof(char16_t)),
                               SQLITE_TRANSIENT);
}

int bindBlob(sqlite3_stmt *stmt, int index, const QByteArray &bytes)
{
    // constData() is not null even for an empty array, so an empty array is stored as an empty
    // blob and not as NULL.
    return sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// Decides whether the text after the first statement may be ignored. "select 1; " passes, but a
// second semicolon or a comment after the first one counts as more text.
bool onlySpaceFollows(const char16_t *begin, const char16_t *end)
{
    return QStringView(begin, end).trimmed().isEmpty();
}

} // namespace

int SqlCipherResult::bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    // Nulls are sorted out first; a null of a known type would otherwise be converted below and
    // stored as 0 or an empty text.
    if (SqlCipherResult::isNullValue(value))
        return sqlite3_bind_null(stmt, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::Double: case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QByteArray:
        return bindBlob(stmt, index, value.toByteArray());
    case QMetaType::QDateTime: case QMetaType::QDate: case QMetaType::QTime:
        return bindText(stmt, index, SqlCipherResult::temporalText(value));
    default:
        // Other types go in as their string form if they have one. SQLITE_MISMATCH marks the rest,
        // so that callers can tell an unsupported type from an error of the engine.
        return value.canConvert<QString>() ? bindText(stmt, index, value.toString()) : SQLITE_MISMATCH;
    }
}

void SqlCipherConnection::releaseSnapshots(const SqlCipherResult *writer)
{
    // With a null writer every result reads ahead. Results without a waiting row return at once,
    // as step() gives false for them.
    for (SqlCipherResult *result : std::as_const(results)) {
        if (result != writer)
            result->readAhead();
    }
}

SqlCipherResult::SqlCipherResult(const QSqlDriver *driver, std::shared_ptr<SqlCipherConnection> connection)
    : QSqlResult(driver), m_connection(std::move(connection))
{
    // The list holds plain pointers, so each result must take itself out again in its destructor.
    m_connection->results.append(this);
}

SqlCipherResult::~SqlCipherResult()
{
    finalize();
    m_connection->results.removeOne(this);
}

// Only the listed names are recognized. "DECIMAL(10,2)" is cut to "DECIMAL", is not found and
// becomes Untyped, so its values follow their storage type; so do those of an expression, whose
// declared type is empty.
SqlCipherResult::ColumnKind SqlCipherResult::kindOfDeclaredType(const QString &declaredType)
{
    static const QHash<QString, ColumnKind> kinds = {
        {u"DATETIME"_s, ColumnKind::Moment},  {u"TIMESTAMP"_s, ColumnKind::Moment},
        {u"DATE"_s, ColumnKind::Moment},      {u"BOOLEAN"_s, ColumnKind::Boolean},
        {u"BOOL"_s, ColumnKind::Boolean},     {u"INTEGER"_s, ColumnKind::Integer},
        {u"BIGINT"_s, ColumnKind::Integer},   {u"INT"_s, ColumnKind::Integer},
        {u"SMALLINT"_s, ColumnKind::Integer}, {u"REAL"_s, ColumnKind::Real},
        {u"DOUBLE"_s, ColumnKind::Real},      {u"DOUBLE PRECISION"_s, ColumnKind::Real},
        {u"FLOAT"_s, ColumnKind::Real},       {u"BLOB"_s, ColumnKind::Blob},
        {u"TEXT"_s, ColumnKind::Text},        {u"VARCHAR"_s, ColumnKind::Text},
        {u"CHAR"_s, ColumnKind::Text},        {u"NVARCHAR"_s, ColumnKind::Text},
        {u"CHARACTER VARYING"_s, ColumnKind::Text},
    };
    // "varchar(20)" and "VARCHAR" alike: the type's name before any size, in any case.
    const QString name = declaredType.section(u'(', 0, 0).simplified().toUpper();
    return kinds.value(name, ColumnKind::Untyped);
}

QMetaType SqlCipherResult::metaTypeOf(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Moment: return QMetaType::fromType<QDateTime>();
    case ColumnKind::Boolean: return QMetaType::fromType<bool>();
    case ColumnKind::Integer: return QMetaType::fromType<qlonglong>();
    case ColumnKind::Real: return QMetaType::fromType<double>();
    case ColumnKind::Blob: return QMetaType::fromType<QByteArray>();
    case ColumnKind::Text: return QMetaType::fromType<QString>();
    case ColumnKind::Untyped: break;
    }
    return {};
}

bool SqlCipherResult::isNullValue(const QVariant &value)
{
    if (value.isNull())
        return true;
    // In Qt 6 a variant holding a null string or an invalid date is not itself null, so the
    // content is looked at too. An empty string that is not null stays a value.
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().isNull();
    case QMetaType::QByteArray: return value.toByteArray().isNull();
    case QMetaType::QDateTime: return !value.toDateTime().isValid();
    case QMetaType::QDate: return !value.toDate().isValid();
    case QMetaType::QTime: return !value.toTime().isValid();
    default: return false;
    }
}

QString SqlCipherResult::temporalText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        // Giving a date the form of a moment lets both be compared as text in one column.
        return momentText(value.toDate(), QTime(0, 0));
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        return QString::asprintf("%02d:%02d:%02d", time.hour(), time.minute(), time.second());
    }
    default: {
        // A moment given in UTC or with an offset is stored as the counter's clock shows it.
        const QDateTime moment = value.toDateTime().toLocalTime();
        return momentText(moment.date(), moment.time());
    }
    }
}

bool SqlCipherResult::reset(const QString &query)
{
    return prepare(query) && exec();
}

bool SqlCipherResult::prepare(const QString &query)
{
    finalize();
    sqlite3 *db = m_connection->db;
    if (!db)
        return fail(u"数据库没有打开"_s);
    // Noted together with the new statement, so that hasStatement() can tell later whether the
    // connection has been closed since.
    m_generation = m_connection->generation;
    const char16_t *text = reinterpret_cast<const char16_t *>(query.utf16());
    const void *tail = nullptr;
    // The length is in bytes. The tail will point into the query's own buffer, just behind the
    // first statement.
    const int rc = sqlite3_prepare16_v2(db, text, int(query.size() * sizeof(char16_t)), &m_stmt, &tail);
    if (rc != SQLITE_OK)
        return failWithEngineError(u"语句有误"_s);
    // Blank text or a mere comment compiles without error but yields no statement.
    if (!m_stmt)
        return fail(u"语句是空的"_s);
    if (!onlySpaceFollows(static_cast<const char16_t *>(tail), text + query.size())) {
        // The first statement did compile; it is dropped so that a later exec() cannot run it
        // alone.
        finalize();
        return fail(u"不能一次执行多条语句"_s);
    }
    buildRecord();
    return true;
}

bool SqlCipherResult::exec()
{
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    if (!hasStatement())
        return fail(u"语句没有准备好"_s);
    // The reset has to come first: the engine refuses to bind to a statement that is still
    // part-way through its rows.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    rewind();
    if (!bindAll())
        return false;
    // Only a write outside a transaction needs this here. This result is left out, as it has just
    // been reset and rewound.
    if (sqlite3_get_autocommit(m_connection->db) && !sqlite3_stmt_readonly(m_stmt))
        m_connection->releaseSnapshots(this);
    // The first step carries out a write completely, while a query merely arrives at its first
    // row, which stays waiting for the first fetch.
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        failWithEngineError(u"执行语句失败"_s);
        sqlite3_reset(m_stmt);
        return false;
    }
    m_ahead = rc == SQLITE_ROW;
    // With no row to hand out, the statement is reset at once so that it holds no read state open.
    if (!m_ahead)
        sqlite3_reset(m_stmt);
    // Having columns is what makes a statement a select, so a write that returns rows counts as
    // one and reports -1 affected rows.
    setSelect(columnCount() > 0);
    m_rowsAffected = isSelect() ? -1 : sqlite3_changes(m_connection->db);
    setActive(true);
    return true;
}

QVariant SqlCipherResult::data(int column)
{
    if (column < 0 || column >= columnCount())
        return {};
    // A forward-only query keeps just the current row.
    const qsizetype row = isForwardOnly() ? 0 : at();
    // Rows lie end to end: with three columns, row 2 and column 1 are at 2 * 3 + 1 = 7. Before the
    // first or after the last row at() is negative, and so is the index, for which value() gives
    // an invalid variant.
    return m_cache.value(row * columnCount() + column);
}

bool SqlCipherResult::isNull(int column)
{
    return data(column).isNull();
}

bool SqlCipherResult::fetch(int row)
{
    return isForwardOnly() ? fetchForward(row) : fetchCached(row);
}

bool SqlCipherResult::fetchFirst()
{
    return fetch(0);
}

bool SqlCipherResult::fetchLast()
{
    if (isForwardOnly())
        return fetchLastForward();
    // The last row is known only once all rows have been read, so a scrollable query caches its
    // whole result here.
    while (advance(m_cache)) {
    }
    return cachedRows() > 0 && fetchCached(cachedRows() - 1);
}

int SqlCipherResult::size()
{
    // Tells Qt that the size is unknown; the engine finds the number of rows only by stepping
    // through them.
    return -1;
}

int SqlCipherResult::numRowsAffected()
{
    return m_rowsAffected;
}

QVariant SqlCipherResult::lastInsertId() const
{
    if (!isActive() || !m_connection->db)
        return {};
    // The id belongs to the connection, not to this statement: it is that of the latest insert
    // made on it. Zero means there was none.
    const qint64 id = sqlite3_last_insert_rowid(m_connection->db);
    return id ? QVariant(qlonglong(id)) : QVariant();
}

QSqlRecord SqlCipherResult::record() const
{
    return m_record;
}

void SqlCipherResult::detachFromResultSet()
{
    // Ends the read but keeps the statement and its bindings. Clearing m_ahead and the rows read
    // ahead makes further fetches find no new rows.
    if (hasStatement())
        sqlite3_reset(m_stmt);
    m_ahead = false;
    m_readAhead.clear();
    m_readAheadNext = 0;
}

void SqlCipherResult::readAhead()
{
    // Calls step() and not advance(), which would take rows back out of the very list being
    // filled. The rows go to a list of their own because m_cache of a forward-only query may hold
    // just the current row.
    while (step(m_readAhead)) {
    }
}

bool SqlCipherResult::hasStatement()
{
    // After a close the pointer is stale and must be neither used nor finalized again. A statement
    // prepared in generation 3 is dropped once the connection is at 4.
    if (m_stmt && m_generation != m_connection->generation) {
        m_stmt = nullptr; // finalized by the driver's close()
        m_ahead = false;
    }
    return m_stmt != nullptr;
}

void SqlCipherResult::finalize()
{
    if (hasStatement())
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    // Without kinds columnCount() is 0, so data() yields nothing until the next prepare().
    // buildRecord() also relies on both lists being empty, since it appends.
    m_kinds.clear();
    m_record.clear();
    rewind();
}

// Clears only what was fetched; the statement itself is reset or finalized by the caller.
void SqlCipherResult::rewind()
{
    m_cache.clear();
    m_readAhead.clear();
    m_readAheadNext = 0;
    m_ahead = false;
    m_rowsAffected = -1;
}

bool SqlCipherResult::bindAll()
{
    const QList<QVariant> &values = boundValues();
    // The engine would silently take a missing parameter as NULL, so the counts must match
    // exactly.
    if (values.size() != sqlite3_bind_parameter_count(m_stmt))
        return fail(u"参数个数不对"_s);
    for (int i = 0; i < values.size(); ++i) {
        // The engine numbers parameters from 1, the list from 0.
        const int rc = bindValue(m_stmt, i + 1, values.at(i));
        if (rc == SQLITE_MISMATCH)
            return fail(u"不支持的参数类型"_s);
        if (rc != SQLITE_OK)
            return failWithEngineError(u"绑定参数失败"_s);
    }
    return true;
}

// Hands out the next row: one read ahead by readAhead(), else the statement's.
bool SqlCipherResult::advance(QList<QVariant> &rows)
{
    // Rows read ahead come first. The order holds because readAhead() runs the statement to its
    // end, leaving no later row to overtake them.
    if (m_readAheadNext < m_readAhead.size()) {
        for (const qsizetype end = m_readAheadNext + columnCount(); m_readAheadNext < end; ++m_readAheadNext)
            rows.append(std::move(m_readAhead[m_readAheadNext]));
        // The list is cleared only when used up; until then the index moves on, which avoids
        // shifting the remaining rows for each one handed out.
        if (m_readAheadNext == m_readAhead.size()) {
            m_readAhead.clear();
            m_readAheadNext = 0;
        }
        return true;
    }
    return step(rows);
}

// Hands out the row the statement stands on and steps on to the next one. Reading one row ahead
// finds the end as soon as the last row is handed out, and the reset there ends the statement's
// read snapshot: a query read to its last row no longer hides other processes' commits from this
// connection nor makes its next write fail as busy.
bool SqlCipherResult::step(QList<QVariant> &rows)
{
    if (!m_ahead || !hasStatement())
        return false;
    // The values must be copied before the step, which replaces the row they belong to.
    appendCurrentRow(rows);
    const int rc = sqlite3_step(m_stmt);
    m_ahead = rc == SQLITE_ROW;
    if (!m_ahead) {
        // The row appended above is still good, so the result is true even if the step failed. The
        // error is kept as the last error, and the next call returns false.
        if (rc != SQLITE_DONE)
            failWithEngineError(u"读取数据失败"_s);
        sqlite3_reset(m_stmt);
    }
    return true;
}

bool SqlCipherResult::fetchForward(int row)
{
    // Going back is impossible because earlier rows are gone. AfterLastRow is -2, below any row,
    // so without its own check the loop would start reading again.
    if (row < 0 || at() == QSql::AfterLastRow || row < at())
        return false;
    while (at() < row) {
        // Skipped rows are read and discarded: going from row 1 to row 4 reads rows 2, 3 and 4 and
        // keeps only the last.
        m_cache.clear();
        if (!advance(m_cache)) {
            setAt(QSql::AfterLastRow);
            return false;
        }
        setAt(at() + 1);
    }
    return true;
}

bool SqlCipherResult::fetchCached(int row)
{
    if (row < 0)
        return false;
    // Reads no further than needed: with 3 rows cached, asking for row 5 fetches three more. A row
    // already cached costs no step.
    while (cachedRows() <= row && advance(m_cache)) {
    }
    if (row >= cachedRows()) {
        setAt(QSql::AfterLastRow);
        return false;
    }
    setAt(row);
    return true;
}

bool SqlCipherResult::fetchLastForward()
{
    if (at() == QSql::AfterLastRow)
        return false;
    int row = at();
    // Each row is read into a separate list, so that m_cache still holds the last row when
    // advance() finds no more.
    QList<QVariant> next;
    while (advance(next)) {
        m_cache.swap(next);
        // After the swap this holds the previous row, and advance() appends.
        next.clear();
        ++row;
    }
    // Still negative only if the query stood before its first row and there was none to read.
    if (row < 0) {
        setAt(QSql::AfterLastRow);
        return false;
    }
    setAt(row);
    return true;
}

void SqlCipherResult::appendCurrentRow(QList<QVariant> &rows) const
{
    // Every row adds exactly columnCount() values, nulls included; the index arithmetic in data()
    // and advance() depends on it.
    for (int column = 0; column < columnCount(); ++column)
        rows.append(columnValue(column));
}

// The value by the column's declared type; a column without one (an expression) by what is stored.
QVariant SqlCipherResult::columnValue(int column) const
{
    const ColumnKind kind = m_kinds.at(column);
    // The storage type is asked for first, since reading a value as text or blob may convert it
    // and leave its type undefined.
    const int stored = sqlite3_column_type(m_stmt, column);
    if (stored == SQLITE_NULL)
        return kind == ColumnKind::Untyped ? QVariant() : QVariant(metaTypeOf(kind));
    // The declared kind wins over what is stored: the text "abc" in an INTEGER column reads as 0.
    switch (kind) {
    case ColumnKind::Moment: return momentAt(m_stmt, column);
    case ColumnKind::Boolean: return QVariant(sqlite3_column_int64(m_stmt, column) != 0);
    case ColumnKind::Integer: return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case ColumnKind::Real: return real(sqlite3_column_double(m_stmt, column));
    case ColumnKind::Blob: return blobAt(m_stmt, column);
    case ColumnKind::Text: return textAt(m_stmt, column);
    case ColumnKind::Untyped: break;
    }
    switch (stored) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT: return real(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB: return blobAt(m_stmt, column);
    default: return textAt(m_stmt, column);
    }
}

// Whole numbers stay 64-bit whatever the policy; the policy only says what becomes of fractions.
QVariant SqlCipherResult::real(double value) const
{
    switch (numericalPrecisionPolicy()) {
    // The fraction is cut off, not rounded: 2.7 becomes 2 and -2.7 becomes -2.
    case QSql::LowPrecisionInt32: return QVariant(int(value));
    case QSql::LowPrecisionInt64: return QVariant(qlonglong(value));
    default: return QVariant(value);
    }
}

void SqlCipherResult::buildRecord()
{
    for (int column = 0; column < sqlite3_column_count(m_stmt); ++column) {
        // Expressions have neither declared type nor table; the null pointers the engine returns
        // for them become empty strings.
        const ColumnKind kind = kindOfDeclaredType(QString::fromUtf8(sqlite3_column_decltype(m_stmt, column)));
        m_kinds.append(kind);
        m_record.append(QSqlField(QString::fromUtf8(sqlite3_column_name(m_stmt, column)), metaTypeOf(kind),
                                  QString::fromUtf8(sqlite3_column_table_name(m_stmt, column))));
    }
}

int SqlCipherResult::cachedRows() const
{
    // A statement without columns has no rows to count, and the test avoids dividing by zero.
    return columnCount() > 0 ? int(m_cache.size() / columnCount()) : 0;
}

// For failures found here and not by the engine, so there is no engine text or code to pass on.
// They count against an open transaction all the same.
bool SqlCipherResult::fail(const QString &driverText)
{
    setLastError(QSqlError(driverText, QString(), QSqlError::StatementError));
    noteFailure();
    return false;
}

bool SqlCipherResult::failWithEngineError(const QString &driverText)
{
    sqlite3 *db = m_connection->db;
    // The engine keeps only the error of the latest call on the connection, so this must run
    // before any other call, a reset included.
    setLastError(QSqlError(driverText, QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                           QString::number(sqlite3_extended_errcode(db))));
    noteFailure();
    return false;
}

// A statement that fails inside a transaction leaves the transaction's work incomplete, so its commit
// must not store the rest.
void SqlCipherResult::noteFailure()
{
    // The handle may be null here, as prepare() also reports a closed database through fail(). The
    // flag is only ever set in this class, not cleared.
    if (m_connection->db && !sqlite3_get_autocommit(m_connection->db))
        m_connection->transactionFailed = true;
}
