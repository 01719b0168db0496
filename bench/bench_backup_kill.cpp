// Kill trials of the backups: `Rentavo --backup`, `Rentavo --restore` and the copy of a backup into the
// mirror folder (from the moment its part file shows there) are each killed (SIGKILL) at a random
// moment, until --runs kills of each have hit the command while it ran. After every kill the data file
// must be whole and hold the rows it held before or those of the copy put back, and every copy listed
// must be whole; then the same command, run again to its end, must succeed and leave no file that is
// neither the installation's nor a copy. Prints the counts; exits 1 when any trial failed.
//
//   bench_backup_kill [--folder DIR] [--runs N] [--rows N] [--seed N]
//
// The installation (a copy of the Rentavo next to this benchmark, its de.ini and a data file of --rows
// log rows) is made afresh in DIR (default /tmp/rentavo-bench-kill).
#include "core/BackupCopies.h"
#include "core/DataBackup.h"
#include "platform/CipherDatabase.h"
#include "platform/IniFile.h"
#include "support/BenchSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <sqlcipher/sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);
const QString Key = u"bench-kill-key"_s;

struct Installation
{
    QString folder;
    QString dataFile() const { return folder + u"/data.mdb"_s; }
    QString backups() const { return folder + u"/backup"_s; }
    QString mirror() const { return folder + u"/mirror"_s; }
    QString sources() const { return folder + u"/sources"_s; }
};

// The rows of the log in a file; -1 when the file does not open or fails its check.
qint64 logRows(const QString &file)
{
    if (!DataBackup::checkCopy(file, Key.toUtf8()).ok)
        return -1;
    CipherDatabase db;
    if (db.open(file, Key.toUtf8(), CipherDatabase::Access::ReadOnly) != SQLITE_OK)
        return -1;
    return db.run("select count(*) from 管理员日志").value_or(-1).toLongLong();
}

bool addLogRows(const QString &file, int rows)
{
    CipherDatabase db;
    const QByteArray insert = "insert into 管理员日志 (事件, 说明) with recursive n(i) as (select 1 union all "
                              "select i + 1 from n where i < " + QByteArray::number(rows)
                              + ") select 'bench', substr(hex(zeroblob(100)), 1, 200) from n";
    return db.open(file, Key.toUtf8()) == SQLITE_OK && db.run(insert.constData());
}

bool setUp(const Installation &shop, int rows)
{
    QDir(shop.folder).removeRecursively();
    if (!Bench::setUpInstallation(shop.folder, Key) || !addLogRows(shop.dataFile(), rows))
        return false;
    const QString program = QCoreApplication::applicationDirPath() + u"/../Rentavo"_s;
    if (!QFile::copy(program, shop.folder + u"/Rentavo"_s) || !QDir().mkpath(shop.sources()))
        return false;
    // Two copies to put back in turn: the file as it is, and with a thousand rows more.
    const QString a = shop.sources() + u"/a.mdb"_s, b = shop.sources() + u"/b.mdb"_s;
    IniFile(shop.folder + u"/de.ini"_s).setValue(u"backup"_s, u"Keep"_s, u"3"_s);
    return DataFileCopy::copy(shop.dataFile(), a, Key.toUtf8()).ok && addLogRows(shop.dataFile(), 1000)
           && DataFileCopy::copy(shop.dataFile(), b, Key.toUtf8()).ok;
}

// Files that are neither the installation's nor a copy.
QStringList strays(const Installation &shop)
{
    static const QSet<QString> installation = {u"de.ini"_s, u"defaults.ini"_s, u"Rentavo"_s, u"data.mdb"_s,
                                               u"data.mdb-wal"_s, u"data.mdb-shm"_s};
    QStringList found;
    for (const QString &name : QDir(shop.folder).entryList(QDir::Files | QDir::Hidden)) {
        if (!installation.contains(name))
            found.append(name);
    }
    for (const QString &folder : {shop.backups(), shop.mirror()}) {
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            if (!DataBackup::CopyName::parse(name))
                found.append(folder + u'/' + name);
        }
    }
    return found;
}

