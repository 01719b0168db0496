#include "FirstStartUpgrade.h"

#include "core/ConnectFailure.h"
#include "core/SchemaUpgrade.h"

#include <QEventLoop>
#include <QSqlDatabase>
#include <QThread>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using FirstStartUpgrade::Outcome;
using FirstStartUpgrade::Progress;
using Tell = std::function<void(const Progress &)>;

const QString UpgradeConnection = u"Rentavo-upgrade"_s;

// On the worker: the steps on a connection of the worker's own.
Outcome upgradeOnOwnConnection(const FirstStartUpgrade::Job &job, const QString &backupFile,
                               const SchemaUpgrade::StepStarted &stepStarted)
{
    QString error;
    Outcome outcome;
    {
        auto db = Connection::open(job.target, UpgradeConnection, job.options, &error);
        if (!db)
            return {false, ConnectFailure::reason(job.target.engine, error)};
        const SchemaUpgrade::Result upgrade = SchemaUpgrade::bringUpToDate(*db, job.moment, backupFile, stepStarted);
        outcome = {upgrade.ok, upgrade.error};
        db->close();
    }
    // Not Connection::close(): its hooks serve the windows' connections, on the windows' thread, and
    // no window reads on this one.
    QSqlDatabase::removeDatabase(UpgradeConnection);
    return outcome;
}

// On the worker: the copy of the data file, then the steps.
Outcome copyAndUpgrade(const FirstStartUpgrade::Job &job, const Tell &tell)
{
    const int copies = job.target.engine == Connection::Engine::Embedded ? 1 : 0;
    QString backupFile;
    if (copies > 0) {
        tell({0, copies + SchemaUpgrade::latestVersion() - job.fromVersion, u"正在备份数据库（升级前的备份）……"_s});
        const DataBackup::Result copy = DataBackup::backUp(job.target.file, job.target.password.toUtf8(), job.place,
                                                           DataBackup::Kind::BeforeUpgrade);
        if (!copy.ok)
            return {false, u"数据库需要升级，但升级前的备份没有成功，数据库没有改动: "_s + copy.error};
        backupFile = copy.file;
    }
    // The steps are counted again inside the upgrade: another counter may have run some meanwhile.
    const auto stepStarted = [&tell, copies](int step, const QString &what, int count) {
        const int first = SchemaUpgrade::latestVersion() - count;
        tell({copies + step - first, copies + count, u"正在升级数据库，第 %1 步：%2……"_s.arg(step).arg(what)});
    };
    return upgradeOnOwnConnection(job, backupFile, stepStarted);
}

} // namespace

namespace FirstStartUpgrade {

Outcome run(const Job &job, const ProgressHandler &progress)
{
    QEventLoop loop;
    // Handed over to this thread, in the order told, ahead of the worker's end.
    const Tell tell = [&loop, progress](const Progress &p) {
        if (progress)
            QMetaObject::invokeMethod(&loop, [progress, p] { progress(p); }, Qt::QueuedConnection);
    };
    Outcome outcome;
    const std::unique_ptr<QThread> worker(QThread::create([&] { outcome = copyAndUpgrade(job, tell); }));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    return outcome;
}

} // namespace FirstStartUpgrade
