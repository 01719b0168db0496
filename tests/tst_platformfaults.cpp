// What every window relies on from the platform, on both engines, with the counter in a zone of its
// own (Asia/Shanghai) and the server's sessions in UTC: times, transactions, text and number widths,
// searches, the login's password and the list grids' server connections.
#include "core/Session.h"
#include "core/AdminLogRow.h"
#include "core/Schema.h"
#include "platform/CheckedSave.h"
#include "platform/Clock.h"
#include "platform/Connection.h"
#include "platform/DataGrid.h"
#include "platform/SqlLike.h"
#include "platform/Transaction.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QtTest>

#include <memory>
#include <time.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray CounterZone = "Asia/Shanghai";

QDateTime at(int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second, ms));
}

// The stored clock time of the one income row of that item, as the database itself shows it.
QString storedClock(TestShop &shop, const QString &item)
{
    return shop.scalar(u"select substr(cast(日期 as text), 1, 19) from 收入记录 where 项目 = ?"_s, {item}).toString();
}

// Makes the shop's server database run its sessions in UTC, unlike the counter, and reconnects.
bool serverInUtc(TestShop &shop)
{
    if (!shop.isPostgres())
        return true;
    const QString database = shop.scalar(u"select current_database()"_s).toString();
    const bool altered = QSqlQuery(shop.db()).exec(u"alter database "_s + database + u" set timezone to 'UTC'"_s);
    shop.loginWindow()->startUp();
    return altered && Session::isConnected();
}

int otherServerConnections(TestShop &shop)
{
    return shop.scalar(u"select count(*) from pg_stat_activity where datname = current_database() "
                       u"and pid <> pg_backend_pid()"_s).toInt();
}

} // namespace

class TestPlatformFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserConfig();
        qputenv("TZ", CounterZone);
        tzset();
        QCOMPARE(QTimeZone::systemTimeZoneId(), CounterZone);
    }

    void cleanup() { Clock::setSource({}); }

    // A moment is stored as the counter's clock shows it, whatever the server's own zone; day bounds
    // find the early rows, the grid's value filter finds a shown moment, and the grid's own
    // connections run in the counter's zone too.
    void momentsKeepTheCountersClock_data() { TestShop::addEngineRows(); }
    void momentsKeepTheCountersClock()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(serverInUtc(shop));
        QVERIFY(shop.exec(u"insert into 收入记录 (项目, 金额, 日期) values (?, 0, ?), (?, 0, ?)"_s,
                          {u"午后"_s, at(2, 13, 45), u"清晨"_s, at(2, 2, 30)}));
        QCOMPARE(storedClock(shop, u"午后"_s), u"2026-03-02 13:45:00"_s);
        QCOMPARE(shop.scalar(u"select 日期 from 收入记录 where 项目 = ?"_s, {u"午后"_s}).toDateTime(), at(2, 13, 45));
        QCOMPARE(shop.scalar(u"select count(*) from 收入记录 where 日期 >= ? and 日期 < ?"_s,
                             {Clock::midnight(QDate(2026, 3, 2)), Clock::midnight(QDate(2026, 3, 3))}).toInt(), 2);

        DataGrid grid(shop.db());
        grid.setColumns({{u"项目"_s, u"项目"_s, DataGridColumn::Kind::Text},
                         {u"日期"_s, u"日期"_s, DataGridColumn::Kind::DateTime}});
        grid.setKeyField(u"id"_s);
        grid.setQuery(u"select id, 项目, 日期 from 收入记录"_s);
        QVERIFY(QTest::qWaitFor([&] { return grid.isReady(); }, 20000));
        grid.setFilter(1, at(2, 13, 45));
        QVERIFY(QTest::qWaitFor([&] { return grid.isReady(); }, 20000));
        QCOMPARE(grid.rowCount(), 1);
        grid.setCurrentRow(0);
        QCOMPARE(grid.currentRecord().value(u"项目"_s).toString(), u"午后"_s);

        if (shop.isPostgres()) {
            QSqlDatabase clone = QSqlDatabase::cloneDatabase(shop.db(), u"zone-clone"_s);
            QVERIFY(clone.open());
            QSqlQuery zone(clone);
            QVERIFY(zone.exec(u"select current_setting('TimeZone')"_s) && zone.next());
            QCOMPARE(zone.value(0).toString(), QString::fromLatin1(CounterZone));
        }
        QSqlDatabase::removeDatabase(u"zone-clone"_s);
    }

    // A moment given in UTC or with a fixed offset is stored as the counter's clock shows it.
    void momentsInOtherZonesAreStoredAsLocalTime_data() { TestShop::addEngineRows(); }
    void momentsInOtherZonesAreStoredAsLocalTime()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(serverInUtc(shop));
        const QDateTime utc(QDate(2026, 3, 2), QTime(5, 45), Qt::UTC);
        const QDateTime offset(QDate(2026, 3, 2), QTime(7, 45), Qt::OffsetFromUTC, 2 * 3600);
        QVERIFY(shop.exec(u"insert into 收入记录 (项目, 金额, 日期) values ('utc', 0, ?), ('offset', 0, ?)"_s,
                          {utc, offset}));
        for (const QString &item : {u"utc"_s, u"offset"_s}) {
            QCOMPARE(storedClock(shop, item), u"2026-03-02 13:45:00"_s);
            QCOMPARE(shop.scalar(u"select 日期 from 收入记录 where 项目 = ?"_s, {item}).toDateTime(), at(2, 13, 45));
        }
    }

    // A moment with a fraction of a second stays on its own day: every moment the platform hands to
    // the database is cut to whole seconds.
    void fractionsOfASecondNeverChangeTheDay_data() { TestShop::addEngineRows(); }
    void fractionsOfASecondNeverChangeTheDay()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const QDateTime lastMoment = at(2, 23, 59, 59, 600);
        QVERIFY(shop.exec(u"insert into 收入记录 (项目, 金额, 日期) values ('a', 0, ?)"_s,
                          {Clock::wholeSeconds(lastMoment)}));
        QCOMPARE(storedClock(shop, u"a"_s), u"2026-03-02 23:59:59"_s);

        const auto saved = CheckedSave::update(shop.db(), u"收入记录"_s, {{u"项目"_s, u"a"_s}},
                                               {{u"项目"_s, u"b"_s}, {u"日期"_s, lastMoment}});
        QCOMPARE(int(saved.outcome), int(CheckedSave::Outcome::Saved));
        QCOMPARE(storedClock(shop, u"b"_s), u"2026-03-02 23:59:59"_s);
        // The row as read is matched though the window kept the moment with its fraction.
        const auto again = CheckedSave::update(shop.db(), u"收入记录"_s, {{u"项目"_s, u"b"_s}, {u"日期"_s, lastMoment}},
                                               {{u"项目"_s, u"c"_s}});
        QCOMPARE(int(again.outcome), int(CheckedSave::Outcome::Saved));

        Clock::setSource([&] { return lastMoment; });
        QVERIFY(AdminLog::writeNote(u"删除"_s, u"条形码:123"_s));
        QCOMPARE(shop.scalar(u"select substr(cast(日期 as text), 1, 19) from 管理员日志"_s).toString(),
                 u"2026-03-02 23:59:59"_s);
    }

    // Once a statement inside a transaction has failed, the commit undoes everything and says so.
    void failedStatementFailsTheCommit_data() { TestShop::addEngineRows(); }
    void failedStatementFailsTheCommit()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        {
            Transaction transaction(shop.db());
            QVERIFY(transaction.isOpen());
            QVERIFY(shop.exec(u"insert into 存放位置 (名称) values ('新架子')"_s));
            QSqlQuery duplicate(shop.db());
            QVERIFY(!duplicate.exec(u"insert into 存放位置 (名称) values ('默认位置')"_s));
            QVERIFY(!transaction.commit());
            QVERIFY(!transaction.error().isEmpty());
        }
        QCOMPARE(shop.scalar(u"select count(*) from 存放位置"_s).toInt(), 1);
        // The connection is usable again and the next transaction commits.
        Transaction next(shop.db());
        QVERIFY(shop.exec(u"insert into 存放位置 (名称) values ('新架子')"_s));
        QVERIFY(next.commit());
        QCOMPARE(shop.scalar(u"select count(*) from 存放位置"_s).toInt(), 2);
    }

    // A second transaction on the same connection does not begin, so the outer one alone decides.
    void nestedTransactionIsRefused_data() { TestShop::addEngineRows(); }
    void nestedTransactionIsRefused()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        {
            Transaction outer(shop.db());
            QVERIFY(outer.isOpen());
            QVERIFY(shop.exec(u"insert into 介质 (名称) values ('DVD')"_s));
            {
                Transaction inner(shop.db());
                QVERIFY(!inner.isOpen());
                QVERIFY(!inner.error().isEmpty());
                QVERIFY(!inner.commit());
            }
            QVERIFY(shop.exec(u"insert into 介质 (名称) values ('CD')"_s));
            outer.rollback();
        }
        QCOMPARE(shop.scalar(u"select count(*) from 介质"_s).toInt(), 1);
        Transaction after(shop.db());
        QVERIFY(after.isOpen());
    }

    // Remarks longer than 255 characters and whole numbers beyond 32 bits fit on both engines.
    void longTextAndWideNumbersFit_data() { TestShop::addEngineRows(); }
    void longTextAndWideNumbersFit()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        const QString remark = QString(300, u'注');
        QVERIFY(shop.exec(u"insert into 收入记录 (项目, 金额, 说明) values (?, 0, ?)"_s, {remark, remark}));
        QCOMPARE(shop.scalar(u"select 说明 from 收入记录"_s).toString(), remark);
        const qlonglong wide = 5'000'000'000LL;
        QVERIFY(shop.exec(u"insert into 销售库 (条形码, 库存) values ('A', ?)"_s, {wide}));
        QCOMPARE(shop.scalar(u"select 库存 + 1 from 销售库"_s).toLongLong(), wide + 1);
    }

    // A typed %, _ or \ stands for itself, and ASCII letters match either case (other letters only
    // themselves): both engines find the same rows.
    void likeSearchesFindTheSameRows_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        const QList<std::pair<const char *, QString>> engines = {{"embedded", u"embedded"_s}, {"postgres", u"postgres"_s}};
        for (const auto &[tag, engine] : engines) {
            const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s %s", tag, name) << engine; };
            row("percent") << u"5%"_s << QStringList{u"满5%减"_s};
            row("underscore") << u"a_b"_s << QStringList{u"a_b"_s};
            row("backslash") << u"C:\\书"_s << QStringList{u"C:\\书"_s};
            row("backslash before percent") << u"\\%"_s << QStringList{u"\\%"_s};
            row("plain") << u"书"_s << QStringList{u"C:\\书"_s, u"C:书"_s};
            row("letter case") << u"aB"_s << QStringList{u"AB1"_s, u"Ab2"_s, u"xab"_s};
            row("letters beyond ASCII as they are") << u"äb"_s << QStringList{u"äb"_s};
        }
    }
    void likeSearchesFindTheSameRows()
    {
        QFETCH(QString, engine);
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        for (const QString &name : {u"满5%减"_s, u"满50减"_s, u"a_b"_s, u"axb"_s, u"C:\\书"_s, u"C:书"_s, u"\\%"_s, u"\\x"_s,
                                    u"AB1"_s, u"Ab2"_s, u"xab"_s, u"ÄB"_s, u"äb"_s})
            QVERIFY(shop.exec(u"insert into 出版社 (名称) values (?)"_s, {name}));
        QSqlQuery q(shop.db());
        q.prepare(u"select 名称 from 出版社 where "_s + SqlLike::condition(u"名称"_s, shop.db()));
        q.addBindValue(SqlLike::contains(typed));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QStringList names;
        while (q.next())
            names.append(q.value(0).toString());
        names.sort();
        found.sort();
        QCOMPARE(names, found);
    }

    // The typed password does not stay in the login window once the operator is in.
    void loginForgetsTheTypedPassword_data() { TestShop::addEngineRows(); }
    void loginForgetsTheTypedPassword()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        MessageLog messages;
        QVERIFY(shop.logIn());
        QCOMPARE(shop.loginWindow()->findChild<QLineEdit *>()->text(), QString());
    }

    // Eight counters with two list windows each: the grids' own server connections are open only
    // while they work, so at rest the server sees none of them, and a grid still reads afterwards.
    void listGridsLetTheirServerConnectionsGo()
    {
        TestShop shop(u"postgres"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.exec(u"insert into 收入记录 (项目, 金额) values ('a', 1), ('b', 2)"_s));
        const int before = otherServerConnections(shop);
        std::vector<std::unique_ptr<DataGrid>> grids;
        for (int i = 0; i < 8 * 2; ++i) {
            auto grid = std::make_unique<DataGrid>(shop.db());
            grid->setColumns({{u"项目"_s, u"项目"_s, DataGridColumn::Kind::Text},
                              {u"金额"_s, u"金额"_s, DataGridColumn::Kind::Money}});
            grid->setKeyField(u"id"_s);
            grid->setFooter({{u"金额"_s, DataGridQuery::Aggregate::Sum}});
            grid->setQuery(u"select id, 项目, 金额 from 收入记录"_s);
            grids.push_back(std::move(grid));
        }
        for (auto &grid : grids)
            QVERIFY(QTest::qWaitFor([&] { return grid->isReady(); }, 20000));
        const int working = otherServerConnections(shop) - before;
        qInfo("16 list grids: %d extra server connections right after loading", working);
        QVERIFY(working <= 2 * int(grids.size()));
        QTRY_COMPARE_WITH_TIMEOUT(otherServerConnections(shop) - before, 0, 20000);

        QVERIFY(shop.exec(u"insert into 收入记录 (项目, 金额) values ('c', 3)"_s));
        grids.front()->refresh();
        QVERIFY(QTest::qWaitFor([&] { return grids.front()->isReady(); }, 20000));
        QCOMPARE(grids.front()->rowCount(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(otherServerConnections(shop) - before, 0, 20000);
    }
};

QTEST_MAIN(TestPlatformFaults)
#include "tst_platformfaults.moc"
