// Taking back a return booked by mistake (撤销归还): the shop's books as before the return, each
// refusal with its reason and nothing changed, the right of its own and its upgrade.
#include "bookings/RentalBooking.h"
#include "bookings/ReturnBooking.h"
#include "bookings/UndoReturnBooking.h"
#include "core/Schema.h"
#include "platform/DataGrid.h"
#include "platform/Money.h"
#include "rental/RentDetailUt.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Rental and return fall on the same day, so an undo dated Day1 is zero days old. The tests move
// the clock by adding days to Day1 or time to ReturnedAt.
const QDate Day1(2026, 12, 1);
const QDateTime RentedAt(Day1, QTime(10, 0));
const QDateTime ReturnedAt(Day1, QTime(18, 0));

// Gives an amount in the form the money columns hold, ready to bind. The parse result is
// dereferenced unchecked, so pass only well-formed literals.
QVariant units(const QString &amount) { return Money::parse(amount)->toVariant(); }

// The starting values are distinct and not zero, so a loan count, balance or income total that is
// not restored shows in books(). The chain stops at the first statement that fails.
bool seed(TestShop &shop)
{
    return shop.exec(u"insert into 出租库 (条形码, 商品名称, 商品类型, py, 定价, 状态, 借出次数) "
                     "values ('B1', '三国', '普通', 'SG', 0, '待租', 4)"_s)
        && shop.exec(u"insert into 会员库 (会员卡号, 会员姓名, 会员类型, 卡内金额, 状态) "
                     "values ('M1', '张三', '散客', ?, '正常')"_s,
                     {units(u"12.5"_s)})
        && shop.exec(u"insert into 收入记录 (项目, 金额, 日期, 会员卡号, 会员姓名, 管理员, 说明) "
                     "values ('充值', ?, ?, 'M1', '张三', '超级管理员', '')"_s,
                     {units(u"100"_s), RentedAt});
}

// Only M1 has a name of its own; the walk-in card 散客 serves as its own name.
QString nameOf(const QString &card) { return card == u"M1"_s ? u"张三"_s : card; }

// Rents B1 to the card at RentedAt; the record's id.
qint64 rent(TestShop &shop, const QString &card)
{
    const RentalBooking::Rental rental{{{u"B1"_s, u"三国"_s, u"SG"_s, *Money::parse(u"10"_s), *Money::parse(u"1.5"_s)}},
                                       card, nameOf(card), true, u"超级管理员"_s, RentedAt};
    // 0 stands for failure here and in rentAndReturn(), so callers must check it before using the
    // id.
    if (!RentalBooking::book(shop.db(), rental).ok())
        return 0;
    // The id is looked up through the open record, so this has to run before the rental is
    // returned.
    return shop.scalar(u"select id from 出租记录 where 条形码 = 'B1' and 已还 = '否'"_s).toLongLong();
}

// Returns the record at the moment with a rent of 3.
bool giveBack(TestShop &shop, qint64 id, const QString &card, const QString &payment, const QDateTime &moment)
{
    // The rent of 3 here is what the first test looks for as -3 in the counter-booking; change
    // both together.
    const ReturnBooking::Return giveBack{{{id, u"B1"_s, card, nameOf(card), 1, *Money::parse(u"3"_s)}},
                                         payment, u"正常"_s, u"超级管理员"_s, moment};
    return ReturnBooking::book(shop.db(), giveBack).ok();
}

qint64 rentAndReturn(TestShop &shop, const QString &card, const QString &payment)
{
    const qint64 id = rent(shop, card);
    // A failed rental short-circuits, so no return is tried with id 0.
    return id != 0 && giveBack(shop, id, card, payment, ReturnedAt) ? id : 0;
}

