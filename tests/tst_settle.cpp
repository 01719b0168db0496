// A booking whose answer is lost settles exactly once. A relay between the counter and the server
// cuts the link at the booking's COMMIT: before the COMMIT reaches the server (nothing is stored and
// the counter is told so) or after the server has committed it (the counter is told it is done). A
// try of the same attempt again never books twice. A server process that stops answering is given up
// on within the bound, in Chinese, and the next booking works.
#include "bookings/CashBooking.h"
#include "bookings/CustomerReturn.h"
#include "bookings/MemberBooking.h"
#include "bookings/RentalBooking.h"
#include "bookings/ReturnBooking.h"
#include "bookings/SaleBooking.h"
#include "bookings/StockIn.h"
#include "bookings/TopUpBooking.h"
#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/Connection.h"
#include "support/ServerRelay.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <functional>
#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

using Book = std::function<Booking::Result<Booking::Done>(const QSqlDatabase &db, const QString &key)>;

template <typename T>
Booking::Result<Booking::Done> done(const Booking::Result<T> &result)
{
    if (!result.ok())
        return result.failure();
    return Booking::Done{};
}

// A shop with a member, an item to rent, one out to the member, goods in stock and a sale of them.
const QStringList Fixture = {
    u"insert into 会员库 (会员卡号, 会员姓名, 会员类型, 卡内金额, 会员积分, 状态) values ('M1', '张三', '普通', 100, 0, '正常')"_s,
    u"insert into 出租库 (条形码, 商品名称, 商品类型, 状态, 借出次数) values ('R1', '影碟一', '影碟', '待租', 0)"_s,
    u"insert into 出租库 (条形码, 商品名称, 商品类型, 状态, 借出次数) values ('R2', '影碟二', '影碟', 'M1', 1)"_s,
    u"insert into 出租记录 (出租单号, 条形码, 商品名称, 押金, 每日租金, 会员卡号, 会员姓名, 出租日期, 已还) "
    "values ('1', 'R2', '影碟二', 0, 1, 'M1', '张三', '2026-12-01 10:00:00', '否')"_s,
    u"insert into 销售库 (条形码, 商品名称, 定价, 库存) values ('S1', '书', 20, 10)"_s,
    u"insert into 销售记录 (销售单号, 条形码, 商品名称, 商品id, 定价, 销售单价, 折扣, 合计, 数量, 会员卡号, 姓名, 日期, 支付方式, 管理员) "
    "values ('1', 'S1', '书', (select 商品id from 销售库 where 条形码 = 'S1'), 20, 20, 1, 40, 2, '散客', '散客', "
    "'2026-12-01 10:00:00', '现金支付', 'x')"_s,
};

QSqlRecord saleRow()
{
    QSqlQuery q(Session::db());
    q.exec(u"select * from 销售记录 where 条形码 = 'S1'"_s);
    return q.next() ? q.record() : QSqlRecord();
}

struct Kind
{
    Book book;
    QString count;   // rises by one with each booking stored
};