struct Counts
{
    int trials = 0, killed = 0, leftSomething = 0, liveDamaged = 0, liveWrongRows = 0, copyDamaged = 0,
        nextRunFailed = 0, straysAfterNextRun = 0;
    bool failed() const { return liveDamaged + liveWrongRows + copyDamaged + nextRunFailed + straysAfterNextRun > 0; }
};

// Where a kill falls: at a random moment of a full run's time (which follows the last run's, as the
// machine's load changes), from the command's start or, when a folder is watched, from the moment the
// command's part file shows in it.
struct Window
{
    double fullRunMs = 0;
    QString watched;
};

// Waits until a part file shows in the folder; false when the process ended first.
bool waitForPart(QProcess &p, const QString &folder)
{
    while (!p.waitForFinished(0)) {
        if (!QDir(folder).entryList({u"*.part"_s}, QDir::Files).isEmpty())
            return true;
        QThread::usleep(200);
    }
    return false;
}

class Trials
{
public:
    Trials(const Installation &shop, quint32 seed)
        : m_shop(shop)
        , m_random(seed)
    {
    }

    // Runs the command to its end; its time in ms (from the moment its part shows in `watched`, when
    // given), or -1 when it failed.
    double runToEnd(const QStringList &arguments, const QString &watched = {})
    {
        QElapsedTimer clock;
        clock.start();
        QProcess p;
        p.start(m_shop.folder + u"/Rentavo"_s, arguments);
        if (!watched.isEmpty() && p.waitForStarted() && waitForPart(p, watched))
            clock.restart();
        const bool ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok)
            out << "  failed: " << arguments.join(u' ') << ": " << p.readAllStandardError() << Qt::endl;
        return ok ? clock.nsecsElapsed() / 1e6 : -1;
    }

    // True when the command was still running when it was killed.
    bool killAfter(const QStringList &arguments, double delayMs, const QString &watched)
    {
        QProcess p;
        p.start(m_shop.folder + u"/Rentavo"_s, arguments);
        if (!p.waitForStarted())
            return false;
        // Taken while it runs: a process that has ended has none (and kill(0) would hit this group).
        const pid_t pid = pid_t(p.processId());
        if (!watched.isEmpty() && !waitForPart(p, watched))
            return false;
        QThread::usleep(static_cast<unsigned long>(delayMs * 1000));
        const bool running = !p.waitForFinished(0);
        if (running && pid > 0)
            ::kill(pid, SIGKILL);
        p.waitForFinished();
        return running;
    }

    // Kills the next command at a random moment until `runs` kills have hit it while it ran (at most
    // three times as many tries); the live file must then hold the rows before or rowsAfter(), and the
    // command run again must leave rowsAfter().
    Counts run(Window window, int runs, const std::function<QStringList()> &nextArguments,
               const std::function<qint64()> &rowsAfter)
    {
        Counts c;
        while (c.killed < runs && c.trials < 3 * runs) {
            ++c.trials;
            const QStringList arguments = nextArguments();
            const qint64 before = logRows(m_shop.dataFile());
            const qint64 after = rowsAfter();
            const double delay = m_random.generateDouble() * window.fullRunMs * 1.1;
            c.killed += killAfter(arguments, delay, window.watched) ? 1 : 0;
            const qint64 rows = logRows(m_shop.dataFile());
            c.liveDamaged += rows < 0 ? 1 : 0;
            c.liveWrongRows += rows >= 0 && rows != before && rows != after ? 1 : 0;
            c.copyDamaged += newCopiesDamaged();
            c.leftSomething += strays(m_shop).isEmpty() ? 0 : 1;
            const double fullRunMs = runToEnd(arguments, window.watched);
            c.nextRunFailed += fullRunMs < 0 || logRows(m_shop.dataFile()) != after ? 1 : 0;
            window.fullRunMs = fullRunMs > 0 ? fullRunMs : window.fullRunMs;
            c.copyDamaged += newCopiesDamaged();
            const QStringList left = strays(m_shop);
            if (!left.isEmpty())
                out << "  left after the next run: " << left.join(u", "_s) << Qt::endl;
            c.straysAfterNextRun += left.isEmpty() ? 0 : 1;
        }
        return c;
    }