// What the books hold of the rental: its record, the item, the card, the income and the log.
QStringList books(TestShop &shop)
{
    QStringList out;
    QSqlQuery q(shop.db());
    // Selecting every column makes the snapshot cover all that a return writes on the record, and
    // ordering by id keeps two snapshots comparable line by line.
    q.exec(u"select * from 出租记录 order by id"_s);
    while (q.next()) {
        QStringList fields;
        // Null is written differently from an empty string, so an undo that blanked a column
        // instead of setting it back to null would fail the comparison.
        for (int i = 0; i < q.record().count(); ++i)
            fields.append(q.isNull(i) ? u"<null>"_s : q.value(i).toString());
        out.append(u"记录 "_s + fields.join(u'|'));
    }
    // The aggregate yields a row even when the item has been deleted, as one refusal case does, so
    // the snapshot keeps its shape. The card's balance below is read the same way.
    out.append(u"商品 "_s + shop.scalar(u"select max(状态 || '/' || 借出次数) from 出租库 where 条形码 = 'B1'"_s).toString());
    out.append(u"卡内 "_s + Money::fromStored(shop.scalar(u"select max(卡内金额) from 会员库 where 会员卡号 = 'M1'"_s)).toString());
    // Only the sum is compared, not the rows: a rent of 3 and its reversal of -3 cancel out, so
    // the total matches although rows were added.
    out.append(u"收入 "_s + Money::fromStored(shop.scalar(u"select sum(金额) from 收入记录"_s)).toString());
    return out;
}

// Counted apart from books(), because a successful undo must add a log row while that snapshot
// stays equal.
qlonglong undoLogRows(TestShop &shop)
{
    return shop.scalar(u"select count(*) from 管理员日志 where 事件 = '撤销归还'"_s).toLongLong();
}

