// A shop on a primary server and its standby lists both in csSql. The program works on whichever of
// them takes writes: the shared connection, its reopening after a lost link, the lists' own
// connections, --backup's pg_dump and the settings window's test all follow the list. (The fail-over
// itself, on a formation of two servers, runs with the label failover.)
#include "app/CommandLine.h"
#include "core/ConnectFailure.h"
#include "platform/Connection.h"
#include "system/SetDataUt.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <cerrno>
#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

// Nothing listens on port 1: a server that is down.
const QString ServerDown = u"127.0.0.1:1"_s;

// The shop's connection with a server that is down listed before its own.
QString withServerDownFirst(const QString &connection)
{
    return Connection::withValue(connection, u"Data Source"_s,
                                 ServerDown + u',' + Connection::valueOf(connection, u"Data Source"_s));
}

bool useConnection(const TestShop &shop, const QString &connection)
{
    IniFile ini(shop.iniPath());
    if (!ini.setValue(u"part1"_s, u"csSql"_s, connection))
        return false;
    Session::readSettings();
    return Session::open();
}

} // namespace

class TestServerList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserConfig(); }

    void everyConnectionFollowsTheList()
    {
        TestShop shop(u"postgres"_s);
        REQUIRE_SHOP(shop);
        MessageLog messages;
        QVERIFY2(useConnection(shop, withServerDownFirst(shop.serverConnectionString())), qPrintable(Session::failureReason()));
        const int pid = shop.scalar(u"select pg_backend_pid()"_s).toInt();

        // A lost link is opened again on the list.
        SecondCounter other(shop);
        QVERIFY2(other.ok(), qPrintable(other.error()));
        QVERIFY(other.exec(u"select pg_terminate_backend(%1)"_s.arg(pid)));
        QVERIFY(QTest::qWaitFor([pid] { return kill(pid, 0) != 0 && errno == ESRCH; }, 20000));
        QVERIFY(shop.scalar(u"select pg_backend_pid()"_s).toInt() != pid);

        // A list's worker clones the shared connection.
        {
            QSqlDatabase clone = QSqlDatabase::cloneDatabase(Session::db(), u"grid worker"_s);
            QVERIFY2(clone.open(), qPrintable(clone.lastError().text()));
            QSqlQuery q(clone);
            QVERIFY(q.exec(u"select count(*) from 管理员"_s) && q.next());
        }
        QSqlDatabase::removeDatabase(u"grid worker"_s);

        // pg_dump is given the list.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", qgetenv("RENTAVO_TEST_PG_BIN") + ':' + path);
        QString text;
        QTextStream out(&text), err(&text);
        const int exitCode = runCommandLine({u"Rentavo"_s, u"--backup"_s}, shop.folder(), out, err).value_or(-1);
        qputenv("PATH", path);
        out.flush();
        QVERIFY2(exitCode == 0, qPrintable(text));
        QVERIFY2(text.contains(u".dump"_s), qPrintable(text));
    }

    // A list none of whose servers takes writes (each a standby) is refused, with the reason in Chinese.
    void listWithoutAPrimaryIsRefused()
    {
        TestShop shop(u"postgres"_s);
        REQUIRE_SHOP(shop);
        const QString connection = withServerDownFirst(shop.serverConnectionString());
        const QString database = Connection::valueOf(connection, u"Initial Catalog"_s);
        SecondCounter other(shop);
        QVERIFY(other.exec(u"alter database %1 set default_transaction_read_only = on"_s.arg(database)));
        QString error;
        const auto target = Connection::parse(connection, shop.folder(), &error);
        QVERIFY2(target, qPrintable(error));
        QVERIFY(!Connection::open(*target, u"read-only"_s, {}, &error));
        QCOMPARE(ConnectFailure::reason(Connection::Engine::Postgres, error),
                 u"服务器只能读取，不能写入（备用服务器）：连接设置中的服务器都不是主服务器。"_s);
    }

    // 数据库设置 takes a list in its server box, tests it and saves it as it was tested.
    void settingsWindowTestsAList()
    {
        TestShop shop(u"postgres"_s);
        REQUIRE_SHOP(shop);
        const QString connection = withServerDownFirst(shop.serverConnectionString());
        const QString list = Connection::valueOf(connection, u"Data Source"_s);
        MessageLog messages;
        TSetDataFm w;
        w.findChild<QComboBox *>()->setEditText(list);
        // 数据库名, 用户名 and 密码: the boxes besides the server box's own.
        QList<QLineEdit *> fields;
        for (QLineEdit *e : w.findChildren<QLineEdit *>()) {
            if (!qobject_cast<QComboBox *>(e->parentWidget()))
                fields.append(e);
        }
        QCOMPARE(fields.size(), 3);
        fields[0]->setText(Connection::valueOf(connection, u"Initial Catalog"_s));
        fields[1]->setText(Connection::valueOf(connection, u"User ID"_s));
        fields[2]->clear();
        button(&w, u"测试"_s)->click();
        QCOMPARE(messages.last(), u"连接成功!"_s);
        button(&w, u"保存"_s)->click();
        const QString saved = IniFile(shop.iniPath()).value(u"part1"_s, u"csSql"_s);
        QCOMPARE(Connection::valueOf(saved, u"Data Source"_s), list);
    }
};

QTEST_MAIN(TestServerList)
#include "tst_serverlist.moc"
