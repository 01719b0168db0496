// A backup of a shop's data file while a counter commits every 100 ms (the time of the copy and the
// longest commit during it), then the restore of that copy.
//
//   bench_backup [--folder DIR]    (an installation with its data.mdb, e.g. the one bench_records makes)
#include "core/DataBackup.h"
#include "platform/Connection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);
const QString Password = u"864209753"_s;   // the data file key generate_data uses by default

struct Commits
{
    std::atomic<bool> stop = false;
    std::atomic<int> count = 0;
    std::atomic<qint64> longestNs = 0;
};

// A counter committing one log row every 100 ms on a connection of its own.
void commitEvery100ms(const QString &file, Commits &commits)
{
    Connection::Target target;
    target.file = file;
    target.password = Password;
    {
        auto db = Connection::open(target, u"counter"_s, {}, nullptr);
        if (!db)
            return;
        QSqlQuery q(*db);
        while (!commits.stop) {
            QElapsedTimer clock;
            clock.start();
            db->transaction();
            q.exec(u"insert into 管理员日志 (事件, 说明) values ('bench', 'commit')"_s);
            db->commit();
            const qint64 ns = clock.nsecsElapsed();
            commits.longestNs = std::max(commits.longestNs.load(), ns);
            ++commits.count;
            QThread::msleep(100);
        }
    }
    Connection::close(u"counter"_s);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"folder"_s, u"installation folder"_s, u"DIR"_s, u"/tmp/rentavo-bench-records"_s});
    parser.process(app);
    const QString file = parser.value(u"folder"_s) + u"/data.mdb"_s;
    const DataBackup::Place place{parser.value(u"folder"_s) + u"/bench-backup"_s, 3};
    out << "data file: " << QFileInfo(file).size() / 1e6 << " MB" << Qt::endl;

    Commits commits;
    QThread *counter = QThread::create([&] { commitEvery100ms(file, commits); });
    counter->start();
    QThread::msleep(500);
    commits.longestNs = 0;
    const int before = commits.count;
    QElapsedTimer clock;
    clock.start();
    const DataBackup::Result copy = DataBackup::backUp(file, Password.toUtf8(), place, DataBackup::Kind::ByHand);
    const double backupMs = clock.nsecsElapsed() / 1e6;
    const int during = commits.count - before;
    const double longestMs = commits.longestNs / 1e6;
    commits.stop = true;
    counter->wait();
    delete counter;
    if (!copy.ok) {
        out << "backup failed: " << copy.error << Qt::endl;
        return 1;
    }
    out << "backup (copy and check): " << backupMs << " ms; commits meanwhile: " << during
        << "; longest commit: " << longestMs << " ms" << Qt::endl;

    clock.restart();
    const DataBackup::Result restored = DataBackup::restore(file, Password.toUtf8(), copy.file, place);
    out << "restore (check, keep the current file, replace): " << clock.nsecsElapsed() / 1e6 << " ms"
        << (restored.ok ? QString() : u" failed: "_s + restored.error) << Qt::endl;
    return restored.ok ? 0 : 1;
}