// The returned records listed, the first of them current.
bool listReturned(TRentDetailFm &window)
{
    window.choiceBox()->setCurrentText(u"是"_s);
    window.search();
    // The listing arrives asynchronously, so the row count means nothing until the grid is ready.
    // The wait gives up after 20 seconds, and an empty list counts as failure too.
    if (!QTest::qWaitFor([&] { return window.grid()->isReady(); }, 20000) || window.grid()->rowCount() == 0)
        return false;
    // undoReturn() takes no argument; the current row is how the tests tell it which record is
    // meant.
    window.grid()->setCurrentRow(0);
    return true;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of its _data partner. Every row builds
// its own TestShop, so no bookings carry over from one row to the next.
class TestUndoReturn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserConfig(); }
    // Runs after every data row, also when a check failed and returned early, so a clock source
    // set by one test can't reach the next.
    void cleanup() { Clock::setSource({}); }

    // Taken back from the records window, the return leaves the books exactly as they were before
    // it: the record open with nothing of the return on it, the item out to the customer, the card's
    // balance and the income's sum; only the counter-booking and the log line are new. The record
    // can be returned again.
    void undoLeavesTheBooksAsBeforeTheReturn_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<int>("daysLater");
        QTest::addColumn<int>("allowedDays");
        // Expected number of negative income rows: 1 when the rent was paid in cash, 0 when it was
        // paid by card.
        QTest::addColumn<int>("reversals");
        for (const char *engine : {"embedded", "postgres"}) {
            // The engine is streamed here, so each row below starts at the second column. A
            // pointer is returned because a lambda's deduced return type would drop the reference
            // and try to copy the test data.
            const auto row = [engine](const char *name) {
                return &(QTest::newRow(qPrintable(QString::fromLatin1(engine) + u'/' + QString::fromLatin1(name)))
                         << QString::fromLatin1(engine));
            };
            *row("member, cash") << u"M1"_s << ReturnBooking::CashPayment << 0 << 0 << 1;
            *row("member, card") << u"M1"_s << ReturnBooking::CardPayment << 0 << 0 << 0;
            *row("walk-in, cash") << u"散客"_s << ReturnBooking::CashPayment << 0 << 0 << 1;
            *row("walk-in, card") << u"散客"_s << ReturnBooking::CardPayment << 0 << 0 << 0;
            *row("last allowed day") << u"M1"_s << ReturnBooking::CardPayment << 2 << 2 << 0;
        }
    }
    void undoLeavesTheBooksAsBeforeTheReturn()
    {
        QFETCH(QString, engine);
        QFETCH(QString, card);
        QFETCH(QString, payment);
        QFETCH(int, daysLater);
        QFETCH(int, allowedDays);
        QFETCH(int, reversals);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        // Set before the undo, which is judged by it. In the row with 2 days, a return of 1
        // December 18:00 is still taken back on 3 December at 23:59:59, over 53 hours later:
        // calendar days count, not spans of 24 hours.
        QVERIFY(Session::settings().setValue(u"part2"_s, u"CheXiaoGuiHuanTianShu"_s, QString::number(allowedDays)));
        const qint64 id = rent(shop, card);
        QVERIFY(id != 0);
        // Taken between rental and return, this is the state the undo has to restore.
        const QStringList before = books(shop);
        QVERIFY(giveBack(shop, id, card, payment, ReturnedAt));
        // Proves that the return is visible in the snapshot; otherwise the equality after the undo
        // would show nothing.
        QVERIFY(books(shop) != before);

        StoppedClock clock(QDateTime(Day1.addDays(daysLater), QTime(23, 59, 59)));
        MessageLog messages;
        TRentDetailFm window;
        QVERIFY(listReturned(window));
        // The answer has to be in place before undoReturn(), which asks its question during the
        // call.
        messages.answer(true);
        window.undoReturn();
        QCOMPARE(messages.texts(), (QStringList{u"您是否要撤销条形码为 B1 (三国) 的归还?"_s, u"完成!"_s}));
        QCOMPARE(books(shop), before);
        // The sum in books() can't tell a reversal from a deleted row, so the counter-booking is
        // checked on its own, by amount, card, operator and note.
        QCOMPARE(shop.scalar(u"select count(*) from 收入记录 where 项目 = '租金' and 金额 = ? and 会员卡号 = ? "
                             "and 管理员 = '超级管理员' and 说明 = '撤销归还 条形码:B1'"_s,
                             {units(u"-3"_s), card})
                     .toInt(),
                 reversals);
        QCOMPARE(undoLogRows(shop), 1);
        QCOMPARE(window.grid()->rowCount(), 0);   // listed anew: no returned record left

        // The clock is still stopped here, so the second return is dated on the day of the undo.
        QVERIFY(giveBack(shop, id, card, payment, Clock::now()));
    }

    // A return that later bookings stand on, or that is too old, is not taken back: the reason is
    // given and nothing changes.
    void refusedUndoChangesNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("payment");
        // Statements run after the return to create the obstacle. In the case returned again, the
        // later record is closed and the item's state untouched, so the refusal can only come from
        // that record.
        QTest::addColumn<QStringList>("setUp");
        // Bound to every statement of the row's setUp, so a row with values needs the same
        // placeholders in each of its statements.
        QTest::addColumn<QVariantList>("values");
        // With 1, the undo comes on 2 December at 08:00, only 14 hours after the return, and is
        // still refused because the date has changed.
        QTest::addColumn<int>("daysLater");
        QTest::addColumn<QString>("text");
        const QString cash = ReturnBooking::CashPayment, card = ReturnBooking::CardPayment;
        for (const char *engine : {"embedded", "postgres"}) {
            const auto row = [engine](const char *name) {
                return &(QTest::newRow(qPrintable(QString::fromLatin1(engine) + u'/' + QString::fromLatin1(name)))
                         << QString::fromLatin1(engine));
            };
            *row("rented again") << cash
                                 << QStringList{u"insert into 出租记录 (条形码, 会员卡号, 已还) values ('B1', '散客', '否')"_s,
                                                u"update 出租库 set 状态 = '散客'"_s}
                                 << QVariantList{} << 0 << u"条形码为 B1 的商品归还后已再次出租,不能撤销归还!"_s;
            *row("rented and returned again")
                << card << QStringList{u"insert into 出租记录 (条形码, 会员卡号, 已还) values ('B1', '散客', '是')"_s}
                << QVariantList{} << 0 << u"条形码为 B1 的商品归还后已再次出租,不能撤销归还!"_s;
            *row("item stopped") << cash << QStringList{u"update 出租库 set 状态 = '停租'"_s} << QVariantList{} << 0
                                 << u"条形码为 B1 的商品现在的状态是\"停租\",不能撤销归还!"_s;
            *row("item removed") << card << QStringList{u"delete from 出租库"_s} << QVariantList{} << 0
                                 << u"出租库中已没有条形码为 B1 的商品,不能撤销归还!"_s;
            *row("income cleared") << cash << QStringList{u"delete from 收入记录 where 项目 = '租金'"_s}
                                   << QVariantList{} << 0 << u"这次归还记入的租金收入已不在收入记录中,不能撤销归还!"_s;
            *row("card removed") << card << QStringList{u"delete from 会员库"_s} << QVariantList{} << 0
                                 << u"会员卡号 M1 已不在会员库中,租金无法退回卡内,不能撤销归还!"_s;
            *row("balance set by hand")
                << card
                << QStringList{u"insert into 管理员日志 (事件, 日期, 管理员, 说明) "
                               "values ('修改会员卡内金额和积分', ?, '超级管理员', '条形码:M1')"_s}
                << QVariantList{ReturnedAt} << 0 << u"会员卡号 M1 的卡内金额在归还后已被修改过,不能撤销归还!"_s;
            *row("taken back already")
                << cash
                << QStringList{u"update 出租记录 set 已还 = '否', 归还日期 = null, 天数 = null, 实收租金 = null"_s}
                << QVariantList{} << 0 << u"这条出租记录还没有归还,不能撤销归还!"_s;
            *row("returned yesterday") << card << QStringList{} << QVariantList{} << 1 << u"只能撤销今天归还的记录!"_s;
        }
    }
    void refusedUndoChangesNothing()
    {
        QFETCH(QString, engine);
        QFETCH(QString, payment);
        QFETCH(QStringList, setUp);
        QFETCH(QVariantList, values);
        QFETCH(int, daysLater);
        QFETCH(QString, text);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        const qint64 id = rentAndReturn(shop, u"M1"_s, payment);
        QVERIFY(id != 0);
        for (const QString &statement : setUp)
            QVERIFY(shop.exec(statement, values));
        // Taken after the set-up, so any difference later comes from the undo alone.
        const QStringList before = books(shop);

        // Calls the booking directly, without the window, so the refusals are shown to be its own
        // and not just checks made in the user interface.
        const auto done = UndoReturnBooking::book(
            shop.db(), {id, 0, u"超级管理员"_s, QDateTime(Day1.addDays(daysLater), QTime(8, 0))});
        QVERIFY(!done.ok());
        QCOMPARE(done.failure().text, text);
        // Tells a refusal by rule from other kinds of failure.
        QCOMPARE(done.failure().kind, Booking::FailureKind::Refused);
        QCOMPARE(books(shop), before);
        // books() does not cover the log, so this shows that a refused attempt leaves no line
        // there either.
        QCOMPARE(undoLogRows(shop), 0);
    }

    // 撤销归还 is a right of its own: the login reads it, and without it the window refuses.
    void undoNeedsItsRight_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QStringList>("texts");
        for (const char *engine : {"embedded", "postgres"}) {
            const QString e = QString::fromLatin1(engine);
            // The refusal is the only text expected: without the right, the question must not even
            // be asked.
            QTest::newRow(qPrintable(e + u"/without"_s)) << e << QStringList{} << QStringList{u"没有权限!"_s};
            QTest::newRow(qPrintable(e + u"/with"_s))
                << e << QStringList{u"撤销归还"_s}
                << QStringList{u"您是否要撤销条形码为 B1 (三国) 的归还?"_s, u"完成!"_s};
        }
    }
    void undoNeedsItsRight()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, rights);
        QFETCH(QStringList, texts);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        QVERIFY(rentAndReturn(shop, u"M1"_s, ReturnBooking::CardPayment) != 0);
        // The second login comes after the return is booked, so the rights under test bear only on
        // the undo.
        QVERIFY(shop.logInWith(rights));

        // One minute after the return, on the same day, so its age can't be the reason for a
        // refusal.
        StoppedClock clock(ReturnedAt.addSecs(60));
        MessageLog messages;
        TRentDetailFm window;
        QVERIFY(listReturned(window));
        messages.answer(true);
        window.undoReturn();
        QCOMPARE(messages.texts(), texts);
        // The shop holds a single record, so no condition is needed: 否 means it was reopened, 是
        // that it was left alone.
        QCOMPARE(shop.scalar(u"select 已还 from 出租记录"_s).toString(), rights.isEmpty() ? u"是"_s : u"否"_s);
    }

    // A return outside the days the shop allows is refused before the question, not after the 是.
    void returnOfAnotherDayRefusedBeforeTheQuestion_data() { TestShop::addEngineRows(); }
    void returnOfAnotherDayRefusedBeforeTheQuestion()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        QVERIFY(rentAndReturn(shop, u"M1"_s, ReturnBooking::CashPayment) != 0);

        StoppedClock clock(ReturnedAt.addDays(1));
        MessageLog messages;
        TRentDetailFm window;
        QVERIFY(listReturned(window));
        // A yes is ready, so if the question were asked it would be logged and the comparison
        // below would fail.
        messages.answer(true);
        window.undoReturn();
        QCOMPARE(messages.texts(), QStringList{u"只能撤销今天归还的记录!"_s});
        QCOMPARE(shop.scalar(u"select 已还 from 出租记录"_s).toString(), u"是"_s);
    }

    // A database made before the right: the upgrade adds it, held by the accounts that may set
    // rights, and keeps every account.
    void upgradeAddsTheRight_data() { TestShop::addEngineRows(); }
    void upgradeAddsTheRight()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        // An ordinary account that holds one other right, to show that the upgrade does not give
        // 撤销归还 to everybody.
        QVERIFY(shop.exec(u"insert into 管理员 (AdminName, pwd, 会员类型) values ('店员', '1', ?)"_s, {true}));
        // The older table is derived from the current list of rights, so rights added later need
        // no change here.
        QStringList older = Schema::permissionColumns();
        older.removeAll(u"撤销归还"_s);
        const QString columns = u"AdminName, pwd, "_s + older.join(u", "_s);
        QSqlQuery q(shop.db());
        // Copying the chosen columns into a new table and renaming it rebuilds the table without
        // the right, using the same statements on both engines.
        for (const QString &statement : {u"create table 旧管理员 as select "_s + columns + u" from 管理员"_s,
                                         u"drop table 管理员"_s, u"alter table 旧管理员 rename to 管理员"_s})
            QVERIFY2(q.exec(statement), qPrintable(statement));
        // Makes sure the column is really gone, so that finding it later is the upgrade's doing.
        QVERIFY(!shop.db().record(u"管理员"_s).contains(u"撤销归还"_s));

        // The statements depend on the engine and are run in the order given, each one checked.
        for (const QString &statement : Schema::undoReturnRightUpgrade(Connection::engineOf(shop.db())))
            QVERIFY2(q.exec(statement), qPrintable(statement));
        QVERIFY(q.exec(u"select AdminName, 撤销归还 from 管理员 order by AdminName"_s));
        QStringList accounts;
        // Going through toBool() gives 0 or 1 whether the engine hands back a boolean or a number.
        while (q.next())
            accounts.append(q.value(0).toString() + u'=' + QString::number(q.value(1).toBool()));
        QCOMPARE(accounts, (QStringList{u"店员=0"_s, u"超级管理员=1"_s}));
    }
};

// Supplies the main function with an application object, which the windows need before they can be
// built. The moc include below is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestUndoReturn)
#include "tst_undoreturn.moc"
