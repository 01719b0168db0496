#include "DataGridWorker.h"

#include "Clock.h"
#include "Connection.h"
#include "DatabaseError.h"
#include "ServerLink.h"
#include "SqlCipherDriver.h"
#include "SqlCipherOrder.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <malloc.h>

using namespace Qt::StringLiterals;

namespace {

// A data file worker's page cache: big enough for a list of a hundred thousand members or items. A
// list on a bigger table streams through a small one (see streamThroughSmallCache).
constexpr int CacheKib = 32768;
constexpr int StreamingCacheKib = 2048;

// How long a worker keeps its server connection with nothing to do: long enough that an operator's
// next search or filter in the same list does not open a new one (that cost 0.1 s on each).
constexpr int IdleCloseMs = 10000;
// Workers kept per connection between grids: one list's worth (each holds its cache).
constexpr int KeptPerConnection = 2;

// The allocator keeps memory that was freed for later use, in the thread's own pool for a worker;
// after a large read it would stay resident for as long as the program runs.
void giveBackFreedMemory()
{
    malloc_trim(0);
}

void closeConnection(const QString &name)
{
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

QStringList fieldNames(const QSqlRecord &record)
{
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i));
    return names;
}

// The workers no grid uses: kept ones by connection, and those given back beyond the kept number,
// which end once their statement is done. A connection's opening counts up each time it is closed:
// a worker of an earlier opening is not kept. Used from the main thread only.
struct Spare
{
    QHash<QString, QList<DataGridWorker *>> kept;
    QSet<DataGridWorker *> ending;
    QHash<QString, int> opening;
};

Spare &spare()
{
    static Spare workers;
    return workers;
}

QList<QVariantList> readRows(QSqlQuery &q, int columns)
{
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(q.value(i));
        rows.append(std::move(row));
    }
    return rows;
}

// Column 0 of every row, straight into the compact list: a million of them must not become rows.
std::shared_ptr<const DataGridKeys> readKeys(QSqlQuery &q)
{
    auto keys = std::make_shared<DataGridKeys>();
    while (q.next())
        keys->append(q.value(0));
    return keys;
}

} // namespace

DataGridWorker *DataGridWorker::take(const QString &connectionName)
{
    QList<DataGridWorker *> &kept = spare().kept[connectionName];
    return kept.isEmpty() ? new DataGridWorker(connectionName) : kept.takeLast();
}

void DataGridWorker::giveBack(DataGridWorker *worker)
{
    worker->endLease();
    disconnect(worker, &DataGridWorker::answered, nullptr, nullptr);
    QList<DataGridWorker *> &kept = spare().kept[worker->m_source];
    if (kept.size() < KeptPerConnection && worker->m_opening == spare().opening.value(worker->m_source)) {
        kept.append(worker);
        return;
    }
    spare().ending.insert(worker);
    connect(worker, &QThread::finished, worker, [worker] {
        spare().ending.remove(worker);
        delete worker;
    });
    worker->stop();
}

void DataGridWorker::prepare(const QString &connectionName, int count)
{
    if (QSqlDatabase::database(connectionName, false).driverName() != QLatin1StringView(SqlCipher::DriverName))
        return;
    QList<DataGridWorker *> &kept = spare().kept[connectionName];
    while (kept.size() < qMin(count, KeptPerConnection))
        kept.append(new DataGridWorker(connectionName));
}

void DataGridWorker::forget(const QString &connectionName)
{
    ++spare().opening[connectionName];
    const QList<DataGridWorker *> kept = spare().kept.take(connectionName);
    for (DataGridWorker *worker : kept)
        delete worker;
}

void DataGridWorker::stopAll()
{
    const auto kept = std::exchange(spare().kept, {});
    for (const QList<DataGridWorker *> &workers : kept) {
        for (DataGridWorker *worker : workers)
            delete worker;
    }
    const QSet<DataGridWorker *> ending = std::exchange(spare().ending, {});
    for (DataGridWorker *worker : ending) {
        disconnect(worker, &QThread::finished, nullptr, nullptr);
        delete worker;
    }
}

