// Copies of the data file: taken while others write, checked before anything older goes, put back
// only whole and only while no one holds the file.
#include "app/CommandLine.h"
#include "app/MUt.h"
#include "core/BackupCopies.h"
#include "core/DataBackup.h"
#include "core/Session.h"
#include "platform/Connection.h"
#include "platform/DataFileCopy.h"
#include "platform/IniFile.h"
#include "platform/PartFile.h"
#include "platform/Restart.h"
#include "support/TestSupport.h"
#include "system/BackupUt.h"

#include <QFile>
#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <QTableWidget>
#include <atomic>
#include <sqlcipher/sqlite3.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Key = TestShop::DatabasePassword.toUtf8();
constexpr auto Daily = DataBackup::Kind::Daily;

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

// Runs one statement on a file, through a connection of its own.
bool runIn(const QString &file, const QString &sql)
{
    Connection::Target target;
    target.file = file;
    target.password = TestShop::DatabasePassword;
    bool ok = false;
    {
        const auto db = Connection::open(target, u"change"_s, {}, nullptr);
        ok = db && QSqlQuery(*db).exec(sql);
    }
    Connection::close(u"change"_s);
    return ok;
}

// An encrypted file with the shop's key that holds other data.
bool makeOtherDatabase(const QString &file)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK
              && sqlite3_key(db, Key.constData(), int(Key.size())) == SQLITE_OK
              && sqlite3_exec(db, "create table notes (text); insert into notes values ('x')", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Files that are neither the installation's nor a copy: what a copy or a restore cut off left.
QStringList strays(const TestShop &shop)
{
    QStringList found;
    const QStringList installation = {u"de.ini"_s, u"data.mdb"_s, u"data.mdb-wal"_s, u"data.mdb-shm"_s};
    for (const QString &name : QDir(shop.folder()).entryList(QDir::Files | QDir::Hidden)) {
        if (!installation.contains(name))
            found.append(name);
    }
    // A copy read through the program's connection (as these tests count its rows) has its log beside it.
    static const QRegularExpression copyLog(u"-(wal|shm)$"_s);
    for (const QString &name : QDir(placeIn(shop).folder).entryList(QDir::Files | QDir::Hidden)) {
        if (!DataBackup::CopyName::parse(QString(name).remove(copyLog)))
            found.append(name);
    }
    return found;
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
        const DataBackup::Result result = DataBackup::backUp(dataFile(shop), Key, placeIn(shop), Daily);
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
            const DataBackup::Result r = DataBackup::backUp(dataFile(shop), Key, placeIn(shop, 2), Daily);
            QVERIFY2(r.ok, qPrintable(r.error));
            taken.append(r.file);
        }
        QList<DataBackup::Copy> copies = DataBackup::copies(placeIn(shop).folder);
        QCOMPARE(copies.size(), 2);
        QCOMPARE(copies[0].file, taken[2]);
        QCOMPARE(copies[1].file, taken[1]);

        // Copies taken within one second are told apart by their number, newest first.
        StoppedClock sameSecond(QDateTime(QDate(2026, 12, 3), QTime(9, 0)));
        const DataBackup::Result again = DataBackup::backUp(dataFile(shop), Key, placeIn(shop, 5), Daily);
        QVERIFY2(again.ok, qPrintable(again.error));
        QVERIFY(again.file.endsWith(u"data-20261203-090000-2-daily.mdb"_s));
        QCOMPARE(DataBackup::copies(placeIn(shop).folder).first().file, again.file);
        QVERIFY(DataBackup::hasDailyCopyOf(placeIn(shop).folder, QDate(2026, 12, 3)));
        QVERIFY(!DataBackup::hasDailyCopyOf(placeIn(shop).folder, QDate(2026, 12, 1)));

        sameSecond.set(QDateTime(QDate(2026, 12, 4), QTime(9, 0)));
        const DataBackup::Result failed = DataBackup::backUp(dataFile(shop), "wrong key", placeIn(shop, 1), Daily);
        QVERIFY(!failed.ok);
        QVERIFY(!failed.error.isEmpty());
        QCOMPARE(DataBackup::copies(placeIn(shop).folder).size(), 3);
        QCOMPARE(QDir(placeIn(shop).folder).entryList(QDir::Files).size(), 3);
    }

    // A damaged copy is refused and the data file stays; a good one is refused while another
    // program holds the file, and put back once it is let go, the current file kept as a copy of its
    // own kind (never a daily one) only then, counted against the copies kept.
    void restoreOnlyWholeAndOnlyAlone()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addRows(shop, 10);
        const DataBackup::Result copy = DataBackup::backUp(dataFile(shop), Key, placeIn(shop), Daily);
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
        const int copiesBefore = int(DataBackup::copies(placeIn(shop).folder).size());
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
        QCOMPARE(int(DataBackup::copies(placeIn(shop).folder).size()), copiesBefore);
        r = DataBackup::restore(dataFile(shop), Key, copy.file, placeIn(shop, copiesBefore));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rowsIn(dataFile(shop), u"old"_s), 10);
        const QList<DataBackup::Copy> after = DataBackup::copies(placeIn(shop).folder);
        QCOMPARE(int(after.size()), copiesBefore);   // the damaged copy made room
        QCOMPARE(after.first().kind, DataBackup::Kind::BeforeRestore);
        QCOMPARE(rowsIn(after.first().file, u"old"_s), 15);
        QCOMPARE(after.last().file, copy.file);
        QVERIFY(QFile::remove(copy.file));
        QVERIFY(!DataBackup::hasDailyCopyOf(placeIn(shop).folder, Clock::now().date()));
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
        const DataBackup::Result older = DataBackup::backUp(dataFile(shop), Key, placeIn(shop), Daily);
        QVERIFY2(older.ok, qPrintable(older.error));
        addRows(shop, 100);
        Session::close();

        killedAfter(delayMs, [&] {
            if (restoring)
                DataBackup::restore(dataFile(shop), Key, older.file, placeIn(shop));
            else
                DataBackup::backUp(dataFile(shop), Key, placeIn(shop), Daily);
        });

        QVERIFY(DataFileCopy::check(older.file, Key).ok);
        QCOMPARE(rowsIn(older.file, u"old"_s), 20000);
        const qlonglong rows = rowsIn(dataFile(shop), u"old"_s);
        QVERIFY2(rows == 20100 || (restoring && rows == 20000), qPrintable(QString::number(rows)));
        for (const DataBackup::Copy &c : DataBackup::copies(placeIn(shop).folder))
            QVERIFY2(DataFileCopy::check(c.file, Key).ok, qPrintable(c.file));
        // The next copy or restore begins by removing what the dead one left.
        DataBackup::removeLeftovers(dataFile(shop), placeIn(shop));
        QCOMPARE(strays(shop), QStringList());
    }

    // A file that is not the shop's data (empty, other data with the same key, a table or the rows a
    // shop needs missing) is never put back, from the command line or not, and never counts as a
    // copy: the one copy kept stays.
    void notTheShopsDataIsNeitherRestoredNorACopy()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        addRows(shop, 10);
        const DataBackup::Result kept = DataBackup::backUp(dataFile(shop), Key, placeIn(shop, 1), Daily);
        QVERIFY2(kept.ok, qPrintable(kept.error));
        Session::close();
        QTemporaryDir elsewhere;
        const QStringList changes = {u"empty"_s, u"other data, same key"_s, u"drop table 出租库"_s,
                                     u"delete from 系统信息"_s, u"delete from 管理员"_s};
        for (const QString &change : changes) {
            const QString bad = elsewhere.path() + u'/' + QString::number(changes.indexOf(change)) + u".mdb"_s;
            if (change == u"empty"_s)
                QVERIFY(QFile(bad).open(QIODevice::WriteOnly));
            else if (change == u"other data, same key"_s)
                QVERIFY(makeOtherDatabase(bad));
            else
                QVERIFY(QFile::copy(kept.file, bad) && runIn(bad, change));

            QString text;
            QTextStream out(&text), err(&text);
            QCOMPARE(runCommandLine({u"Rentavo"_s, u"--restore"_s, bad}, shop.folder(), out, err).value_or(-1), 1);
            out.flush();
            QVERIFY2(text.contains(u"恢复失败"_s) && text.contains(u"不是本软件的数据"_s), qPrintable(change + text));
            QCOMPARE(rowsIn(dataFile(shop), u"old"_s), 10);

            // The same file as the data file: its copy is refused, and nothing older goes.
            const DataBackup::Result copy = DataBackup::backUp(bad, Key, placeIn(shop, 1), Daily);
            QVERIFY2(!copy.ok && copy.error.contains(u"不是本软件的数据"_s), qPrintable(change + copy.error));
            const QList<DataBackup::Copy> left = DataBackup::copies(placeIn(shop).folder);
            QCOMPARE(left.size(), 1);
            QCOMPARE(left.first().file, kept.file);
            QCOMPARE(strays(shop), QStringList());
        }
    }

    // Copies named in the future (the clock was once ahead) never push out a new copy: it stays and
    // comes first, they come last and go first; the day's copy says so in the status bar and the log,
    // and that the mirror folder is missing (only in the status bar).
    void copiesDatedInTheFutureNeverRemoveTheNewOne()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        StoppedClock clock(QDateTime(QDate(2027, 6, 1), QTime(9, 0)));
        for (int day = 1; day <= 3; ++day) {
            clock.set(QDateTime(QDate(2027, 6, day), QTime(9, 0)));
            QVERIFY(DataBackup::backUp(dataFile(shop), Key, placeIn(shop, 3), Daily).ok);
        }
        clock.set(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        const DataBackup::Result made = DataBackup::backUp(dataFile(shop), Key, placeIn(shop, 3), Daily);
        QVERIFY2(made.ok && QFile::exists(made.file), qPrintable(made.error));
        QList<DataBackup::Copy> all = DataBackup::copies(placeIn(shop).folder);
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].file, made.file);
        QVERIFY(!all[0].inFuture && all[1].inFuture && all[2].inFuture);
        QCOMPARE(all[1].taken.date(), QDate(2027, 6, 3));   // the oldest future one went first
        QCOMPARE(made.futureCopies, 2);
        // Even when only one copy is kept.
        const DataBackup::Result alone = DataBackup::backUp(dataFile(shop), Key, placeIn(shop, 1), DataBackup::Kind::ByHand);
        QVERIFY(alone.ok);
        QCOMPARE(DataBackup::copies(placeIn(shop).folder).size(), 1);
        QVERIFY(QFile::exists(alone.file));

        clock.set(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
        QVERIFY(DataBackup::backUp(dataFile(shop), Key, placeIn(shop), DataBackup::Kind::ByHand).ok);
        QVERIFY(!DataBackup::hasDailyCopyOf(placeIn(shop).folder, QDate(2026, 12, 16)));   // by hand is not daily
        clock.set(QDateTime(QDate(2027, 7, 1), QTime(9, 0)));
        QVERIFY(DataBackup::backUp(dataFile(shop), Key, placeIn(shop), Daily).ok);
        clock.set(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
        QVERIFY(Session::settings().setValue(u"backup"_s, u"Mirror"_s, shop.folder() + u"/stick"_s));
        TMFm main;
        main.showForOperator();
        QTRY_VERIFY_WITH_TIMEOUT(!main.backupNotice().isEmpty(), 30000);
        QVERIFY2(main.backupNotice().contains(u"1 份备份的时间晚于现在"_s), qPrintable(main.backupNotice()));
        QVERIFY2(main.backupNotice().contains(u"镜像文件夹"_s), qPrintable(main.backupNotice()));
        QVERIFY(!QFile::exists(shop.folder() + u"/stick"_s));
        QTRY_VERIFY(DataBackup::hasDailyCopyOf(placeIn(shop).folder, QDate(2026, 12, 16)));
        QCOMPARE(shop.scalar(u"select count(*) from 管理员日志 where 事件 = '备份时间在未来'"_s).toInt(), 1);
        QCOMPARE(shop.scalar(u"select count(*) from 管理员日志 where 事件 like '镜像%'"_s).toInt(), 0);
    }

    // A missing data file is what a restore is for: the command line puts the copy in its place.
    void restoreBringsBackAMissingDataFile()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        addRows(shop, 10);
        const DataBackup::Result copy = DataBackup::backUp(dataFile(shop), Key, placeIn(shop), Daily);
        QVERIFY(copy.ok);
        Session::close();
        for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s})
            QFile::remove(dataFile(shop) + suffix);
        QString text;
        QTextStream out(&text), err(&text);
        QCOMPARE(runCommandLine({u"Rentavo"_s, u"--restore"_s, copy.file}, shop.folder(), out, err).value_or(-1), 0);
        out.flush();
        QVERIFY2(text.startsWith(u"已恢复数据"_s), qPrintable(text));
        QCOMPARE(rowsIn(dataFile(shop), u"old"_s), 10);
        QCOMPARE(DataBackup::copies(placeIn(shop).folder).size(), 1);   // nothing to keep
        QCOMPARE(strays(shop), QStringList());
        QVERIFY(Session::open());
    }

    // A data file that is a symbolic link (to a disk of its own, say) is restored where the link
    // points: the link stays, and the shop keeps its data where it was.
    void restoreFollowsALinkedDataFile()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        addRows(shop, 10);
        const DataBackup::Result copy = DataBackup::backUp(dataFile(shop), Key, placeIn(shop), Daily);
        QVERIFY(copy.ok);
        addRows(shop, 5);
        Session::close();
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"data.mdb"_s);
        for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s}) {
            if (QFile::exists(dataFile(shop) + suffix))
                QVERIFY(QFile::rename(dataFile(shop) + suffix, target + suffix));
        }
        QVERIFY(QFile::link(target, dataFile(shop)));
        QString text;
        QTextStream out(&text), err(&text);
        QCOMPARE(runCommandLine({u"Rentavo"_s, u"--restore"_s, copy.file}, shop.folder(), out, err).value_or(-1), 0);
        QVERIFY(QFileInfo(dataFile(shop)).isSymLink());
        QCOMPARE(QFileInfo(dataFile(shop)).symLinkTarget(), target);
        QCOMPARE(rowsIn(target, u"old"_s), 10);
        QCOMPARE(rowsIn(DataBackup::copies(placeIn(shop).folder).first().file, u"old"_s), 15);
        QVERIFY(Session::open());
    }

    // Without usable settings the commands say what the settings reader found, as the windows do.
    void commandsTellWhatIsWrongWithTheSettings_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<bool>("tooLarge");
        const QList<QStringList> commands = {{u"--backup"_s}, {u"--restore"_s, u"copy.mdb"_s}, {u"--check"_s}};
        for (const QStringList &command : commands) {
            QTest::newRow(qPrintable(command[0] + u", missing"_s)) << command << false;
            QTest::newRow(qPrintable(command[0] + u", too large"_s)) << command << true;
        }
    }
    void commandsTellWhatIsWrongWithTheSettings()
    {
        QFETCH(QStringList, command);
        QFETCH(bool, tooLarge);
        QTemporaryDir dir;
        const QString deIni = dir.filePath(u"de.ini"_s);
        if (tooLarge) {
            QFile f(deIni);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(IniFile::MaxFileSize + 1));
        }
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        QVERIFY(runCommandLine(QStringList{u"Rentavo"_s} + command, dir.path(), out, err).value_or(0) != 0);
        err.flush();
        const QString found = tooLarge ? IniFile(deIni).readError() : u"没有设置文件 "_s + deIni;
        QVERIFY(!found.isEmpty());
        QCOMPARE(errText, u"无法读取连接设置: "_s + found + u'\n');
    }

    // Each copy writes a part of its own: copies taken at once in one second both succeed, and a
    // copy removes only the parts of writers that are gone (a process of this machine that has
    // ended; anyone's once a day old), never one still being written.
    void copiesAtOnceKeepTheirOwnParts()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        addRows(shop, 2000);
        const QString folder = placeIn(shop).folder;
        QVERIFY(QDir().mkpath(folder));
        const pid_t ended = ::fork();
        if (ended == 0)
            ::_exit(0);
        ::waitpid(ended, nullptr, 0);
        const QString ours = PartFile::nameFor(folder + u"/data-20261216-090000-daily.mdb"_s);
        QString theirs = ours;
        theirs.replace(u'.' + QString::number(QCoreApplication::applicationPid()) + u'.', u'.' + QString::number(ended) + u'.');
        const QString unnamed = folder + u"/data-20261215-090000.mdb.part"_s;
        const QString dayOld = folder + u"/data-20261214-090000.mdb.part-journal"_s;
        for (const QString &part : {ours, ours + u"-journal"_s, theirs, theirs + u"-journal"_s, unnamed, dayOld})
            QVERIFY(PartFile::create(part));
        QFile old(dayOld);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
        old.close();

        StoppedClock clock(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
        DataBackup::Result first;
        QThread *other = QThread::create([&] { first = DataBackup::backUp(dataFile(shop), Key, placeIn(shop), Daily); });
        other->start();
        const DataBackup::Result second = DataBackup::backUp(dataFile(shop), Key, placeIn(shop), Daily);
        other->wait();
        delete other;
        QVERIFY2(first.ok && second.ok, qPrintable(first.error + second.error));
        QVERIFY(first.file != second.file);
        QVERIFY(DataBackup::checkCopy(first.file, Key).ok && DataBackup::checkCopy(second.file, Key).ok);
        for (const QString &part : {ours, ours + u"-journal"_s, unnamed})
            QVERIFY2(QFile::exists(part), qPrintable(part));
        for (const QString &part : {theirs, theirs + u"-journal"_s, dayOld})
            QVERIFY2(!QFile::exists(part), qPrintable(part));
    }

    // With one copy kept, two copies made at once never remove each other: a copy prunes only what lies
    // below it, so the newer one stays whatever order the two prune in.
    void copiesAtOnceNeverRemoveEachOther()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        StoppedClock clock(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
        const DataBackup::Result older = DataBackup::backUp(dataFile(shop), Key, placeIn(shop), Daily);
        clock.set(QDateTime(QDate(2026, 12, 16), QTime(9, 1)));
        const DataBackup::Result newer = DataBackup::backUp(dataFile(shop), Key, placeIn(shop), DataBackup::Kind::ByHand);
        QVERIFY(older.ok && newer.ok);
        DataBackup::removeBeyond(placeIn(shop).folder, 1, older.file);
        QVERIFY(QFile::exists(older.file) && QFile::exists(newer.file));
        DataBackup::removeBeyond(placeIn(shop).folder, 1, newer.file);
        QVERIFY(!QFile::exists(older.file) && QFile::exists(newer.file));
    }

    // After a restore from the window the program ends without the exit question and starts itself
    // again with its arguments, on the restored file.
    void restoreFromTheWindowStartsTheProgramAgain()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addRows(shop, 10);
        const DataBackup::Result copy = DataBackup::backUp(dataFile(shop), Key, placeIn(shop), Daily);
        QVERIFY(copy.ok);
        addRows(shop, 5);
        QList<QStringList> started;
        Restart::setStarter([&started](const QString &program, const QStringList &arguments) {
            started.append(QStringList{program} + arguments);
            return true;
        });
        auto *main = new TMFm;
        QPointer<TMFm> alive(main);
        main->show();
        auto *window = new TRestoreFm(main);
        window->show();
        QCOMPARE(window->list()->item(0, TRestoreFm::FileColumn)->text(), copy.file);
        MessageLog messages;
        messages.answer(true);
        window->HuiFu();
        Restart::setStarter({});
        QCOMPARE(messages.texts().filter(u"确认要退出吗"_s), QStringList());
        QVERIFY(messages.texts().contains(u"数据已恢复，软件将重新启动。"_s));
        QCOMPARE(started, QList<QStringList>{QStringList{QCoreApplication::applicationFilePath()} + QCoreApplication::arguments().mid(1)});
        QVERIFY(!main->isVisible());
        QTRY_VERIFY(!alive);
        QCOMPARE(rowsIn(dataFile(shop), u"old"_s), 10);
    }

    // Every checked copy goes to the mirror folder too, checked there, with the mirror's own number
    // kept; 数据恢复 lists both folders with the whole time, the kind and a size the shop reads.
    void mirrorHoldsEveryCopyAndTheListShowsBoth()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const QString stick = shop.folder() + u"/stick"_s;
        QVERIFY(QDir().mkpath(stick));
        IniFile &settings = Session::settings();
        QVERIFY(settings.setValue(u"backup"_s, u"Mirror"_s, stick) && settings.setValue(u"backup"_s, u"MirrorKeep"_s, u"2"_s));
        const DataBackup::Place place = DataBackup::Place::of(settings);
        QCOMPARE(place.mirror, stick);
        StoppedClock clock(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
        for (const auto kind : {Daily, DataBackup::Kind::ByHand, DataBackup::Kind::BeforeCleanUp}) {
            clock.set(Clock::now().addSecs(3600));
            const DataBackup::Result r = DataBackup::backUp(dataFile(shop), Key, place, kind);
            QVERIFY2(r.ok && r.mirror == DataBackup::Result::Mirror::Copied, qPrintable(r.error + r.mirrorError));
        }
        QCOMPARE(DataBackup::copies(place.folder).size(), 3);
        const QList<DataBackup::Copy> mirrored = DataBackup::copies(stick);
        QCOMPARE(mirrored.size(), 2);
        for (const DataBackup::Copy &c : mirrored)
            QVERIFY(DataBackup::checkCopy(c.file, Key).ok);

        TRestoreFm window;
        QTableWidget *list = window.list();
        QCOMPARE(list->rowCount(), 5);
        QCOMPARE(list->currentRow(), 0);
        const auto text = [list](int row, int column) { return list->item(row, column)->text(); };
        QCOMPARE(text(0, TRestoreFm::TimeColumn), u"2026-12-16 12:00:00"_s);
        QCOMPARE(text(0, TRestoreFm::KindColumn), u"清理前"_s);
        QCOMPARE(text(0, TRestoreFm::PlaceColumn), u"备份文件夹"_s);
        QCOMPARE(text(1, TRestoreFm::TimeColumn), u"2026-12-16 12:00:00"_s);
        QCOMPARE(text(1, TRestoreFm::PlaceColumn), u"镜像文件夹"_s);
        QCOMPARE(text(2, TRestoreFm::KindColumn), u"手动"_s);
        QCOMPARE(text(4, TRestoreFm::KindColumn), u"每日"_s);
        QVERIFY2(QRegularExpression(u"^\\d+(\\.\\d)? (字节|KB|MB)$"_s).match(text(0, TRestoreFm::SizeColumn)).hasMatch(),
                 qPrintable(text(0, TRestoreFm::SizeColumn)));
        for (int column : {TRestoreFm::TimeColumn, TRestoreFm::KindColumn, TRestoreFm::SizeColumn})
            QVERIFY(list->columnWidth(column) >= list->fontMetrics().horizontalAdvance(text(0, column)));
    }

    // The server's dump is written into a folder of the owner's only, and is the owner's only from
    // its first byte: pg_dump sees the modes as it starts.
    void serverDumpIsTheOwnersFromItsFirstByte()
    {
        TestShop shop(u"postgres"_s);
        REQUIRE_SHOP(shop);
        QTemporaryDir tools;
        const QString modes = tools.path() + u"/modes"_s;
        QFile wrapper(tools.path() + u"/pg_dump"_s);
        QVERIFY(wrapper.open(QIODevice::WriteOnly));
        wrapper.write(QStringLiteral("#!/bin/sh\nfor a; do [ \"$prev\" = --file ] && f=$a; prev=$a; done\n"
                                     "stat -c %a \"$(dirname \"$f\")\" \"$f\" > '%1'\nexec '%2' \"$@\"\n")
                          .arg(modes, qEnvironmentVariable("RENTAVO_TEST_PG_BIN") + u"/pg_dump"_s)
                          .toUtf8());
        wrapper.close();
        QVERIFY(wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
        QString text;
        QTextStream out(&text), err(&text);
        const int exitCode = runCommandLine({u"Rentavo"_s, u"--backup"_s}, shop.folder(), out, err).value_or(-1);
        qputenv("PATH", path);
        out.flush();
        QCOMPARE(exitCode, 0);
        QFile seen(modes);
        QVERIFY(seen.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(seen.readAll()).split(u'\n', Qt::SkipEmptyParts), (QStringList{u"700"_s, u"600"_s}));
        const QStringList dumps = QDir(placeIn(shop).folder).entryList(QDir::Files);
        QCOMPARE(dumps.size(), 1);
        QVERIFY2(dumps.first().endsWith(u".dump"_s) && text.contains(dumps.first()), qPrintable(text));
        const QFile::Permissions mode = QFile::permissions(placeIn(shop).folder + u'/' + dumps.first());
        QVERIFY(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(!(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
    }
};

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
