// Copies of the data file: taken while others write, checked before anything older goes, put back
// only whole and only while no one holds the file.
#include "core/DataBackup.h"
#include "core/Session.h"
#include "platform/Connection.h"
#include "platform/DataFileCopy.h"
#include "support/TestSupport.h"
#include "system/BackupUt.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <atomic>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Key = TestShop::DatabasePassword.toUtf8();

QString dataFile(const TestShop &shop) { return shop.folder() + u"/data.mdb"_s; }

DataBackup::Place placeIn(const TestShop &shop, int keep = 30)
{
    return {shop.folder() + u"/backup"_s, keep};
}

// Rows of the log in a file, read through a connection of its own.
qlonglong rowsIn(const QString &file, const QString &event = {})
{
    Connection::Target target;
    target.file = file;
    target.password = TestShop::DatabasePassword;
    qlonglong rows = -1;
    {
        const auto db = Connection::open(target, u"count"_s, {}, nullptr);
        if (db) {
            QSqlQuery q(*db);
            q.prepare(u"select count(*) from 管理员日志 where 事件 like ?"_s);
            q.addBindValue(event.isEmpty() ? u"%"_s : event + u"%"_s);
            if (q.exec() && q.next())
                rows = q.value(0).toLongLong();
        }
    }
    Connection::close(u"count"_s);
    return rows;
}

void addRows(TestShop &shop, int count)
{
    shop.exec(u"begin"_s);
    for (int i = 0; i < count; ++i)
        shop.exec(u"insert into 管理员日志 (事件, 说明) values ('old', ?)"_s, {QString(200, u'x')});
    shop.exec(u"commit"_s);
}