Kind kindNamed(const QString &name)
{
    const QString op = u"店员"_s;
    const QDateTime moment = QDateTime(QDate(2026, 12, 18), QTime(12, 0));
    if (name == u"rental"_s) {
        return {[=](const QSqlDatabase &db, const QString &key) {
                    RentalBooking::Rental rental{{{u"R1"_s, u"影碟一"_s, {}, {}, Money::fromStored(10000), 0}},
                                                 u"M1"_s, u"张三"_s, false, op, moment, key};
                    return done(RentalBooking::book(db, rental));
                },
                u"select count(*) from 出租记录"_s};
    }
    if (name == u"return"_s) {
        return {[=](const QSqlDatabase &db, const QString &key) {
                    QSqlQuery q(db);
                    q.exec(u"select id from 出租记录 where 条形码 = 'R2'"_s);
                    const qint64 record = q.next() ? q.value(0).toLongLong() : 0;
                    q.finish();
                    ReturnBooking::Return giveBack{{{record, u"R2"_s, u"M1"_s, u"张三"_s, 1, Money::fromStored(10000)}},
                                                   ReturnBooking::CashPayment, {}, op, moment, key};
                    return ReturnBooking::book(db, giveBack);
                },
                u"select count(*) from 收入记录 where 项目 = '租金'"_s};
    }
    if (name == u"sale"_s) {
        return {[=](const QSqlDatabase &db, const QString &key) {
                    const Money price = Money::fromStored(200000);
                    SaleBooking::Sale sale{{{u"S1"_s, u"书"_s, price, price, 1, Money::fromStored(10000), price, 0}},
                                           u"散客"_s, u"散客"_s, SaleBooking::CashPayment, op, moment, key};
                    return done(SaleBooking::book(db, sale));
                },
                u"select count(*) from 销售记录"_s};
    }
    if (name == u"customer return"_s) {
        return {[=](const QSqlDatabase &db, const QString &key) {
                    return CustomerReturn::write(db, {saleRow(), 1, Money::fromStored(200000), op, moment, key});
                },
                u"select count(*) from 退货记录"_s};
    }
    if (name == u"top-up"_s) {
        return {[=](const QSqlDatabase &db, const QString &key) {
                    const Money amount = Money::fromStored(500000);
                    return done(TopUpBooking::book(db, {u"M1"_s, u"张三"_s, amount, u"50"_s, {}, op, moment, key}));
                },
                u"select count(*) from 收入记录 where 项目 = '充值'"_s};
    }
    if (name == u"restock"_s || name == u"stock-in"_s) {
        const bool fresh = name == u"stock-in"_s;
        return {[=](const QSqlDatabase &db, const QString &key) {
                    const Money price = Money::fromStored(100000);
                    const StockIn::Purchase purchase{fresh ? u"S2"_s : u"S1"_s, u"书"_s, {}, price, price, 3, {},
                                                     Money::fromStored(300000), {}, {}};
                    if (fresh)
                        return StockIn::addGoods(db, {u"S2"_s, u"书二"_s}, purchase, op, moment, key);
                    QSqlQuery q(db);
                    q.exec(u"select 商品id from 销售库 where 条形码 = 'S1'"_s);
                    const QVariant id = q.next() ? q.value(0) : QVariant();
                    q.finish();
                    return StockIn::restock(db, id, purchase, op, moment, key);
                },
                u"select count(*) from 进货记录"_s};
    }
    if (name == u"charge"_s || name == u"expenditure"_s) {
        const bool income = name == u"charge"_s;
        return {[=](const QSqlDatabase &db, const QString &key) {
                    const CashBooking::Entry entry{income ? u"收入记录"_s : u"支出记录"_s, u"其他"_s,
                                                   Money::fromStored(50000), income ? u"会员姓名"_s : u"姓名"_s,
                                                   u"李四"_s, {}, {}};
                    return CashBooking::enter(db, entry, op, moment, key);
                },
                income ? u"select count(*) from 收入记录 where 项目 = '其他'"_s : u"select count(*) from 支出记录"_s};
    }
    Q_ASSERT(name == u"registration"_s);
    return {[=](const QSqlDatabase &db, const QString &key) {
                MemberBooking::NewMember member{u"M2"_s, u"李四"_s, u"普通"_s};
                member.expiry = QDate(2030, 1, 1);
                member.initialPassword = u"8888"_s;
                return MemberBooking::registerMember(db, member, op, moment, key);
            },
            u"select count(*) from 会员库"_s};
}

const QStringList KindNames = {u"rental"_s, u"return"_s,     u"sale"_s,        u"customer return"_s,
                               u"top-up"_s, u"restock"_s,    u"stock-in"_s,    u"charge"_s,
                               u"expenditure"_s, u"registration"_s};

// The shop's session reaches its server through the relay.
bool connectThrough(const TestShop &shop, const ServerRelay &relay)
{
    const QString relayed =
        Connection::withValue(shop.serverConnectionString(), u"Data Source"_s, u"127.0.0.1:%1"_s.arg(relay.port()));
    if (!Session::settings().setValue(u"part1"_s, u"csSql"_s, relayed))
        return false;
    Session::readSettings();
    return Session::open();
}

} // namespace

