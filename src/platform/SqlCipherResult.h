#pragma once

#include <QList>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class SqlCipherResult;

// The driver's connection as its results see it. The driver's close() finalizes every statement and
// bumps `generation`, so a result that outlives the connection knows its statement is gone.
struct SqlCipherConnection
{
    sqlite3 *db = nullptr;
    quint64 generation = 0;
    // Set when a statement fails inside a transaction: its commit must then roll back, as on the server.
    bool transactionFailed = false;
    QList<SqlCipherResult *> results;   // every live result of the connection

    // A query part-way through its rows holds the file's state of its start; a write on that state
    // fails as busy once another connection has committed. Before a write or a transaction begins,
    // every other query reads its remaining rows into its cache and lets its statement go.
    void releaseSnapshots(const SqlCipherResult *writer);
};

// One statement of the QSQLCIPHER driver. Scrollable queries keep the rows fetched so far (the list
// models seek backwards); forward-only queries keep only the current row.
class SqlCipherResult : public QSqlResult
{
public:
    // What a column's declared type makes of its values.
    enum class ColumnKind { Untyped, Moment, Boolean, Integer, Real, Blob, Text };

    SqlCipherResult(const QSqlDriver *driver, std::shared_ptr<SqlCipherConnection> connection);
    ~SqlCipherResult() override;

    static ColumnKind kindOfDeclaredType(const QString &declaredType);
    static QMetaType metaTypeOf(ColumnKind kind);
    // Whether a bound value goes in as NULL (an invalid date or a null string counts as one).
    static bool isNullValue(const QVariant &value);
    // The stored text of a date, time or moment: "yyyy-MM-dd hh:mm:ss" in local time, a date as its
    // midnight.
    static QString temporalText(const QVariant &value);
    // Binds a value as a statement's parameter; SQLITE_MISMATCH for a value that has no stored form.
    static int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value);

    // Reads the rows not handed out yet into the cache and ends the statement's read.
    void readAhead();

protected:
    bool reset(const QString &query) override;
    bool prepare(const QString &query) override;
    bool exec() override;
    QVariant data(int column) override;
    bool isNull(int column) override;
    bool fetch(int row) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    int size() override;
    int numRowsAffected() override;
    QVariant lastInsertId() const override;
    QSqlRecord record() const override;
    void detachFromResultSet() override;

private:
    bool hasStatement();
    void finalize();
    void rewind();
    bool bindAll();
    bool advance(QList<QVariant> &rows);
    bool step(QList<QVariant> &rows);
    void noteFailure();
    bool fetchForward(int row);
    bool fetchCached(int row);
    bool fetchLastForward();
    void appendCurrentRow(QList<QVariant> &rows) const;
    QVariant columnValue(int column) const;
    QVariant real(double value) const;
    void buildRecord();
    int columnCount() const { return int(m_kinds.size()); }
    int cachedRows() const;
    bool fail(const QString &driverText);
    bool failWithEngineError(const QString &driverText);

    std::shared_ptr<SqlCipherConnection> m_connection;
    quint64 m_generation = 0;
    sqlite3_stmt *m_stmt = nullptr;
    QList<ColumnKind> m_kinds;
    QSqlRecord m_record;
    QList<QVariant> m_cache; // fetched rows one after another, columnCount() values each
    QList<QVariant> m_readAhead; // rows read by readAhead() and not handed out yet
    qsizetype m_readAheadNext = 0;
    bool m_ahead = false;    // the statement stands on a row not handed out yet
    int m_rowsAffected = -1;
};