private:
    // Copies not looked at before that fail their check.
    int newCopiesDamaged()
    {
        int damaged = 0;
        for (const QString &folder : {m_shop.backups(), m_shop.mirror()}) {
            for (const DataBackup::Copy &copy : DataBackup::copies(folder)) {
                const QString seen = copy.file + u'@' + QString::number(copy.size);
                if (m_checked.contains(seen))
                    continue;
                m_checked.insert(seen);
                if (!DataBackup::checkCopy(copy.file, Key.toUtf8()).ok) {
                    out << "  damaged copy: " << copy.file << Qt::endl;
                    ++damaged;
                }
            }
        }
        return damaged;
    }

    Installation m_shop;
    QRandomGenerator m_random;
    QSet<QString> m_checked;
};

void print(const QString &name, const Counts &c)
{
    out << name << ": " << c.trials << " kills, " << c.killed << " of them while it ran, " << c.leftSomething
        << " left files for the next run; live file damaged or missing " << c.liveDamaged << ", with other rows "
        << c.liveWrongRows << "; damaged copies " << c.copyDamaged << "; next run failed " << c.nextRunFailed
        << ", left stray files " << c.straysAfterNextRun << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"folder"_s, u"installation folder"_s, u"DIR"_s, u"/tmp/rentavo-bench-kill"_s});
    parser.addOption({u"runs"_s, u"kills of each command while it runs"_s, u"N"_s, u"100"_s});
    parser.addOption({u"rows"_s, u"log rows of the data file"_s, u"N"_s, u"20000"_s});
    parser.addOption({u"seed"_s, u"random seed"_s, u"N"_s, QString::number(QRandomGenerator::global()->generate())});
    parser.process(app);
    const Installation shop{parser.value(u"folder"_s)};
    const int runs = parser.value(u"runs"_s).toInt();
    const quint32 seed = parser.value(u"seed"_s).toUInt();
    if (!setUp(shop, parser.value(u"rows"_s).toInt())) {
        out << "could not set up " << shop.folder << Qt::endl;
        return 1;
    }
    out << "data file: " << QFileInfo(shop.dataFile()).size() / 1e6 << " MB; seed " << seed << Qt::endl;
    Trials trials(shop, seed);
    const QStringList backup = {u"--backup"_s};
    const double backupMs = trials.runToEnd(backup);
    const qint64 rows = logRows(shop.dataFile());
    const auto unchanged = [rows] { return rows; };

    bool restoringA = true;
    const QString a = shop.sources() + u"/a.mdb"_s, b = shop.sources() + u"/b.mdb"_s;
    const auto nextRestore = [&] {
        restoringA = !restoringA;
        return QStringList{u"--restore"_s, restoringA ? a : b};
    };
    const auto restoredRows = [&] { return logRows(restoringA ? a : b); };
    const double restoreMs = trials.runToEnd(nextRestore());
    const Counts backups = trials.run({backupMs}, runs, [&] { return backup; }, unchanged);
    const Counts restores = trials.run({restoreMs}, runs, nextRestore, restoredRows);

    // The kills of the mirror copy fall after the moment its part shows in the mirror folder.
    QDir().mkpath(shop.mirror());
    IniFile(shop.folder + u"/de.ini"_s).setValue(u"backup"_s, u"Mirror"_s, shop.mirror());
    const qint64 mirroredRows = logRows(shop.dataFile());
    const double mirrorMs = trials.runToEnd(backup, shop.mirror());
    const Counts mirrors = trials.run({mirrorMs, shop.mirror()}, runs, [&] { return backup; },
                                      [mirroredRows] { return mirroredRows; });
    out << "full runs: --backup " << backupMs << " ms, --restore " << restoreMs << " ms, the mirror copy "
        << mirrorMs << " ms" << Qt::endl;
    print(u"--backup"_s, backups);
    print(u"--restore"_s, restores);
    print(u"mirror copy"_s, mirrors);
    return backups.failed() || restores.failed() || mirrors.failed() ? 1 : 0;
}
