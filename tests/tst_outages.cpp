// When the database lets a counter down: a server restart under the shared connection (also in the
// middle of a write, and while the server takes no new sessions), another counter holding a lock, a
// list or a window's choices whose statement fails. The operator is told in Chinese, never with
// the database's English alone, and the next action works again.
#include "cashbook/PayUt.h"
#include "members/HyAddUt.h"
#include "platform/Connection.h"
#include "platform/DataGrid.h"
#include "platform/DatabaseError.h"
#include "platform/Transaction.h"
#include "rental/RentKuUt.h"
#include "sales/SaleAddUt.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <cerrno>
#include <functional>
#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

// Ends a server session from another counter, as a restart does, and waits until its process has
// ended (and so closed its socket: it leaves the server's list of sessions a moment before).
bool terminateSession(SecondCounter &other, int pid)
{
    return other.exec(u"select pg_terminate_backend(%1)"_s.arg(pid))
        && QTest::qWaitFor([pid] { return kill(pid, 0) != 0 && errno == ESRCH; }, 20000);
}

// Lets the server take new sessions on a database, or not (from its maintenance database: a session
// may not shut out its own).
bool allowConnections(const QString &database, bool allow)
{
    const QString name = u"maintenance"_s;
    const auto server = TestServer::fromEnvironment();
    Connection::Target target{Connection::Engine::Postgres, {}, {{server->host, server->port}}, u"postgres"_s, server->user, {}};
    bool done = false;
    if (auto db = Connection::open(target, name, {}, nullptr)) {
        done = QSqlQuery(*db).exec(u"alter database "_s + database + u" allow_connections "_s
                                   + (allow ? u"true"_s : u"false"_s));
    }
    Connection::close(name);
    return done;
}

bool waitReady(DataGrid *grid)
{
    return QTest::qWaitFor([&] { return grid->isReady(); }, 20000);
}

// Text an operator could not read: a run of Latin letters, as in the database's own messages.
bool hasEnglish(const QString &text)
{
    static const QRegularExpression word(u"[A-Za-z]{3,}"_s);
    return text.contains(word);
}

bool startsInChinese(const QString &text)
{
    return !text.isEmpty() && text.front() >= QChar(0x4e00) && text.front() <= QChar(0x9fff);
}

QStringList told(const MessageLog &messages)
{
    QStringList texts;
    for (const Messages::Shown &shown : messages.shown()) {
        if (shown.kind != Messages::Kind::Question)
            texts.append(shown.text);
    }
    return texts;
}

int connectionNotes(const QStringList &texts)
{
    return int(texts.filter(u"连接"_s).size());
}

const QString BusyText = u"另一个收银台正在保存，请稍后再试。"_s;

// The rental stock list with one item, current, ready for 转入销售库.
struct StockWindow
{
    explicit StockWindow(TestShop &shop)
        : stocked(shop.exec(u"insert into 出租库 (条形码, 商品名称, 商品类型, 定价) values ('A1', '书', '小说', 10)"_s))
    {
        ready = stocked && waitReady(window.grid()) && window.grid()->rowCount() == 1;
        if (ready)
            window.grid()->setCurrentRow(0);
    }
    // 转入销售库, answering Yes to its question.
    void copyToSalesStock(MessageLog &messages)
    {
        messages.answer(true);
        window.toSalesStock();
    }

    bool stocked;   // before the window, which lists the stock as it opens
    TRentKuFm window;
    bool ready = false;
};

int salesStockRows(TestShop &shop)
{
    return shop.scalar(u"select count(*) from 销售库 where 条形码 = 'A1'"_s).toInt();
}

} // namespace