DataGridWorker::DataGridWorker(const QString &connectionName)
    : m_source(connectionName)
    , m_opening(spare().opening.value(connectionName))
    , m_closeWhenIdle(QSqlDatabase::database(connectionName, false).driverName() != QLatin1StringView(SqlCipher::DriverName))
{
    static const bool registered = [] {
        // Blocks of a megabyte or more (a sort's keys, a long list's rows) are mapped on their own and
        // go back to the system when freed. Left alone, the allocator raises that bound to the size
        // of the first large block freed, and the later ones stay resident in its pools for good.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        qRegisterMetaType<DataGridWorker::Result>();
        qAddPostRoutine(&DataGridWorker::stopAll);
        Connection::whenClosing(&DataGridWorker::forget);
        return true;
    }();
    Q_UNUSED(registered);
    start();
}

DataGridWorker::~DataGridWorker()
{
    stop();
    wait();
}

void DataGridWorker::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.wakeAll();
}

void DataGridWorker::endLease()
{
    QMutexLocker lock(&m_mutex);
    ++m_lease;
    m_jobs.clear();
}

void DataGridWorker::post(const Job &job)
{
    QMutexLocker lock(&m_mutex);
    m_jobs.push_back(job);
    m_jobs.back().lease = m_lease;
    m_wake.wakeAll();
}

void DataGridWorker::replacePages(const Job &page)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_jobs, [](const Job &job) { return job.kind == Kind::Page; });
    Job leased = page;
    leased.lease = m_lease;
    if (m_running && m_running->sameAs(leased))
        return;
    m_jobs.push_back(std::move(leased));
    m_wake.wakeAll();
}

// Under the lock, so that a grid that gives the worker back gets no answer after that.
void DataGridWorker::emitIfCurrent(const Job &job, const Result &result)
{
    QMutexLocker lock(&m_mutex);
    if (job.lease == m_lease)
        Q_EMIT answered(result);
}

void DataGridWorker::dropPending()
{
    QMutexLocker lock(&m_mutex);
    m_jobs.clear();
}

// Pages come first: they are what the operator waits to see. With mayIdle, Idle when no job has come
// for IdleCloseMs.
DataGridWorker::Next DataGridWorker::nextJob(Job *job, bool mayIdle)
{
    QMutexLocker lock(&m_mutex);
    m_running.reset();
    const QDeadlineTimer idleAt = mayIdle ? QDeadlineTimer(IdleCloseMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    while (!m_stopping && m_jobs.empty()) {
        if (!m_wake.wait(&m_mutex, idleAt) && idleAt.hasExpired() && m_jobs.empty() && !m_stopping)
            return Next::Idle;
    }
    if (m_stopping)
        return Next::Stop;
    auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [](const Job &j) { return j.kind == Kind::Page; });
    if (it == m_jobs.end())
        it = m_jobs.begin();
    *job = std::move(*it);
    m_jobs.erase(it);
    m_running = *job;
    return Next::Job;
}

void DataGridWorker::run()
{
    const QString name = m_source + u"-grid-"_s + QString::number(quintptr(this), 16);
    // Opened at once: the grid's first statement follows straight away, or the worker is prepared.
    QString openError = openConnection(name);
    bool open = openError.isEmpty();
    Job job;
    for (;;) {
        const Next next = nextJob(&job, open && m_closeWhenIdle);
        if (next == Next::Stop)
            break;
        if (next == Next::Idle) {
            closeConnection(name);
            open = false;
            continue;
        }
        if (open && ServerLink::of(QSqlDatabase::database(name, false)) != ServerLink::State::Up) {
            closeConnection(name);   // the server restarted meanwhile: the job runs on a new link
            open = false;
        }
        if (!open) {
            openError = openConnection(name);
            open = openError.isEmpty();
        }
        if (open)
            sizeCacheForList(name, job.lease);
        const long long pagesBefore = open ? SqlCipher::pagesRead(QSqlDatabase::database(name, false)) : 0;
        Result result = open ? execute(job, name) : Result{job.generation, job.kind, job.tag, job.span, job.read, {}, {}, {}, openError};
        result.cycledCache = open && cycledCache(name, pagesBefore);
        emitIfCurrent(job, result);
        if (result.cycledCache)
            streamThroughSmallCache(name);
        else if (job.kind == Kind::Keys)
            giveBackFreedMemory();   // what the sort had in use
    }
    closeConnection(name);
}