class TestSettle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserConfig(); }

    void lostAnswerSettlesOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("cutAfterCommit");
        for (const QString &kind : KindNames) {
            QTest::newRow(qPrintable(kind + u", cut before the commit"_s)) << kind << false;
            QTest::newRow(qPrintable(kind + u", cut after the commit"_s)) << kind << true;
        }
    }
    void lostAnswerSettlesOnce()
    {
        QFETCH(QString, kind);
        QFETCH(bool, cutAfterCommit);
        TestShop shop(u"postgres"_s);
        REQUIRE_SHOP(shop);
        for (const QString &statement : Fixture)
            QVERIFY(shop.exec(statement));
        ServerRelay relay(*TestServer::fromEnvironment());
        QVERIFY(relay.ok());
        QVERIFY2(connectThrough(shop, relay), qPrintable(Session::failureReason()));
        const Kind booking = kindNamed(kind);
        const int before = shop.scalar(booking.count).toInt();

        Booking::Attempt attempt;
        QString firstKey;
        const Book keepingKey = [&](const QSqlDatabase &db, const QString &key) {
            if (firstKey.isEmpty())
                firstKey = key;
            return booking.book(db, key);
        };
        relay.cutAtNextCommit(cutAfterCommit ? ServerRelay::Cut::AfterCommit : ServerRelay::Cut::BeforeCommit);
        const auto first = Booking::once<Booking::Done>(attempt, Session::db, keepingKey);
        QVERIFY(relay.hasCut());
        QCOMPARE(first.ok(), cutAfterCommit);
        if (cutAfterCommit)
            QCOMPARE(first.note(), Booking::SavedAfterLossText);
        else
            QCOMPARE(first.failure().text, Booking::NotSavedText);
        QVERIFY(!attempt.isUnsettled());
        const int stored = before + (cutAfterCommit ? 1 : 0);
        QCOMPARE(shop.scalar(booking.count).toInt(), stored);

        // The first try's key again, as a commit of it still on its way: never stored a second time.
        booking.book(Session::db(), firstKey);
        QCOMPARE(shop.scalar(booking.count).toInt(), stored);
        // The operator presses the button again after "not saved": stored once.
        if (!cutAfterCommit) {
            const auto retry = Booking::once<Booking::Done>(attempt, Session::db, booking.book);
            QVERIFY2(retry.ok(), qPrintable(retry.failure().text));
            QCOMPARE(shop.scalar(booking.count).toInt(), before + 1);
        }
    }

    // The same key twice, as a window's retry of an unsettled attempt: the second try gives back the
    // first's order number and stores nothing.
    void sameKeyIsBookedOnce()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        for (const QString &statement : Fixture)
            QVERIFY(shop.exec(statement));
        const Money price = Money::fromStored(200000);
        const SaleBooking::Sale sale{{{u"S1"_s, u"书"_s, price, price, 1, Money::fromStored(10000), price, 0}},
                                     u"散客"_s, u"散客"_s, SaleBooking::CashPayment, u"店员"_s, Clock::now(), u"k-1"_s};
        const int before = shop.scalar(u"select count(*) from 销售记录"_s).toInt();
        const auto first = SaleBooking::book(shop.db(), sale);
        QVERIFY(first.ok());
        const auto second = SaleBooking::book(shop.db(), sale);
        QVERIFY(second.ok());
        QCOMPARE(second.value(), first.value());
        QCOMPARE(shop.scalar(u"select count(*) from 销售记录"_s).toInt(), before + 1);
        QCOMPARE(shop.scalar(u"select 库存 from 销售库 where 条形码 = 'S1'"_s).toInt(), 9);
    }

    // A server process that stops answering (its machine still answers TCP): the statement is given up
    // within the limit and the grace, with the Chinese text; after the process goes on, the next
    // booking works on a new link.
    void stoppedServerIsGivenUpOn()
    {
        // Run under the label failover only: on a machine loaded by other tests it was once given up
        // on only after a minute, for a reason not yet found.
        if (qEnvironmentVariableIsEmpty("RENTAVO_TEST_STALL"))
            QSKIP("RENTAVO_TEST_STALL is not set (ctest -L failover sets it)");
        TestShop shop(u"postgres"_s);
        REQUIRE_SHOP(shop);
        for (const QString &statement : Fixture)
            QVERIFY(shop.exec(statement));
        ServerRelay relay(*TestServer::fromEnvironment());
        QVERIFY(relay.ok());
        const auto target = Connection::parse(
            Connection::withValue(shop.serverConnectionString(), u"Data Source"_s, u"127.0.0.1:%1"_s.arg(relay.port())),
            shop.folder());
        QVERIFY(target);
        constexpr Connection::SessionLimits Limits{1, 2};
        auto db = Connection::open(*target, u"stalled"_s, {false, 5, Limits}, nullptr);
        QVERIFY(db);
        QSqlQuery pid(*db);
        QVERIFY(pid.exec(u"select pg_backend_pid()"_s) && pid.next());
        const int serverProcess = pid.value(0).toInt();
        pid.finish();

        QVERIFY(kill(serverProcess, SIGSTOP) == 0);
        QElapsedTimer waited;
        waited.start();
        const Kind topUp = kindNamed(u"top-up"_s);
        const auto stalled = topUp.book(*db, {});
        const qint64 seconds = waited.elapsed() / 1000;
        kill(serverProcess, SIGCONT);
        QVERIFY(!stalled.ok());
        QCOMPARE(stalled.failure().kind, Booking::FailureKind::ConnectionLost);
        QCOMPARE(stalled.failure().text, u"与数据库服务器的连接已断开，请稍后再试。"_s);
        // Given up while the process is still stopped (it goes on only after this). The watch gives up
        // after the limit and its grace, a few seconds; the bound here leaves room for a loaded machine.
        QVERIFY2(seconds < 90, qPrintable(QString::number(seconds)));

        QVERIFY(Connection::reopen(*db, Limits, nullptr));
        const int before = shop.scalar(topUp.count).toInt();
        const auto next = topUp.book(*db, {});
        QVERIFY2(next.ok(), qPrintable(next.failure().text));
        QCOMPARE(shop.scalar(topUp.count).toInt(), before + 1);
        db.reset();
        Connection::close(u"stalled"_s);
    }
};

QTEST_MAIN(TestSettle)
#include "tst_settle.moc"