// Runs the work in a child process and kills it after the delay; true when it was cut off.
bool killedAfter(int delayMs, const std::function<void()> &work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    QThread::usleep(static_cast<unsigned long>(delayMs) * 1000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserConfig(); }

    // Another connection commits pairs of rows throughout the copy: the copy opens with the key and
    // holds only whole pairs.
    void copyWhileAnotherConnectionWrites()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        addRows(shop, 2000);
        std::atomic<bool> stop = false;
        std::atomic<int> pairs = 0;
        QThread *writer = QThread::create([&] {
            Connection::Target target;
            target.file = dataFile(shop);
            target.password = TestShop::DatabasePassword;
            {
                auto db = Connection::open(target, u"writer"_s, {}, nullptr);
                if (!db)
                    return;
                QSqlQuery q(*db);
                for (int n = 0; !stop; ++n) {
                    db->transaction();
                    for (const QString &event : {u"A"_s, u"B"_s}) {
                        q.prepare(u"insert into 管理员日志 (事件, 说明) values (?, ?)"_s);
                        q.addBindValue(event);
                        q.addBindValue(n);
                        q.exec();
                    }
                    if (db->commit())
                        ++pairs;
                }
            }
            Connection::close(u"writer"_s);
        });
        writer->start();
        QTRY_VERIFY(pairs > 5);
        const DataBackup::Result result = DataBackup::backUp(dataFile(shop), Key, placeIn(shop));
        stop = true;
        writer->wait();
        delete writer;

        QVERIFY2(result.ok, qPrintable(result.error));
        const QFile::Permissions mode = QFile::permissions(result.file);
        QVERIFY(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(!(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
        QVERIFY(DataFileCopy::check(result.file, Key).ok);
        const qlonglong a = rowsIn(result.file, u"A"_s);
        QVERIFY(a > 0);
        QCOMPARE(rowsIn(result.file, u"B"_s), a);
        QCOMPARE(rowsIn(result.file, u"old"_s), 2000);
        QVERIFY(!DataFileCopy::check(result.file, "wrong key").ok);
    }

    // Copies beyond the number kept go, newest stay; a copy that fails never removes an older one
    // and leaves nothing a restore could offer.
    void failedCopyRemovesNothing()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QStringList taken;
        for (int day = 1; day <= 3; ++day) {
            StoppedClock clock(QDateTime(QDate(2026, 12, day), QTime(9, 0)));
            const DataBackup::Result r = DataBackup::backUp(dataFile(shop), Key, placeIn(shop, 2));
            QVERIFY2(r.ok, qPrintable(r.error));
            taken.append(r.file);
        }
        QList<DataBackup::Copy> copies = DataBackup::copies(placeIn(shop).folder);
        QCOMPARE(copies.size(), 2);
        QCOMPARE(copies[0].file, taken[2]);
        QCOMPARE(copies[1].file, taken[1]);

        // Copies taken within one second are told apart by their number, newest first.
        StoppedClock sameSecond(QDateTime(QDate(2026, 12, 3), QTime(9, 0)));
        const DataBackup::Result again = DataBackup::backUp(dataFile(shop), Key, placeIn(shop, 5));
        QVERIFY2(again.ok, qPrintable(again.error));
        QVERIFY(again.file.endsWith(u"data-20261203-090000-2.mdb"_s));
        QCOMPARE(DataBackup::copies(placeIn(shop).folder).first().file, again.file);
        QVERIFY(DataBackup::hasCopyOf(placeIn(shop).folder, QDate(2026, 12, 3)));
        QVERIFY(!DataBackup::hasCopyOf(placeIn(shop).folder, QDate(2026, 12, 1)));

        sameSecond.set(QDateTime(QDate(2026, 12, 4), QTime(9, 0)));
        const DataBackup::Result failed = DataBackup::backUp(dataFile(shop), "wrong key", placeIn(shop, 1));
        QVERIFY(!failed.ok);
        QVERIFY(!failed.error.isEmpty());
        QCOMPARE(DataBackup::copies(placeIn(shop).folder).size(), 3);
        QCOMPARE(QDir(placeIn(shop).folder).entryList(QDir::Files).size(), 3);
    }

    // A damaged copy is refused and the data file stays; a good one is refused while another
    // program holds the file, and put back once it is let go, the current file kept as a copy.
    void restoreOnlyWholeAndOnlyAlone()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addRows(shop, 10);
        const DataBackup::Result copy = DataBackup::backUp(dataFile(shop), Key, placeIn(shop));
        QVERIFY2(copy.ok, qPrintable(copy.error));
        addRows(shop, 5);

        const QString damaged = placeIn(shop).folder + u"/data-20261201-090000.mdb"_s;
        QVERIFY(QFile::copy(copy.file, damaged));
        {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(f.size() / 2);
            f.write(QByteArray(4096, '\x5a'));
        }
        Session::close();
        DataBackup::Result r = DataBackup::restore(dataFile(shop), Key, damaged, placeIn(shop));
        QVERIFY(!r.ok);
        QCOMPARE(rowsIn(dataFile(shop), u"old"_s), 15);

        QVERIFY(Session::open());
        r = DataBackup::restore(dataFile(shop), Key, copy.file, placeIn(shop));
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(u"其他程序"_s), qPrintable(r.error));
        QCOMPARE(shop.scalar(u"select count(*) from 管理员日志 where 事件 = 'old'"_s).toInt(), 15);

        Session::close();
        const int copiesBefore = int(DataBackup::copies(placeIn(shop).folder).size());
        r = DataBackup::restore(dataFile(shop), Key, copy.file, placeIn(shop));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rowsIn(dataFile(shop), u"old"_s), 10);
        QCOMPARE(int(DataBackup::copies(placeIn(shop).folder).size()), copiesBefore + 1);
        QCOMPARE(rowsIn(DataBackup::copies(placeIn(shop).folder).first().file, u"old"_s), 15);
        QVERIFY(!QFile::exists(dataFile(shop) + u"-wal"_s) || DataFileCopy::check(dataFile(shop), Key).ok);
    }

    // The day's copy is taken once a day; when it cannot be written the counter goes on, and the
    // failure is told and logged, once.
    void dailyCopyOnceADayFailureLogged()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        StoppedClock clock(QDateTime(QDate(2026, 12, 15), QTime(8, 0)));
        auto runDaily = [&](QStringList *failures) {
            DailyBackup *daily = DailyBackup::startIfDue(nullptr);
            if (!daily)
                return false;
            bool finished = false;
            connect(daily, &DailyBackup::failed, daily, [failures](const QString &why) { failures->append(why); });
            connect(daily, &DailyBackup::finished, daily, [&finished] { finished = true; });
            const bool done = QTest::qWaitFor([&] { return finished; }, 60000);
            delete daily;
            return done;
        };
        QStringList failures;
        QVERIFY(runDaily(&failures));
        QVERIFY(failures.isEmpty());
        QCOMPARE(DataBackup::copies(placeIn(shop).folder).size(), 1);
        QVERIFY(!runDaily(&failures));   // today's copy is there

        clock.set(QDateTime(QDate(2026, 12, 16), QTime(8, 0)));
        QFile blocker(shop.folder() + u"/blocked"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(Session::settings().setValue(u"backup"_s, u"Folder"_s, u"blocked/backup"_s));
        QVERIFY(runDaily(&failures));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(shop.scalar(u"select count(*) from 管理员日志 where 事件 = '数据备份失败'"_s).toInt(), 1);
    }

    // Killed at any moment of a copy or a restore: the data file and the older copies are whole.
    void killedPartWay_data()
    {
        QTest::addColumn<bool>("restoring");
        QTest::addColumn<int>("delayMs");
        for (int delay : {2, 10, 30, 80, 200}) {
            QTest::newRow(qPrintable(u"backup %1 ms"_s.arg(delay))) << false << delay;
            QTest::newRow(qPrintable(u"restore %1 ms"_s.arg(delay))) << true << delay;
        }
    }
    void killedPartWay()
    {
        QFETCH(bool, restoring);
        QFETCH(int, delayMs);
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        addRows(shop, 20000);
        const DataBackup::Result older = DataBackup::backUp(dataFile(shop), Key, placeIn(shop));
        QVERIFY2(older.ok, qPrintable(older.error));
        addRows(shop, 100);
        Session::close();

        killedAfter(delayMs, [&] {
            if (restoring)
                DataBackup::restore(dataFile(shop), Key, older.file, placeIn(shop));
            else
                DataBackup::backUp(dataFile(shop), Key, placeIn(shop));
        });

        QVERIFY(DataFileCopy::check(older.file, Key).ok);
        QCOMPARE(rowsIn(older.file, u"old"_s), 20000);
        const qlonglong rows = rowsIn(dataFile(shop), u"old"_s);
        QVERIFY2(rows == 20100 || (restoring && rows == 20000), qPrintable(QString::number(rows)));
        for (const DataBackup::Copy &c : DataBackup::copies(placeIn(shop).folder))
            QVERIFY2(DataFileCopy::check(c.file, Key).ok, qPrintable(c.file));
    }
};

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
