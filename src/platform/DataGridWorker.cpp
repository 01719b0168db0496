#include "DataGridWorker.h"

#include "Clock.h"
#include "SqlCipherDriver.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace {

QString errorText(const QSqlError &error)
{
    const QString database = error.databaseText();
    return database.isEmpty() ? error.driverText() : error.driverText() + u'\n' + database;
}

// How long a worker keeps its server connection with nothing to do.
constexpr int IdleCloseMs = 2000;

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

} // namespace

DataGridWorker::DataGridWorker(const QString &connectionName, QObject *parent)
    : QThread(parent)
    , m_source(connectionName)
    , m_closeWhenIdle(QSqlDatabase::database(connectionName, false).driverName() != QLatin1StringView(SqlCipher::DriverName))
{
    static const int registered = qRegisterMetaType<DataGridWorker::Result>();
    Q_UNUSED(registered);
    start();
}

DataGridWorker::~DataGridWorker()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.wakeAll();
    wait();
}

void DataGridWorker::post(const Job &job)
{
    QMutexLocker lock(&m_mutex);
    m_jobs.push_back(job);
    m_wake.wakeAll();
}

void DataGridWorker::replacePages(const Job &page)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_jobs, [](const Job &job) { return job.kind == Kind::Page; });
    if (m_running && m_running->sameAs(page))
        return;
    m_jobs.push_back(page);
    m_wake.wakeAll();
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
    bool open = false;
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
        const QString openError = open ? QString() : openConnection(name);
        open = openError.isEmpty();
        Result result = open ? execute(job, name) : Result{job.generation, job.kind, job.tag, job.span, job.fromEnd, {}, {}, openError};
        Q_EMIT answered(result);
    }
    closeConnection(name);
}

// Empty when the connection of that name is open; else why not (the next job tries again).
QString DataGridWorker::openConnection(const QString &name) const
{
    QSqlDatabase db = QSqlDatabase::cloneDatabase(m_source, name);
    if (!db.open()) {
        const QString error = errorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return error;
    }
    // A list's scans stream through the cache; a small one keeps two workers per grid light.
    if (db.driverName() == QLatin1StringView(SqlCipher::DriverName))
        QSqlQuery(db).exec(u"PRAGMA cache_size=-16384"_s);
    return {};
}

DataGridWorker::Result DataGridWorker::execute(const Job &job, const QString &connection)
{
    Result result{job.generation, job.kind, job.tag, job.span, job.fromEnd, {}, {}, {}};
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.setForwardOnly(true);
    bool ok = q.prepare(job.statement.text);
    for (const QVariant &value : job.statement.values)
        q.addBindValue(Clock::boundValue(value));
    ok = ok && q.exec();
    if (!ok) {
        result.error = errorText(q.lastError());
        return result;
    }
    const QSqlRecord record = q.record();
    result.fields = fieldNames(record);
    const int columns = record.count();
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(q.value(i));
        result.rows.append(std::move(row));
    }
    if (q.lastError().isValid())
        result.error = errorText(q.lastError());
    return result;
}