class TestOutages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserConfig(); }

    // The server ends the shared connection's session (as a restart does). The next action opens it
    // again and goes through. The operator is told once, in Chinese: by the reconnection when
    // nothing had failed yet, else by the failed statement alone.
    void lostServerConnectionIsOpenedAgain_data()
    {
        QTest::addColumn<bool>("statementFailedFirst");
        QTest::newRow("unnoticed") << false;
        QTest::newRow("after a failed statement") << true;
    }
    void lostServerConnectionIsOpenedAgain()
    {
        QFETCH(bool, statementFailedFirst);
        TestShop shop(u"postgres"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        StockWindow stock(shop);
        QVERIFY(stock.ready);
        QSqlDatabase shared = shop.db();
        const int pid = shop.scalar(u"select pg_backend_pid()"_s).toInt();

        SecondCounter other(shop);
        QVERIFY2(other.ok(), qPrintable(other.error()));
        QVERIFY2(terminateSession(other, pid), qPrintable(other.error()));
        QStringList seen;
        if (statementFailedFirst) {
            QSqlQuery failing(shared);
            QVERIFY(!failing.exec(u"select 1"_s));
            seen.append(DatabaseError::describe(failing.lastError()));
        }
        stock.copyToSalesStock(messages);
        QCoreApplication::processEvents();   // the reconnection is told after the action

        QCOMPARE(salesStockRows(shop), 1);
        QVERIFY(shop.scalar(u"select pg_backend_pid()"_s).toInt() != pid);
        seen += told(messages);
        QCOMPARE(connectionNotes(seen), 1);
        for (const QString &text : std::as_const(seen))
            QVERIFY2(!hasEnglish(text), qPrintable(text));
        QVERIFY(seen.contains(u"转移成功,请自行根据需要删除本库的记录!"_s));
        if (!statementFailedFirst)
            QCOMPARE(seen.last(), u"与数据库服务器的连接曾断开，已重新连接。"_s);
    }

    // The server ends the session in the middle of a write of several rows. The write's later rows
    // are not stored on a new link outside its transaction: the whole write fails, with the Chinese
    // text, and nothing of it is stored; the next action connects again.
    void connectionLostInsideTransactionFailsItWhole()
    {
        TestShop shop(u"postgres"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        const int pid = shop.scalar(u"select pg_backend_pid()"_s).toInt();
        SecondCounter other(shop);
        QVERIFY2(other.ok(), qPrintable(other.error()));
        const QString insert = u"insert into 收入记录 (项目, 金额) values ('%1', 1)"_s;
        QString error;
        {
            Transaction transaction(Session::db());
            QVERIFY(transaction.isOpen());
            QVERIFY(QSqlQuery(Session::db()).exec(insert.arg(u"first"_s)));
            QVERIFY2(terminateSession(other, pid), qPrintable(other.error()));
            QVERIFY(!QSqlQuery(Session::db()).exec(insert.arg(u"second"_s)));
            QVERIFY(!transaction.commit());
            error = transaction.error();
        }
        QCOMPARE(error, u"与数据库服务器的连接已断开，请稍后再试。"_s);
        QCOMPARE(shop.scalar(u"select count(*) from 收入记录"_s).toInt(), 0);
        QVERIFY(shop.scalar(u"select pg_backend_pid()"_s).toInt() != pid);
    }

    // The server ends the session and takes no new ones for a while. The action that finds the link
    // gone is told in Chinese that it could not connect, and fails without the database's English;
    // once the server takes connections again, a later action connects and goes through.
    void serverRefusingReconnectionIsToldInChinese()
    {
        TestShop shop(u"postgres"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        StockWindow stock(shop);
        QVERIFY(stock.ready);
        const QString database = shop.scalar(u"select current_database()"_s).toString();
        const int pid = shop.scalar(u"select pg_backend_pid()"_s).toInt();
        SecondCounter other(shop);
        QVERIFY2(other.ok(), qPrintable(other.error()));
        QVERIFY(allowConnections(database, false));
        QVERIFY2(terminateSession(other, pid), qPrintable(other.error()));

        stock.copyToSalesStock(messages);
        QCoreApplication::processEvents();   // the reconnection is told after the action
        const QStringList seen = told(messages);
        QVERIFY(!seen.isEmpty());
        QVERIFY2(seen.last().startsWith(u"与数据库服务器的连接已断开，重新连接没有成功"_s), qPrintable(seen.join(u'|')));
        for (const QString &text : seen)
            QVERIFY2(!hasEnglish(text), qPrintable(text));
        QVERIFY(allowConnections(database, true));
        QTRY_VERIFY_WITH_TIMEOUT(shop.db().isOpen(), 20000);

        messages.clear();
        stock.copyToSalesStock(messages);
        QCOMPARE(told(messages), QStringList{u"转移成功,请自行根据需要删除本库的记录!"_s});
        QCOMPARE(salesStockRows(shop), 1);
    }

    // Another counter holds the table a write needs. The write gives up after its wait with the
    // Chinese text, not the database's, and nothing is written; once the other counter is done the
    // same write goes through. On the server the wait holds on a connection opened again after a
    // restart too.
    void writeGivesUpOnAnotherCountersLock_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("restartFirst");
        QTest::newRow("embedded") << u"embedded"_s << false;
        QTest::newRow("postgres") << u"postgres"_s << false;
        QTest::newRow("postgres, after a restart") << u"postgres"_s << true;
    }
    void writeGivesUpOnAnotherCountersLock()
    {
        QFETCH(QString, engine);
        QFETCH(bool, restartFirst);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        if (!shop.isPostgres()) {
            // The data file's busy wait, short for the test.
            QSqlDatabase shared = shop.db();
            shared.close();
            shared.setConnectOptions(u"BUSY_TIMEOUT=200"_s);
            QVERIFY(shared.open());
        }
        MessageLog messages;
        StockWindow stock(shop);
        QVERIFY(stock.ready);
        SecondCounter other(shop);
        QVERIFY2(other.ok(), qPrintable(other.error()));
        if (restartFirst)
            QVERIFY2(terminateSession(other, shop.scalar(u"select pg_backend_pid()"_s).toInt()), qPrintable(other.error()));
        // Should the write wait without end, the server lets the lock go after a minute and the
        // write goes through, failing the test rather than hanging it.
        if (shop.isPostgres())
            QVERIFY(other.exec(u"set idle_in_transaction_session_timeout = '60s'"_s));
        QVERIFY(other.db().transaction());
        if (shop.isPostgres())
            QVERIFY(other.exec(u"lock table 销售库 in exclusive mode"_s));

        stock.copyToSalesStock(messages);
        QCOMPARE(told(messages).value(told(messages).size() - 1), BusyText);
        QVERIFY(other.db().commit());
        QCOMPARE(salesStockRows(shop), 0);

        stock.copyToSalesStock(messages);
        QCOMPARE(salesStockRows(shop), 1);
    }

    // A list whose statement fails (its table renamed under it) says so, once each time it is asked
    // for, with a Chinese lead.
    void failedListSaysSo_data() { TestShop::addEngineRows(); }
    void failedListSaysSo()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        StockWindow stock(shop);
        QVERIFY(stock.ready);
        QCOMPARE(stock.window.grid()->rowCount(), 1);

        SecondCounter other(shop);
        QVERIFY2(other.ok(), qPrintable(other.error()));
        QVERIFY(other.exec(u"alter table 出租库 rename to 出租库旧"_s));
        for (int attempt = 1; attempt <= 2; ++attempt) {
            messages.clear();
            stock.window.showAll();
            QVERIFY(waitReady(stock.window.grid()));
            QCOMPARE(stock.window.grid()->rowCount(), 0);
            QCOMPARE(messages.texts().size(), 1);
            QVERIFY2(startsInChinese(messages.last()), qPrintable(messages.last()));
        }
    }

    // A window's list of choices whose statement fails says so, rather than offering none in silence.
    void failedChoicesSaySo_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("table");
        QTest::addColumn<std::function<void()>>("open");
        const std::function<void()> saleEntry = [] { TSaleAddFm window; };
        const std::function<void()> payment = [] {
            TPayFm window;
            window.show();   // it reads its items as it is shown
        };
        const std::function<void()> memberEntry = [] {
            THyAddFm window;
            window.show();   // it reads its lists as it is shown
        };
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            QTest::addRow("%s: sale entry's goods types", qPrintable(engine)) << engine << u"商品类型"_s << saleEntry;
            QTest::addRow("%s: payment's items", qPrintable(engine)) << engine << u"收支类型"_s << payment;
            QTest::addRow("%s: member entry's departments", qPrintable(engine)) << engine << u"单位部门"_s << memberEntry;
        }
    }
    void failedChoicesSaySo()
    {
        QFETCH(QString, engine);
        QFETCH(QString, table);
        QFETCH(std::function<void()>, open);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(QSqlQuery(shop.db()).exec(u"alter table "_s + table + u" rename to 改名表"_s));
        MessageLog messages;
        open();
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY2(startsInChinese(messages.last()), qPrintable(messages.last()));
    }

    // An export or a printout reads the whole list, which may take longer than a window's statement
    // is let run: on the server it runs without the statement limit, which holds again after it.
    void listWalksRunWithoutTheStatementLimit()
    {
        TestShop shop(u"postgres"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(QSqlQuery(shop.db()).exec(u"set statement_timeout = '200ms'"_s));
        DataGrid grid(shop.db());
        grid.setColumns({{u"n"_s, u"n"_s, DataGridColumn::Kind::Text}});
        grid.setKeyField(u"n"_s);
        grid.setQuery(u"select n from generate_series(1, 3) as n"_s);
        QVERIFY(waitReady(&grid));
        grid.setQuery(u"select n, pg_sleep(0.2) as pause from generate_series(1, 3) as n"_s);
        QVERIFY(waitReady(&grid));
        const auto rows = grid.shownRows(DataGridRows::Form::Stored);
        int walked = 0;
        rows->forEachRow([&](const QVariantList &) { return ++walked > 0; });
        QVERIFY2(rows->error().isEmpty(), qPrintable(rows->error()));
        QCOMPARE(walked, 3);
        QCOMPARE(shop.scalar(u"select current_setting('statement_timeout')"_s).toString(), u"200ms"_s);
    }

    // The server ends every session of the shop's database (a restart). The list's next reads run on
    // new connections and show the rows, each time; nothing is told, as nothing failed.
    void listReadsAgainAfterServerRestart()
    {
        TestShop shop(u"postgres"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        StockWindow stock(shop);
        QVERIFY(stock.ready);
        SecondCounter other(shop);
        QVERIFY2(other.ok(), qPrintable(other.error()));
        QSqlQuery sessions(other.db());
        QVERIFY(sessions.exec(u"select pid from pg_stat_activity where datname = current_database() "
                              u"and pid <> pg_backend_pid()"_s));
        QList<int> pids;
        while (sessions.next())
            pids.append(sessions.value(0).toInt());
        QVERIFY(pids.size() >= 2);
        for (int pid : std::as_const(pids))
            QVERIFY2(terminateSession(other, pid), qPrintable(other.error()));

        for (int attempt = 1; attempt <= 2; ++attempt) {
            stock.window.showAll();
            QVERIFY(waitReady(stock.window.grid()));
            QCOMPARE(stock.window.grid()->rowCount(), 1);
        }
        QCOMPARE(messages.texts(), QStringList());
    }
};

QTEST_MAIN(TestOutages)
#include "tst_outages.moc"