// Empty when the connection of that name is open; else why not (the next job tries again).
QString DataGridWorker::openConnection(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::cloneDatabase(m_source, name);
    if (!db.open()) {
        const QString error = DatabaseError::describe(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return error;
    }
    if (db.driverName() == QLatin1StringView(SqlCipher::DriverName)) {
        QSqlQuery q(db);
        q.exec(u"PRAGMA page_size"_s);
        m_pageSize = q.next() ? q.value(0).toInt() : 0;
        m_cacheKib = 0;
        setCache(name, CacheKib);
    }
    return {};
}

void DataGridWorker::setCache(const QString &connection, int kib)
{
    if (m_pageSize <= 0 || kib == m_cacheKib)
        return;
    QSqlQuery(QSqlDatabase::database(connection, false)).exec(u"PRAGMA cache_size=-%1"_s.arg(kib));
    m_cacheKib = kib;
}

// Each list starts with the large cache, unless it is known to be on a table too big for it.
void DataGridWorker::sizeCacheForList(const QString &connection, int lease)
{
    if (lease != m_cacheLease) {
        setCache(connection, CacheKib);
        m_cacheLease = lease;
    }
    QMutexLocker lock(&m_mutex);
    const bool streams = m_streamingLease == lease;
    lock.unlock();
    if (streams)
        streamThroughSmallCache(connection);
}

// A statement that read more pages than the cache holds has cycled it through: its table is too big
// to keep, and the next read of it misses all the same.
bool DataGridWorker::cycledCache(const QString &connection, long long pagesBefore) const
{
    return m_pageSize > 0 && m_cacheKib != StreamingCacheKib
        && SqlCipher::pagesRead(QSqlDatabase::database(connection, false)) - pagesBefore > m_cacheKib * 1024LL / m_pageSize;
}

// For the rest of the list the worker reads through a small cache: filling a large one again on each
// read costs more than it saves (the system hands its memory out page by page), and the memory goes
// back to the system.
void DataGridWorker::streamThroughSmallCache(const QString &connection)
{
    if (m_pageSize <= 0 || m_cacheKib == StreamingCacheKib)
        return;
    setCache(connection, StreamingCacheKib);
    SqlCipher::releaseCache(QSqlDatabase::database(connection, false));
    giveBackFreedMemory();
}

void DataGridWorker::streamFromNowOn()
{
    QMutexLocker lock(&m_mutex);
    m_streamingLease = m_lease;
}

DataGridWorker::Result DataGridWorker::execute(const Job &job, const QString &connection)
{
    if (job.orderHere)
        return sortKeys(job, connection);
    Result result{job.generation, job.kind, job.tag, job.span, job.read, {}, {}, {}, {}};
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.setForwardOnly(true);
    bool ok = q.prepare(job.statement.text);
    for (const QVariant &value : job.statement.values)
        q.addBindValue(Clock::boundValue(value));
    ok = ok && q.exec();
    if (!ok) {
        result.error = DatabaseError::describe(q.lastError());
        return result;
    }
    result.fields = fieldNames(q.record());
    if (job.kind == Kind::Keys)
        result.keys = readKeys(q);
    else
        result.rows = readRows(q, int(result.fields.size()));
    if (q.lastError().isValid())
        result.error = DatabaseError::describe(q.lastError());
    return result;
}

DataGridWorker::Result DataGridWorker::sortKeys(const Job &job, const QString &connection)
{
    Result result{job.generation, job.kind, job.tag, job.span, job.read, {}, {}, {}, {}};
    QVariantList values;
    for (const QVariant &value : job.statement.values)
        values.append(Clock::boundValue(value));
    // What the window no longer uses goes back before the sort takes its share.
    giveBackFreedMemory();
    auto keys = std::make_shared<DataGridKeys>();
    keys->reserve(job.span);
    result.error = SqlCipher::orderedKeys(QSqlDatabase::database(connection, false), job.statement.text, values,
                                          *job.orderHere, job.span, [&keys](const QVariant &key) { keys->append(key); });
    result.keys = std::move(keys);
    return result;
}
