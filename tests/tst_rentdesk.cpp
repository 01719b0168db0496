// The rental and return desks: card read, scans, deposits, rent, commits, and two counters at once.
#include "app/MUt.h"
#include "bookings/OrderCounter.h"
#include "bookings/RentalBooking.h"
#include "bookings/ReturnBooking.h"
#include "core/MemberCard.h"
#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/Connection.h"
#include "platform/DataGrid.h"
#include "platform/Money.h"
#include "rental/RentGoodsChoiceUt.h"
#include "rental/RentHyWeiHuanUt.h"
#include "rental/RentUt.h"
#include "rental/RentYaJinXiuGaiUt.h"
#include "rental/ReturnUt.h"
#include "rental/ReturnZuJinXiuGaiUt.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QThread>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Fixed moments make the expected days easy to work out: counted from 10:00 on 1 December, 22:00
// on the next day is 36 hours, or 1.5 days.
const QDate Day1(2026, 12, 1);
const QDateTime RentedAt(Day1, QTime(10, 0));

// units turns an amount as written in a test into the form that is bound to a statement, and
// amount turns a stored value back into text. Tests compare "12.5" with "12.5" and need not know
// how the database holds money. The parsed result is used unchecked, so pass valid amounts only.
QVariant units(const QString &amount) { return Money::parse(amount)->toVariant(); }
QString amount(const QVariant &stored) { return Money::fromStored(stored).toString(); }

// Goods types, items and members that the tests share.
bool seed(TestShop &shop)
{
    // Later tests count on these figures. Five items are 待租: B01-1, B01-10, B01-2, C1 and X1; S1
    // is withdrawn and O1 is out to the walk-in customer. The loan counts add up to 2 + 5 + 1 = 8.
    // X1 and member N1 name types that do not exist. 普通 allows 3 items and watches the expiry
    // date; 贵宾 allows 10, takes the rent from the card and waives the deposit.
    return shop.exec(u"insert into 商品类型 (名称, 每日租金, 押金) values ('图书', ?, ?), ('光盘', ?, ?)"_s,
                     {units(u"1.5"_s), units(u"10"_s), units(u"2"_s), units(u"20.5"_s)})
        && shop.exec(u"insert into 出租库 (条形码, 商品名称, 商品类型, py, 定价, 状态, 借出次数) values "
                     "('B01-1', '三国', '图书', 'SG', 0, '待租', 0), "
                     "('B01-10', '水浒', '图书', 'SH', 0, '待租', 2), "
                     "('B01-2', '红楼', '图书', 'HL', 0, '待租', 0), "
                     "('C1', '英雄', '光盘', 'YX', 0, '待租', 5), "
                     "('S1', '停了', '图书', 'TL', 0, '停租', 0), "
                     "('O1', '出去', '图书', 'CQ', 0, '散客', 1), "
                     "('X1', '怪类', '无此类型', 'GL', 0, '待租', 0)"_s)
        && shop.exec(u"insert into 会员类型 (名称, 可借数量, 折扣, 开户费, 有效期限制, 归还时租金卡内扣除, 免押金, 免租金) "
                     "values ('普通', 3, 1, 0, ?, ?, ?, ?), ('贵宾', 10, 1, 0, ?, ?, ?, ?)"_s,
                     {true, false, false, false, false, true, true, false})
        && shop.exec(u"insert into 会员库 (会员卡号, 会员姓名, 会员类型, 卡内金额, 有效期, 状态) values "
                     "('M1', '张三', '普通', ?, ?, '正常'), ('V1', '李四', '贵宾', ?, ?, '正常'), "
                     "('N1', '王五', '没有的类型', 0, ?, '正常')"_s,
                     {units(u"12.5"_s), QDateTime(QDate(2030, 1, 1), QTime(0, 0)), units(u"1"_s),
                      QDateTime(QDate(2030, 1, 1), QTime(0, 0)), QDateTime(QDate(2030, 1, 1), QTime(0, 0))});
}

// The label must exist under that object name: the pointer found is used without a check, so a
// renamed label ends the test program rather than failing one comparison.
QString label(QWidget *w, const QString &name) { return w->findChild<QLabel *>(name)->text(); }
QString boxText(QWidget *w, const QString &name) { return box(w, name)->text(); }

// The row is made current as well as selected, so it does not matter which of the two a desk goes
// by. The row must exist.
void selectRow(QTreeWidget *list, int row)
{
    list->setCurrentItem(list->topLevelItem(row));
    list->topLevelItem(row)->setSelected(true);
}

// A statement without bound values (PostgreSQL prepares no index creation).
bool run(TestShop &shop, const QString &sql)
{
    QSqlQuery q(shop.db());
    if (q.exec(sql))
        return true;
    // QVERIFY around a call of this function prints no more than the expression, so the database's
    // reason is logged here.
    qWarning() << q.lastError().text();
    return false;
}

// A null result becomes 0, as for a sum over no rows. Besides counting rows, the tests use it to
// read a single whole-number column such as 借出次数.
qlonglong count(TestShop &shop, const QString &sql, const QVariantList &values = {})
{
    return shop.scalar(sql, values).toLongLong();
}

// Answers an amount dialog with the text (after clearing its box).
std::function<int(QDialog *)> amountAnswer(const QString &text)
{
    // The text is captured by value because the function runs later, when a desk opens the dialog.
    // It is typed key by key, so a box that refuses letters refuses them here as well. The return
    // value is what the click on 确定 led to; a dialog that rejects the amount is left without an
    // accepted result.
    return [text](QDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>();
        edit->clear();
        keys(edit, text);
        button(dialog, u"确定"_s)->click();
        return dialog->result();
    };
}

// Answers the goods choice once its list is there: notes the barcodes offered and the one selected at
// first, then takes the given row.
std::function<int(QDialog *)> chooseItem(int row, QStringList *offered, QString *selected = nullptr)
{
    // The pointers are copied into the function, so the caller's list and string must live until
    // the dialog has been answered. The grid is waited for because it is not ready at once; a
    // wrong dialog, or one whose first row does not become current in time, counts as cancelled
    // and leaves both outputs as they were.
    return [=](QDialog *dialog) {
        auto *choice = qobject_cast<TRentGoodsChoiceFm *>(dialog);
        if (!choice || !QTest::qWaitFor([&] { return choice->grid()->isReady() && choice->grid()->currentRow() == 0; }))
            return int(QDialog::Rejected);
        // Noted before the loop below moves the current row through the whole list.
        if (selected)
            *selected = choice->grid()->currentRecord().value(u"条形码"_s).toString();
        for (int r = 0; r < choice->grid()->rowCount(); ++r) {
            choice->grid()->setCurrentRow(r);
            offered->append(choice->grid()->currentRecord().value(u"条形码"_s).toString());
        }
        // The loop has left the last row current, so the wanted one must be set again before 确定 is
        // clicked.
        choice->grid()->setCurrentRow(row);
        button(choice, u"确定"_s)->click();
        return choice->result();
    };
}

// Rents the items to the card (empty: the walk-in customer) at the moment, through the desk.
bool rent(MessageLog &messages, const QString &card, const QStringList &barcodes, const QDateTime &at)
{
    // The answer is prepared first because commit asks before it writes. The card goes in before
    // the barcodes: a card read that succeeds empties the list. On the way out the clock source is
    // cleared, so a test that wants a stopped clock sets it after calling this, or sets it again.
    Clock::setSource([at] { return at; });
    messages.answer(true);
    TRentFm desk;
    if (!card.isEmpty())
        enter(&desk, u"会员卡号"_s, card);
    for (const QString &barcode : barcodes)
        enter(&desk, u"条形码"_s, barcode);
    const bool rented = desk.commit();
    Clock::setSource({});
    return rented;
}

// Another counter that writes while the desk commits: on a thread of its own it opens its connection,
// takes the write in a transaction, lets the desk go on, holds its locks a moment and commits.
class ConcurrentWrite
{
public:
    // The constructor returns once the rival has run its statement and still has its transaction
    // open, so the commit that the test makes next runs into the rival's locks instead of finding
    // the write finished.
    ConcurrentWrite(TestShop &shop, const QString &statement)
    {
        m_thread.reset(QThread::create([this, &shop, statement] {
            // The connection is opened inside the thread, since a Qt database connection may be
            // used only by the thread that created it.
            SecondCounter rival(shop, u"rival-thread"_s);
            m_ok = rival.ok() && rival.db().transaction() && rival.exec(statement);
            // Released whether or not the statement worked; otherwise a failure here would leave
            // the constructor waiting for good. The failure is reported by finish() instead.
            m_locked.release();
            // 300 ms give the desk time to begin its commit and wait on the lock. The rival
            // commits after that, and the desk has to cope with the changed data.
            QThread::msleep(300);
            m_ok = m_ok && rival.db().commit();
            m_error = rival.error();
        }));
        m_thread->start();
        m_locked.acquire();
    }
    // Waits for the other counter to finish; true when its write is stored.
    bool finish()
    {
        // The thread writes the result and the error text without a lock. Waiting for its end
        // makes both readable, so error() belongs after finish().
        m_thread->wait();
        return m_ok;
    }
    const QString &error() const { return m_error; }

private:
    std::unique_ptr<QThread> m_thread;
    QSemaphore m_locked;
    bool m_ok = false;
    QString m_error;
};

// One row per engine and case; the case adds its own values to the row.
void addCaseRows(const QList<std::pair<const char *, std::function<void(QTestData &)>>> &cases)
{
    // Each case is run on both engines, under names like "postgres/withdrawn". The engine goes
    // into the row first, so "engine" must be the first column a test declares; addValues then
    // supplies the remaining columns in the order they were added.
    for (const char *engine : {"embedded", "postgres"}) {
        for (const auto &[name, addValues] : cases) {
            QTestData &row = QTest::newRow(qPrintable(QString::fromLatin1(engine) + u'/' + QString::fromLatin1(name)))
                             << QString::fromLatin1(engine);
            addValues(row);
        }
    }
}

// One item of a rental booking, at the deposit and rent of the seeded types' 图书.
RentalBooking::Line rentalLine(const QString &barcode, const QString &name)
{
    // The same amounts are used for every barcode, C1 included, although its own type asks for a
    // deposit of 20.5 and a rent of 2. A test can thus tell that the booking stores what it is
    // given and does not look the prices up.
    return {barcode, name, u"PY"_s, *Money::parse(u"10"_s), *Money::parse(u"1.5"_s)};
}

// Barcodes and names belong together by position, so both lists need the same length. Without a
// card and name the rental goes to the walk-in customer 散客, and deposits are collected unless the
// test changes that afterwards.
RentalBooking::Rental rentalOf(const QStringList &barcodes, const QStringList &names, const QString &card = u"散客"_s,
                               const QString &name = u"散客"_s)
{
    RentalBooking::Rental rental{{}, card, name, true, u"超级管理员"_s, RentedAt};
    for (qsizetype i = 0; i < barcodes.size(); ++i)
        rental.lines.append(rentalLine(barcodes[i], names[i]));
    return rental;
}

// A return booking of the open records of the barcodes: 2 days and a rent of 3 each.
ReturnBooking::Return returnOf(TestShop &shop, const QStringList &barcodes, const QString &payment)
{
    // The note has a blank on either side to show where it is trimmed: the rental record gets 正常,
    // the income row keeps the blanks. The 2 days do not follow from the moment of return, 18:00
    // on the day of the rental, so a booking that worked them out itself would be noticed.
    ReturnBooking::Return giveBack{{}, payment, u" 正常 "_s, u"超级管理员"_s, QDateTime(Day1, QTime(18, 0))};
    for (const QString &barcode : barcodes) {
        QSqlQuery q(shop.db());
        q.prepare(u"select id, 会员卡号, 会员姓名 from 出租记录 where 条形码 = ? and 已还 = '否'"_s);
        q.addBindValue(barcode);
        // A barcode without an open record adds no line. Call this while the records are still
        // open: a record closed before the call would be missing from the booking instead of being
        // refused by it.
        if (q.exec() && q.next())
            giveBack.lines.append({q.value(0).toLongLong(), barcode, q.value(1).toString(), q.value(2).toString(), 2,
                                   *Money::parse(u"3"_s)});
    }
    return giveBack;
}

} // namespace

// The tests work at two levels: through the desk windows, with dialogs and messages answered by
// ModalLog and MessageLog, and directly through RentalBooking and ReturnBooking, which must show
// no box. Each database test builds a TestShop of its own for the engine of its row, so no test
// sees another's data.
class TestRentDesk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserConfig(); }
    // QtTest calls this after each test, a failed one included. A clock source left set by a test
    // that returned early would otherwise give the next test the wrong time.
    void cleanup() { Clock::setSource({}); }

    // Every account may work the desks: an account without any flag opens both.
    void mainWindowOpensTheDesks_data() { TestShop::addEngineRows(); }
    void mainWindowOpensTheDesks()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        // Just a name and a password are given; the permission columns are left to their defaults,
        // which makes this the account with the fewest rights.
        QVERIFY(shop.exec(u"insert into 管理员 (AdminName, pwd) values ('新手', '1')"_s));
        QVERIFY(shop.logIn(u"新手"_s, u"1"_s));
        MessageLog messages;
        ModalLog windows;
        TMFm main;
        for (const QString &item : {u"出租"_s, u"归还"_s}) {
            QVERIFY(main.action(item)->isEnabled());
            main.action(item)->trigger();
        }
        QCOMPARE(windows.opened(), (QStringList{u"TRentFm"_s, u"TReturnFm"_s}));
        QCOMPARE(messages.texts(), QStringList());
    }

    void rentalOfSeveralItemsWritesEveryRow_data() { TestShop::addEngineRows(); }
    void rentalOfSeveralItemsWritesEveryRow()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        // The counter holds the number used last, so 41 stored means 42 on show.
        QVERIFY(shop.exec(u"update 系统信息 set 出租单号 = '41'"_s));
        StoppedClock clock(RentedAt);
        MessageLog messages;
        TRentFm desk;
        QCOMPARE(desk.windowTitle(), u"出租"_s);
        QCOMPARE(label(&desk, u"单据号"_s), u"42"_s);
        QCOMPARE(boxText(&desk, u"卡号"_s), u"散客"_s);
        // 9999 stands for the walk-in customer, who has no member type to set an allowance.
        QCOMPARE(boxText(&desk, u"可借数量"_s), u"9999"_s);

        // The blanks around the card number, and around one barcode below, must be taken off
        // before the search, or neither would be found.
        enter(&desk, u"会员卡号"_s, u" M1 "_s);
        QCOMPARE(boxText(&desk, u"姓名"_s), u"张三"_s);
        QCOMPARE(boxText(&desk, u"类型"_s), u"普通"_s);
        QCOMPARE(boxText(&desk, u"卡内金额"_s), u"12.5"_s);
        QCOMPARE(boxText(&desk, u"可借数量"_s), u"3"_s);
        QCOMPARE(desk.focusWidget(), box(&desk, u"条形码"_s));
        for (const QString &barcode : {u"B01-2"_s, u"C1"_s, u" B01-10 "_s})
            enter(&desk, u"条形码"_s, barcode);
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(column(desk.list(), TRentFm::ColBarcode), (QStringList{u"B01-2"_s, u"C1"_s, u"B01-10"_s}));
        QCOMPARE(column(desk.list(), TRentFm::ColDeposit), (QStringList{u"10"_s, u"20.5"_s, u"10"_s}));
        QCOMPARE(column(desk.list(), TRentFm::ColDailyRent), (QStringList{u"1.5"_s, u"2"_s, u"1.5"_s}));
        // 10 + 20.5 + 10, the deposits of two items of 图书 and one of 光盘.
        QCOMPARE(label(&desk, u"押金"_s), u"40.5"_s);
        QCOMPARE(label(&desk, u"数量"_s), u"3"_s);

        // No commit without Yes.
        QVERIFY(!desk.commit());
        // No answer was prepared, and the question then counts as refused: commit returns false
        // and not a single record may exist.
        QCOMPARE(messages.last(), u"您确定要出租这些商品? "_s);
        QCOMPARE(count(shop, u"select count(*) from 出租记录"_s), 0);

        messages.answer(true);
        QVERIFY(desk.commit());
        QCOMPARE(messages.last(), u"完成!"_s);
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 出租单号, 条形码, 商品名称, py, 押金, 每日租金, 会员卡号, 会员姓名, 出租日期, 已还, "
                       "出租经手人, 应还日期, 归还日期, 天数, 实收租金 from 出租记录 order by id"_s));
        // Ordering by id gives the rows in the order of the scans, not of the barcodes.
        const QList<QStringList> expected = {{u"B01-2"_s, u"红楼"_s, u"HL"_s, u"10"_s, u"1.5"_s},
                                             {u"C1"_s, u"英雄"_s, u"YX"_s, u"20.5"_s, u"2"_s},
                                             {u"B01-10"_s, u"水浒"_s, u"SH"_s, u"10"_s, u"1.5"_s}};
        for (const QStringList &row : expected) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), u"42"_s);
            QCOMPARE(q.value(1).toString(), row[0]);
            QCOMPARE(q.value(2).toString(), row[1]);
            QCOMPARE(q.value(3).toString(), row[2]);
            QCOMPARE(amount(q.value(4)), row[3]);
            QCOMPARE(amount(q.value(5)), row[4]);
            QCOMPARE(q.value(6).toString(), u"M1"_s);
            QCOMPARE(q.value(7).toString(), u"张三"_s);
            QCOMPARE(q.value(8).toDateTime(), RentedAt);
            QCOMPARE(q.value(9).toString(), u"否"_s);
            QCOMPARE(q.value(10).toString(), u"超级管理员"_s);
            // The four columns from 应还日期 to 实收租金 belong to the return and must stay null, not 0 or
            // empty, while the item is out.
            for (int empty = 11; empty <= 14; ++empty)
                QVERIFY(q.isNull(empty));
        }
        QVERIFY(!q.next());
        QVERIFY(q.exec(u"select 条形码, 状态, 借出次数 from 出租库 where 条形码 in ('B01-2', 'C1', 'B01-10') order by 条形码"_s));
        // A rented item carries the renter's card number as its 状态, and its loan count grows by
        // one: 2 to 3, 0 to 1 and 5 to 6. The rows come in text order, where B01-10 stands before
        // B01-2.
        for (const auto &[barcode, loans] : QList<std::pair<QString, int>>{{u"B01-10"_s, 3}, {u"B01-2"_s, 1}, {u"C1"_s, 6}}) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), barcode);
            QCOMPARE(q.value(1).toString(), u"M1"_s);
            QCOMPARE(q.value(2).toInt(), loans);
        }
        QCOMPARE(shop.scalar(u"select 出租单号 from 系统信息"_s).toString(), u"42"_s);
        // Handing an item out books no income, not even the deposit of 40.5; income rows are
        // written at the return.
        QCOMPARE(count(shop, u"select count(*) from 收入记录"_s), 0);

        // Back on the walk-in customer, the next number shown, the focus in the card box.
        QCOMPARE(label(&desk, u"单据号"_s), u"43"_s);
        QCOMPARE(desk.list()->topLevelItemCount(), 0);
        QCOMPARE(boxText(&desk, u"卡号"_s), u"散客"_s);
        QCOMPARE(boxText(&desk, u"可借数量"_s), u"9999"_s);
        QCOMPARE(label(&desk, u"押金"_s), u"0"_s);
        QCOMPARE(desk.focusWidget(), box(&desk, u"会员卡号"_s));
    }

    void walkInRentalStoresTheWalkInEverywhere_data() { TestShop::addEngineRows(); }
    void walkInRentalStoresTheWalkInEverywhere()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        // An empty card leaves the desk on the walk-in customer it starts with. 散客 then has to
        // appear as card, as name and as the item's 状态, because the return desk looks up open
        // records by customer.
        QVERIFY(rent(messages, {}, {u"C1"_s}, RentedAt));
        QCOMPARE(messages.last(), u"完成!"_s);
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 会员卡号, 会员姓名, 出租单号 from 出租记录"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"散客"_s);
        QCOMPARE(q.value(1).toString(), u"散客"_s);
        QCOMPARE(q.value(2).toString(), u"1"_s);
        QCOMPARE(shop.scalar(u"select 状态 from 出租库 where 条形码 = 'C1'"_s).toString(), u"散客"_s);
    }

    void scanFindsAvailableItemsOnly_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("message");
        // Packs the values of a case into a function, since addCaseRows fills a row later, once
        // per engine. The order must match the columns after "engine".
        auto row = [](const char *scanned, const char *added, const QString &message) {
            return [=](QTestData &r) { r << QString::fromUtf8(scanned) << QString::fromUtf8(added) << message; };
        };
        const QString notFound = u"没有找到该商品信息,请检查输入的信息是否正确!"_s;
        // "-2" is found inside B01-2 alone; B01-10 has "-1". In the case "B0_-2" the underscore
        // would stand for one character in an SQL pattern and match B01-2, so the search has to
        // take it literally. X1 is available, but its type is missing, which gives a message of
        // its own.
        addCaseRows({{"one fragment", row("-2", "B01-2", {})},
                     {"letter case aside", row("c1", "C1", {})},
                     {"fragment, letter case aside", row("b01-2", "B01-2", {})},
                     {"withdrawn", row("S1", "", notFound)},
                     {"out", row("O1", "", notFound)},
                     {"unknown", row("ZZ", "", notFound)},
                     {"wildcard is no wildcard", row("B0_-2", "", notFound)},
                     {"type missing", row("X1", "", u"商品类型中没有: 无此类型 ,请先设置去设置(商品类型)!"_s)}});
    }
    void scanFindsAvailableItemsOnly()
    {
        QFETCH(QString, engine);
        QFETCH(QString, scanned);
        QFETCH(QString, added);
        QFETCH(QString, message);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        ModalLog modals;
        TRentFm desk;
        enter(&desk, u"条形码"_s, scanned);
        // One match goes straight into the list, and no match gives a message; neither may open
        // the choice window.
        QCOMPARE(modals.opened(), QStringList());
        QCOMPARE(column(desk.list(), TRentFm::ColBarcode), added.isEmpty() ? QStringList() : QStringList{added});
        QCOMPARE(messages.last(), message);
        // After a failed search the typed text is left selected, so the next scan replaces it
        // instead of being added to its end.
        if (!message.isEmpty() && message == u"没有找到该商品信息,请检查输入的信息是否正确!"_s)
            QCOMPARE(box(&desk, u"条形码"_s)->selectedText(), scanned);
    }

    void severalMatchesOfferTheChoice_data() { TestShop::addEngineRows(); }
    void severalMatchesOfferTheChoice()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        ModalLog modals;
        TRentFm desk;
        QStringList offered;
        QString selected;
        // "B01-1" is one barcode exactly and a part of "B01-10": the exact one stands first, selected.
        modals.onNext(chooseItem(0, &offered, &selected));
        enter(&desk, u"条形码"_s, u"B01-1"_s);
        QCOMPARE(modals.opened(), QStringList{u"TRentGoodsChoiceFm"_s});
        // Both are listed because the typed text is a part of each. The list was noted in the
        // order shown, so this checks the order as well.
        QCOMPARE(offered, (QStringList{u"B01-1"_s, u"B01-10"_s}));
        QCOMPARE(selected, u"B01-1"_s);
        QCOMPARE(column(desk.list(), TRentFm::ColBarcode), QStringList{u"B01-1"_s});

        // An empty box offers every available item; cancelling adds nothing and says nothing.
        int offeredCount = 0;
        modals.onNext([&](QDialog *dialog) {
            auto *choice = qobject_cast<TRentGoodsChoiceFm *>(dialog);
            if (choice && QTest::qWaitFor([&] { return choice->grid()->isReady(); }))
                offeredCount = choice->grid()->rowCount();
            button(dialog, u"取消"_s)->click();
            return dialog->result();
        });
        enter(&desk, u"条形码"_s, QString());
        // The five 待租 items of the seed. X1 is among them although its type is missing: the type
        // is looked at when an item is added, not when it is offered.
        QCOMPARE(offeredCount, 5);
        QCOMPARE(desk.list()->topLevelItemCount(), 1);
        QCOMPARE(messages.texts(), QStringList());

        // The same item again.
        enter(&desk, u"条形码"_s, u"B01-1"_s);   // the choice (none queued) is rejected
        modals.onNext([](QDialog *dialog) {
            auto *choice = qobject_cast<TRentGoodsChoiceFm *>(dialog);
            (void)QTest::qWaitFor([&] { return choice->grid()->currentRow() == 0; });
            button(dialog, u"确定"_s)->click();
            return dialog->result();
        });
        enter(&desk, u"条形码"_s, u"B01-1"_s);
        // The single message also covers the steps before it: neither the cancelled choice nor the
        // rejected one may have said anything. The repeated item is refused after the choice, when
        // its barcode is known.
        QCOMPARE(messages.texts(), QStringList{u"提示: 已经添加过了."_s});
        QCOMPARE(desk.list()->topLevelItemCount(), 1);
    }

    // A scanned whole barcode that also stands inside other barcodes ("A1" in "A10", "A11"): the choice
    // while another of them is available, the exact one first and selected; the item at once otherwise.
    void wholeBarcodeInsideOthers_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("states");   // of A1, A10, A11
        QTest::addColumn<QStringList>("offered");  // empty: no choice
        QTest::addColumn<QString>("added");
        // The states belong to A1, A10 and A11 in that order. 待租 alone counts as available: 散客, 停租
        // and a card number like M1 all take an item out of the search. In the last case A1 itself
        // is out, so the two others are offered and the first of them, A10, is taken.
        addCaseRows({{"all available", [](QTestData &r) {
                          r << QStringList{u"待租"_s, u"待租"_s, u"待租"_s} << QStringList{u"A1"_s, u"A10"_s, u"A11"_s}
                            << u"A1"_s;
                      }},
                     {"one other available", [](QTestData &r) {
                          r << QStringList{u"待租"_s, u"散客"_s, u"待租"_s} << QStringList{u"A1"_s, u"A11"_s} << u"A1"_s;
                      }},
                     {"the others out", [](QTestData &r) {
                          r << QStringList{u"待租"_s, u"散客"_s, u"停租"_s} << QStringList() << u"A1"_s;
                      }},
                     {"the whole one out", [](QTestData &r) {
                          r << QStringList{u"M1"_s, u"待租"_s, u"待租"_s} << QStringList{u"A10"_s, u"A11"_s} << u"A10"_s;
                      }}});
    }
    void wholeBarcodeInsideOthers()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, states);
        QFETCH(QStringList, offered);
        QFETCH(QString, added);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        const QStringList barcodes = {u"A1"_s, u"A10"_s, u"A11"_s};
        for (int i = 0; i < barcodes.size(); ++i) {
            QVERIFY(shop.exec(u"insert into 出租库 (条形码, 商品名称, 商品类型, py, 定价, 状态, 借出次数) "
                              "values (?, '书', '图书', 'S', 0, ?, 0)"_s,
                              {barcodes[i], states[i]}));
        }
        MessageLog messages;
        ModalLog modals;
        TRentFm desk;
        QStringList shown;
        QString selected;
        // Prepared for the rows without a choice too. There it is not called, so the list of shown
        // barcodes stays empty and equals the empty list expected.
        modals.onNext(chooseItem(0, &shown, &selected));
        enter(&desk, u"条形码"_s, u"A1"_s);
        QCOMPARE(shown, offered);
        if (!offered.isEmpty())
            QCOMPARE(selected, offered.first());
        QCOMPARE(modals.opened().size(), offered.isEmpty() ? 0 : 1);
        QCOMPARE(column(desk.list(), TRentFm::ColBarcode), QStringList{added});
        QCOMPARE(messages.texts(), QStringList());
    }

    // Letter case aside at both desks: the choice offers the barcode just as typed first; the return
    // desk finds the open record, and knows it listed already whatever the case of the next scan.
    void scanLetterCaseAside_data() { TestShop::addEngineRows(); }
    void scanLetterCaseAside()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        // Two different items whose barcodes differ in letter case alone, so a search that ignores
        // case finds both.
        QVERIFY(shop.exec(u"insert into 出租库 (条形码, 商品名称, 商品类型, py, 定价, 状态, 借出次数) "
                          "values ('AB1', '大写', '图书', 'S', 0, '待租', 0), ('ab1', '小写', '图书', 'S', 0, '待租', 0)"_s));
        MessageLog messages;
        ModalLog modals;
        QStringList shown;
        // Row 1 is taken on purpose. The typed "ab1" stands first, so the second row is AB1, and
        // the rental must go to the item chosen rather than to the one typed.
        modals.onNext(chooseItem(1, &shown));
        Clock::setSource([] { return RentedAt; });
        {
            TRentFm desk;
            enter(&desk, u"条形码"_s, u"ab1"_s);
            QCOMPARE(shown, (QStringList{u"ab1"_s, u"AB1"_s}));
            QCOMPARE(column(desk.list(), TRentFm::ColBarcode), QStringList{u"AB1"_s});
            messages.answer(true);
            QVERIFY(desk.commit());
        }
        messages.clear();
        TReturnFm desk;
        // "aB1" is spelled like neither item. AB1 is the one with an open record, so the return
        // desk finds it without a choice.
        enter(&desk, u"条形码"_s, u"aB1"_s);
        QCOMPARE(column(desk.list(), TReturnFm::ColBarcode), QStringList{u"AB1"_s});
        // The list holds AB1 from a scan typed as aB1. This second spelling must be recognised as
        // the same record, or it would be given back twice in one commit.
        enter(&desk, u"条形码"_s, u"AB1"_s);
        QCOMPARE(messages.texts(), QStringList{u"已经重复添加过了."_s});
        QCOMPARE(desk.list()->topLevelItemCount(), 1);
    }

    void allowanceCountsUnreturnedRentals_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("unreturned");
        QTest::addColumn<int>("accepted");
        // The type allows 3 items. With 3 out nothing more is accepted; with 2 out one is, and the
        // next is refused.
        addCaseRows({{"three out of three", [](QTestData &r) { r << 3 << 0; }},
                     {"two out of three", [](QTestData &r) { r << 2 << 1; }}});
    }
    void allowanceCountsUnreturnedRentals()
    {
        QFETCH(QString, engine);
        QFETCH(int, unreturned);
        QFETCH(int, accepted);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        for (int i = 0; i < unreturned; ++i)
            QVERIFY(shop.exec(u"insert into 出租记录 (条形码, 会员卡号, 已还) values (?, 'M1', '否')"_s, {QString::number(i)}));
        // A returned record of the same member. Counting it would lower the allowance by one and
        // fail both cases.
        QVERIFY(shop.exec(u"insert into 出租记录 (条形码, 会员卡号, 已还) values ('old', 'M1', '是')"_s));
        MessageLog messages;
        TRentFm desk;
        enter(&desk, u"会员卡号"_s, u"M1"_s);
        QCOMPARE(boxText(&desk, u"未还数量"_s), QString::number(unreturned));
        QCOMPARE(boxText(&desk, u"可借数量"_s), QString::number(3 - unreturned));
        // Both items are scanned in either case. With 2 unreturned, C1 uses up the last place and
        // B01-2 is refused; with 3 both are refused. That is why the last message is the same for
        // both.
        enter(&desk, u"条形码"_s, u"C1"_s);
        enter(&desk, u"条形码"_s, u"B01-2"_s);
        QCOMPARE(desk.list()->topLevelItemCount(), accepted);
        QCOMPARE(messages.last(), u"已经超过了可借数量限制,不能再借阅了!"_s);
    }

    void expiryWarnsWhenTheTypeWatchesIt_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QDateTime>("validUntil");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<bool>("warned");
        const QDateTime now(QDate(2026, 12, 15), QTime(9, 30));
        auto row = [](QDateTime until, bool watched, bool warned) {
            return [=](QTestData &r) { r << until << watched << warned; };
        };
        // Validity is compared as a moment, not as a date. At 09:30 on the 15th, a card valid
        // until 00:00 that day has expired, while one valid until 18:00 has not.
        addCaseRows({{"today", row(QDateTime(now.date(), QTime(0, 0)), true, true)},
                     {"yesterday", row(QDateTime(now.date().addDays(-1), QTime(0, 0)), true, true)},
                     {"tomorrow", row(QDateTime(now.date().addDays(1), QTime(0, 0)), true, false)},
                     {"later today", row(QDateTime(now.date(), QTime(18, 0)), true, false)},
                     {"not watched", row(QDateTime(now.date().addDays(-1), QTime(0, 0)), false, false)}});
    }
    void expiryWarnsWhenTheTypeWatchesIt()
    {
        QFETCH(QString, engine);
        QFETCH(QDateTime, validUntil);
        QFETCH(bool, watched);
        QFETCH(bool, warned);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        QVERIFY(shop.exec(u"update 会员库 set 有效期 = ? where 会员卡号 = 'M1'"_s, {validUntil}));
        QVERIFY(shop.exec(u"update 会员类型 set 有效期限制 = ? where 名称 = '普通'"_s, {watched}));
        // Must be the same moment as the one the rows are built from, since "today" and "later
        // today" are relative to it.
        StoppedClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
        MessageLog messages;
        TRentFm desk;
        enter(&desk, u"会员卡号"_s, u"M1"_s);
        QCOMPARE(messages.texts(), warned ? QStringList{u"重要提示: 该会员有效期已到!"_s} : QStringList());
        // A warning only: the rental goes on.
        enter(&desk, u"条形码"_s, u"C1"_s);
        QCOMPARE(desk.list()->topLevelItemCount(), 1);
    }

    void cardReadFailuresKeepTheDesk_data() { TestShop::addEngineRows(); }
    void cardReadFailuresKeepTheDesk()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        TRentFm desk;
        enter(&desk, u"条形码"_s, u"C1"_s);
        // An unknown card must change nothing: the desk stays on the walk-in customer, and the
        // item scanned for him stays in the list.
        enter(&desk, u"会员卡号"_s, u"nobody"_s);
        QCOMPARE(messages.last(), u"没有找到这个卡号的会员资料,请检查卡号是否正确!"_s);
        QCOMPARE(box(&desk, u"会员卡号"_s)->selectedText(), u"nobody"_s);
        QCOMPARE(boxText(&desk, u"卡号"_s), u"散客"_s);
        QCOMPARE(desk.list()->topLevelItemCount(), 1);

        enter(&desk, u"会员卡号"_s, u"N1"_s);
        QCOMPARE(messages.last(), u"会员类型 中没有找到对应的会员类型!"_s);
        QCOMPARE(boxText(&desk, u"姓名"_s), u"王五"_s);
        // N1 exists but its type does not. The name is shown, yet the allowance stays at the
        // walk-in's 9999 and the list is kept, because these change only once the type is found.
        QCOMPARE(boxText(&desk, u"可借数量"_s), u"9999"_s);
        QCOMPARE(desk.list()->topLevelItemCount(), 1);

        // A card read that finds the type starts the list anew.
        enter(&desk, u"会员卡号"_s, u"M1"_s);
        QCOMPARE(desk.list()->topLevelItemCount(), 0);
        QCOMPARE(label(&desk, u"数量"_s), u"0"_s);
    }

    void depositChoiceDecidesWhatIsStored_data() { TestShop::addEngineRows(); }
    void depositChoiceDecidesWhatIsStored()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        messages.answer(true);
        TRentFm desk;
        // findChild gives the first radio button, the one that collects the deposit. Its
        // counterpart is reached further down as the second in the list.
        auto *collect = desk.findChild<QRadioButton *>();
        QVERIFY(collect && collect->text() == u"收押金"_s && collect->isChecked());

        // A member whose type waives the deposit: rows show 0, the count still grows.
        enter(&desk, u"会员卡号"_s, u"V1"_s);
        // Reading V1 switched the choice off, because the type 贵宾 has 免押金 set.
        QVERIFY(!collect->isChecked());
        enter(&desk, u"条形码"_s, u"C1"_s);
        QCOMPARE(column(desk.list(), TRentFm::ColDeposit), QStringList{u"0"_s});
        QCOMPARE(label(&desk, u"押金"_s), u"0"_s);
        QCOMPARE(label(&desk, u"数量"_s), u"1"_s);
        // Switched back to collecting: the row keeps its 0.
        collect->click();
        QCOMPARE(label(&desk, u"押金"_s), u"0"_s);
        enter(&desk, u"条形码"_s, u"B01-2"_s);
        // 0 + 10: the choice is applied when a row is added, so C1 keeps the 0 it was scanned with
        // and B01-2 gets its full deposit.
        QCOMPARE(label(&desk, u"押金"_s), u"10"_s);
        // Committed without deposit: every row is stored with 0.
        desk.findChildren<QRadioButton *>().at(1)->click();
        QCOMPARE(label(&desk, u"押金"_s), u"0"_s);
        QVERIFY(desk.commit());
        // Both rows count, B01-2 included, which showed 10 until the choice was switched off just
        // before the commit.
        QCOMPARE(count(shop, u"select count(*) from 出租记录 where 押金 = 0 and 会员卡号 = 'V1'"_s), 2);
        // The choice outlives the commit: the next walk-in customer starts without deposit.
        QVERIFY(!collect->isChecked());
    }

    void depositChangeNeedsThePermission_data() { TestShop::addEngineRows(); }
    void depositChangeNeedsThePermission()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        ModalLog modals;
        TRentFm desk;
        enter(&desk, u"条形码"_s, u"C1"_s);
        enter(&desk, u"条形码"_s, u"B01-2"_s);
        QCOMPARE(label(&desk, u"押金"_s), u"30.5"_s);
        desk.changeDeposit();   // nothing selected
        QCOMPARE(modals.opened(), QStringList());

        selectRow(desk.list(), 0);
        modals.onNext(amountAnswer(u"1.2.3"_s));   // no amount: the dialog stays, the row keeps its deposit
        // The prepared answers are used in the order they were added: the first change meets
        // "1.2.3", the second one "08".
        modals.onNext(amountAnswer(u"08"_s));
        desk.changeDeposit();
        QCOMPARE(messages.last(), u"\"1.2.3\" 不是有效的金额!"_s);
        desk.changeDeposit();
        QCOMPARE(modals.opened(), (QStringList{u"TRentYaJinXiuGaiFm"_s, u"TRentYaJinXiuGaiFm"_s}));
        QCOMPARE(desk.list()->topLevelItem(0)->text(TRentFm::ColDeposit), u"8"_s);
        // "08" is read as a number and shown as 8, so the sum is 8 + 10.
        QCOMPARE(label(&desk, u"押金"_s), u"18"_s);
        // Letters cannot be typed; an empty box changes nothing.
        modals.onNext(amountAnswer(u"ab"_s));
        desk.changeDeposit();
        QCOMPARE(desk.list()->topLevelItem(0)->text(TRentFm::ColDeposit), u"8"_s);

        // Logging in again makes the changed permission count for the session. The update has no
        // condition, so it covers whichever account logs in.
        QVERIFY(shop.exec(u"update 管理员 set 出租时修改押金 = ?"_s, {false}));
        QVERIFY(shop.logIn());
        TRentFm other;
        enter(&other, u"条形码"_s, u"C1"_s);
        selectRow(other.list(), 0);
        other.changeDeposit();
        QCOMPARE(messages.last(), u"没有修改权限!"_s);
        // Still the three dialogs from before: without the permission the desk refuses before it
        // opens one.
        QCOMPARE(modals.opened().size(), 3);
        QCOMPARE(other.list()->topLevelItem(0)->text(TRentFm::ColDeposit), u"20.5"_s);
    }

    void removingARowAsksFirst_data() { TestShop::addEngineRows(); }
    void removingARowAsksFirst()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        TRentFm desk;
        enter(&desk, u"条形码"_s, u"C1"_s);
        enter(&desk, u"条形码"_s, u"B01-2"_s);
        selectRow(desk.list(), 0);
        button(&desk, u"取消"_s)->click();
        // The question is shown without a prepared answer, so it counts as No and both rows stay.
        // The same click after a Yes removes the row and takes its 20.5 out of the deposit sum.
        QCOMPARE(messages.last(), u"您是否要删除\" C1\",\"英雄\""_s);
        QCOMPARE(desk.list()->topLevelItemCount(), 2);
        messages.answer(true);
        button(&desk, u"取消"_s)->click();
        QCOMPARE(column(desk.list(), TRentFm::ColBarcode), QStringList{u"B01-2"_s});
        QCOMPARE(label(&desk, u"押金"_s), u"10"_s);
        QCOMPARE(label(&desk, u"数量"_s), u"1"_s);
    }

    // A counter with a scanner and no mouse: each key goes where the focus is, Enter moves the work on.
    void keyboardAloneRents_data() { TestShop::addEngineRows(); }
    void keyboardAloneRents()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        StoppedClock clock(RentedAt);
        MessageLog messages;
        ModalLog modals;
        TRentFm desk;
        desk.show();
        // Key events go to the focus widget of an active window; without this wait the first keys
        // could be lost.
        QVERIFY(QTest::qWaitForWindowActive(&desk));
        QCOMPARE(desk.focusWidget(), box(&desk, u"会员卡号"_s));
        keysAtFocus(&desk, u"M1"_s);
        QCOMPARE(desk.focusWidget(), box(&desk, u"条形码"_s));
        keysAtFocus(&desk, u"C1"_s);
        // The keys are held back until the grid has its rows, a current row and the focus. Pressed
        // earlier, Down and Enter would go nowhere or take the wrong item.
        const std::function<bool(QDialog *)> choiceReady = [](QDialog *dialog) {
            auto *choice = qobject_cast<TRentGoodsChoiceFm *>(dialog);
            return choice && choice->grid()->isReady() && choice->grid()->currentRow() == 0
                   && choice->focusWidget() == choice->grid()->view();
        };
        // The scan replaces the text left selected; in the choice Down and Enter take the second item.
        modals.onNext(byKeys({}, {Qt::Key_Down, Qt::Key_Return}, choiceReady));
        keysAtFocus(&desk, u"B01-1"_s);
        // Esc cancels the choice; the text is left selected for the next scan.
        modals.onNext(byKeys({}, {Qt::Key_Escape}, choiceReady));
        keysAtFocus(&desk, u"B01-1"_s);
        QCOMPARE(box(&desk, u"条形码"_s)->selectedText(), u"B01-1"_s);
        // The first choice took B01-10, the second item offered, and the cancelled one added
        // nothing. C1 was found at once.
        QCOMPARE(column(desk.list(), TRentFm::ColBarcode), (QStringList{u"C1"_s, u"B01-10"_s}));

        // Tab reaches 未还数量, where Enter lists the unreturned items; Enter closes the list.
        modals.onNext(byKeys({}, {Qt::Key_Return}, [](QDialog *dialog) {
            auto *list = qobject_cast<TRentHyWeiHuanFm *>(dialog);
            return list && list->grid()->isReady();
        }));
        keysAtFocus(&desk, {}, {Qt::Key_Tab, Qt::Key_Return});
        // Then the list: Enter changes the deposit of the row with the cursor.
        modals.onNext(byKeys(u"8"_s, {Qt::Key_Return}));
        keysAtFocus(&desk, {}, {Qt::Key_Tab, Qt::Key_Return});
        QCOMPARE(desk.list()->topLevelItem(0)->text(TRentFm::ColDeposit), u"8"_s);
        // 8 for C1 after the change and 10 for B01-10.
        QCOMPARE(label(&desk, u"押金"_s), u"18"_s);
        // Then "出租 ": Enter asks, Yes, "完成!", and the desk waits for the next card.
        messages.answer(true);
        keysAtFocus(&desk, {}, {Qt::Key_Tab, Qt::Key_Return});
        QCOMPARE(modals.opened(), (QStringList{u"TRentGoodsChoiceFm"_s, u"TRentGoodsChoiceFm"_s,
                                               u"TRentHyWeiHuanFm"_s, u"TRentYaJinXiuGaiFm"_s}));
        // Exactly the question and the confirmation: the work before it must not have raised a
        // message unnoticed.
        QCOMPARE(messages.texts(), (QStringList{u"您确定要出租这些商品? "_s, u"完成!"_s}));
        QCOMPARE(amount(shop.scalar(u"select 押金 from 出租记录 where 条形码 = 'C1' and 会员卡号 = 'M1'"_s)), u"8"_s);
        QCOMPARE(count(shop, u"select count(*) from 出租库 where 状态 = 'M1'"_s), 2);
        QCOMPARE(desk.list()->topLevelItemCount(), 0);
        QCOMPARE(desk.focusWidget(), box(&desk, u"会员卡号"_s));
    }

    void keyboardAloneTakesBack_data() { TestShop::addEngineRows(); }
    void keyboardAloneTakesBack()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        QVERIFY(rent(messages, u"M1"_s, {u"C1"_s, u"B01-2"_s}, RentedAt));
        messages.clear();
        // Set after the call of rent, which clears the clock source when it is done. Two full days
        // lie between the rental and the return.
        StoppedClock clock(RentedAt.addDays(2));
        ModalLog modals;
        TReturnFm desk;
        desk.show();
        QVERIFY(QTest::qWaitForWindowActive(&desk));
        QCOMPARE(desk.focusWidget(), box(&desk, u"会员卡号"_s));
        keysAtFocus(&desk, u"M1"_s);
        QCOMPARE(desk.focusWidget(), box(&desk, u"条形码"_s));
        keysAtFocus(&desk, u"C1"_s);
        // The same barcode again: told, and left selected, so that the next scan replaces it.
        keysAtFocus(&desk, u"C1"_s);
        QCOMPARE(box(&desk, u"条形码"_s)->selectedText(), u"C1"_s);
        keysAtFocus(&desk, u"B01-2"_s);
        QCOMPARE(column(desk.list(), TReturnFm::ColBarcode), (QStringList{u"C1"_s, u"B01-2"_s}));
        // Tab: 未还数量, then the list, where Enter changes the rent of the row with the cursor.
        modals.onNext(byKeys(u"0"_s, {Qt::Key_Return}));
        keysAtFocus(&desk, {}, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return});
        QCOMPARE(desk.list()->topLevelItem(0)->text(TReturnFm::ColRent), u"0"_s);
        // Tab: 支付方式, 归还说明, "归还 ", where Enter gives the items back.
        keysAtFocus(&desk, {}, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return});
        QCOMPARE(modals.opened(), QStringList{u"TReturnZuJinXiuGaiFm"_s});
        // The return writes without asking first, unlike the rental, so there is no question
        // between the repeated scan and 完成!.
        QCOMPARE(messages.texts(), (QStringList{u"已经重复添加过了."_s, u"完成!"_s}));
        QCOMPARE(count(shop, u"select count(*) from 出租记录 where 已还 = '否'"_s), 0);
        // The rent of 0 typed into the dialog is what gets stored, not the amount worked out from
        // the two days.
        QCOMPARE(amount(shop.scalar(u"select 实收租金 from 出租记录 where 条形码 = 'C1'"_s)), u"0"_s);
        QCOMPARE(desk.focusWidget(), box(&desk, u"会员卡号"_s));
    }

    void unreturnedItemsOfTheCustomer_data() { TestShop::addEngineRows(); }
    void unreturnedItemsOfTheCustomer()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        QVERIFY(rent(messages, u"M1"_s, {u"C1"_s, u"B01-2"_s}, RentedAt));
        // The walk-in customer's item is there to be left out: the member's list and count may
        // cover M1's two items only.
        QVERIFY(rent(messages, {}, {u"B01-10"_s}, RentedAt));
        ModalLog modals;
        QStringList shown;
        modals.onNext([&](QDialog *dialog) {
            auto *list = qobject_cast<TRentHyWeiHuanFm *>(dialog);
            if (list && QTest::qWaitFor([&] { return list->grid()->isReady(); })) {
                for (int row = 0; row < list->grid()->rowCount(); ++row) {
                    // A record can be read from the grid only as its current one, so the loop
                    // moves through the rows.
                    list->grid()->setCurrentRow(row);
                    shown.append(list->grid()->currentRecord().value(u"条形码"_s).toString());
                }
            }
            return int(QDialog::Accepted);
        });
        TRentFm desk;
        enter(&desk, u"会员卡号"_s, u"M1"_s);
        QCOMPARE(boxText(&desk, u"未还数量"_s), u"2"_s);
        QTest::mouseDClick(box(&desk, u"未还数量"_s), Qt::LeftButton);
        QCOMPARE(modals.opened(), QStringList{u"TRentHyWeiHuanFm"_s});
        // The order of the list is not under test here, so the barcodes are sorted before the
        // comparison.
        shown.sort();
        QCOMPARE(shown, (QStringList{u"B01-2"_s, u"C1"_s}));
    }

    void daysAreElapsedTimeRoundedHalfToEven_data()
    {
        QTest::addColumn<QDateTime>("returnedAt");
        QTest::addColumn<qint64>("days");
        const QDate day2 = Day1.addDays(1);
        QTest::newRow("a few hours") << QDateTime(Day1, QTime(18, 0)) << qint64(1);
        QTest::newRow("at once") << RentedAt << qint64(1);
        // The time elapsed is negative here. Such a return is still charged as one day.
        QTest::newRow("before the rental") << QDateTime(Day1, QTime(9, 0)) << qint64(1);
        QTest::newRow("exactly a day") << QDateTime(day2, QTime(10, 0)) << qint64(1);
        QTest::newRow("1.46 days") << QDateTime(day2, QTime(21, 0)) << qint64(1);
        // 36 hours are 1.5 days, halfway between 1 and 2, and go to the even 2. By the same rule
        // 2.5 goes down to 2 and 3.5 up to 4, while one second past 2.5 is no longer a tie and
        // gives 3.
        QTest::newRow("1.5 days") << QDateTime(day2, QTime(22, 0)) << qint64(2);
        QTest::newRow("1.54 days") << QDateTime(day2, QTime(23, 0)) << qint64(2);
        QTest::newRow("2.5 days") << QDateTime(Day1.addDays(2), QTime(22, 0)) << qint64(2);
        QTest::newRow("one second past 2.5 days") << QDateTime(Day1.addDays(2), QTime(22, 0, 1)) << qint64(3);
        QTest::newRow("3.5 days") << QDateTime(Day1.addDays(3), QTime(22, 0)) << qint64(4);
        // Half a day would round to the even 0; the minimum of one day lifts it to 1.
        QTest::newRow("0.5 days") << QDateTime(Day1, QTime(22, 0)) << qint64(1);
    }
    void daysAreElapsedTimeRoundedHalfToEven()
    {
        QFETCH(QDateTime, returnedAt);
        QFETCH(qint64, days);
        // The calculation is a static function of two moments, so it can be checked without a
        // shop, a desk or a stopped clock.
        QCOMPARE(TReturnFm::daysCharged(RentedAt, returnedAt), days);
    }

    void returnFindsTheRecordAndComputesTheRent_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QDateTime>("returnedAt");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("charged");
        auto row = [](QDateTime at, const char *days, const char *rent) {
            return [=](QTestData &r) { r << at << QString::fromLatin1(days) << QString::fromLatin1(rent); };
        };
        // The rent is the days charged times the daily 1.5, so 4 days cost 6. It follows the
        // rounded days, not the hours: 1.46 days cost as much as an afternoon.
        addCaseRows({{"same day", row(QDateTime(Day1, QTime(18, 0)), "1", "1.5")},
                     {"1.46 days", row(QDateTime(Day1.addDays(1), QTime(21, 0)), "1", "1.5")},
                     {"1.54 days", row(QDateTime(Day1.addDays(1), QTime(23, 0)), "2", "3")},
                     {"3.5 days", row(QDateTime(Day1.addDays(3), QTime(22, 0)), "4", "6")}});
    }
    void returnFindsTheRecordAndComputesTheRent()
    {
        QFETCH(QString, engine);
        QFETCH(QDateTime, returnedAt);
        QFETCH(QString, days);
        QFETCH(QString, charged);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        QVERIFY(rent(messages, {}, {u"B01-2"_s}, RentedAt));
        messages.clear();
        StoppedClock clock(returnedAt);
        TReturnFm desk;
        QCOMPARE(desk.windowTitle(), u"归还"_s);
        enter(&desk, u"条形码"_s, u" B01-2 "_s);
        QCOMPARE(messages.texts(), QStringList());
        QTreeWidgetItem *row = desk.list()->topLevelItem(0);
        QVERIFY(row);
        QCOMPARE(row->text(TReturnFm::ColCardNumber), u"散客"_s);
        QCOMPARE(row->text(TReturnFm::ColDeposit), u"10"_s);
        QCOMPARE(row->text(TReturnFm::ColDailyRent), u"1.5"_s);
        QCOMPARE(row->text(TReturnFm::ColRentedAt), u"2026-12-01 10:00:00"_s);
        // The row shows the days and rent for the stopped moment. The same figures must turn up in
        // the stored record after the commit below.
        QCOMPARE(row->text(TReturnFm::ColDays), days);
        QCOMPARE(row->text(TReturnFm::ColRent), charged);
        QCOMPARE(label(&desk, u"租金"_s), charged);

        QVERIFY(desk.commit());
        QCOMPARE(messages.last(), u"完成!"_s);
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 已还, 归还日期, 天数, 实收租金, 归还经手人, 支付方式, 归还说明, 应还日期 from 出租记录"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"是"_s);
        QCOMPARE(q.value(1).toDateTime(), returnedAt);
        QCOMPARE(q.value(2).toString(), days);
        QCOMPARE(amount(q.value(3)), charged);
        QCOMPARE(q.value(4).toString(), u"超级管理员"_s);
        QCOMPARE(q.value(5).toString(), u"现金支付"_s);
        QCOMPARE(q.value(6).toString(), u"正常"_s);
        // The due date stays null even after the return: neither desk fills it in.
        QVERIFY(q.isNull(7));
        QCOMPARE(shop.scalar(u"select 状态 from 出租库 where 条形码 = 'B01-2'"_s).toString(), u"待租"_s);
        QCOMPARE(desk.list()->topLevelItemCount(), 0);
        // The item can be rented again.
        QVERIFY(rent(messages, {}, {u"B01-2"_s}, returnedAt));
        QCOMPARE(shop.scalar(u"select 状态 from 出租库 where 条形码 = 'B01-2'"_s).toString(), u"散客"_s);
    }

    void cashReturnBooksOneIncomeRowPerItem_data() { TestShop::addEngineRows(); }
    void cashReturnBooksOneIncomeRowPerItem()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        // Every type gets the same round figures, so the sums below depend on the rent changed by
        // hand and not on which item is which.
        QVERIFY(shop.exec(u"update 商品类型 set 押金 = ?, 每日租金 = ?"_s, {units(u"10"_s), units(u"2"_s)}));
        QVERIFY(shop.exec(u"update 会员类型 set 可借数量 = 10"_s));
        MessageLog messages;
        QVERIFY(rent(messages, u"M1"_s, {u"C1"_s, u"B01-2"_s, u"B01-10"_s}, RentedAt));
        // Eight hours after the rental, which is charged as one day: a rent of 2 for each item.
        StoppedClock clock(QDateTime(Day1, QTime(18, 0)));
        ModalLog modals;
        TReturnFm desk;
        // The member's item is not found while the desk is on the walk-in customer.
        enter(&desk, u"条形码"_s, u"C1"_s);
        // The search is limited to the customer the desk is on. The same barcode is found as soon
        // as M1's card has been read.
        QCOMPARE(messages.last(), u"没有找到,请检查输入的信息是否正确!"_s);
        enter(&desk, u"会员卡号"_s, u"M1"_s);
        QCOMPARE(boxText(&desk, u"姓名"_s), u"张三"_s);
        QCOMPARE(boxText(&desk, u"未还数量"_s), u"3"_s);
        QCOMPARE(desk.focusWidget(), box(&desk, u"条形码"_s));
        for (const QString &barcode : {u"C1"_s, u"B01-2"_s, u"B01-10"_s})
            enter(&desk, u"条形码"_s, barcode);
        enter(&desk, u"条形码"_s, u"C1"_s);
        QCOMPARE(messages.last(), u"已经重复添加过了."_s);
        QCOMPARE(desk.list()->topLevelItemCount(), 3);
        // Rents 2, 2 and 3 against deposits of 10 each.
        selectRow(desk.list(), 2);
        modals.onNext(amountAnswer(u"3"_s));
        desk.changeRent();
        QCOMPARE(label(&desk, u"租金"_s), u"7"_s);
        // Deposits of 30 less rents of 7. The deposit to hand back follows a rent changed by hand
        // at once, before the commit.
        QCOMPARE(label(&desk, u"退还押金"_s), u"23"_s);
        desk.findChild<QLineEdit *>(u"归还说明"_s)->setText(u" 有折痕 "_s);

        QVERIFY(desk.commit());
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 项目, 金额, 日期, 会员卡号, 会员姓名, 管理员, 说明 from 收入记录 order by id"_s));
        // The incomes come in the order of the list, and the third one is the changed rent.
        for (const QString &rent : {u"2"_s, u"2"_s, u"3"_s}) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), u"租金"_s);
            QCOMPARE(amount(q.value(1)), rent);
            QCOMPARE(q.value(2).toDateTime(), QDateTime(Day1, QTime(18, 0)));
            QCOMPARE(q.value(3).toString(), u"M1"_s);
            QCOMPARE(q.value(4).toString(), u"张三"_s);
            QCOMPARE(q.value(5).toString(), u"超级管理员"_s);
            // The income row keeps the note as typed, blanks included, while the rental record
            // checked below has it trimmed.
            QCOMPARE(q.value(6).toString(), u" 有折痕 "_s);
        }
        QVERIFY(!q.next());
        QCOMPARE(count(shop, u"select count(*) from 出租记录 where 已还 = '是' and 归还说明 = '有折痕'"_s), 3);
        // Paid in cash, so the card keeps its 12.5; taking the rent from both places would charge
        // the member twice.
        QCOMPARE(amount(shop.scalar(u"select 卡内金额 from 会员库 where 会员卡号 = 'M1'"_s)), u"12.5"_s);
        QCOMPARE(count(shop, u"select count(*) from 出租库 where 状态 = '待租'"_s), 5);
        // Back on the walk-in customer; payment way and note stay.
        QCOMPARE(boxText(&desk, u"姓名"_s), u"散客"_s);
        QCOMPARE(boxText(&desk, u"归还说明"_s), u" 有折痕 "_s);
    }

    void cardReturnTakesTheRentFromTheCard_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("summary");
        addCaseRows({{"summary on", [](QTestData &r) { r << true; }},
                     {"summary off", [](QTestData &r) { r << false; }}});
    }
    void cardReturnTakesTheRentFromTheCard()
    {
        QFETCH(QString, engine);
        QFETCH(bool, summary);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        // This setting decides whether a message with the member's unreturned items and card
        // balance follows the return.
        QVERIFY(Session::settings().setValue(u"part2"_s, u"HyGuiHuanShiTiShi"_s, summary ? u"1"_s : u"0"_s));
        MessageLog messages;
        QVERIFY(rent(messages, u"V1"_s, {u"C1"_s, u"B01-2"_s}, RentedAt));
        // 25 hours after the rental, which rounds to one day: 2 for C1.
        StoppedClock clock(QDateTime(Day1.addDays(1), QTime(11, 0)));
        TReturnFm desk;
        auto *payment = desk.findChild<QComboBox *>(u"支付方式"_s);
        QCOMPARE(payment->currentText(), u"现金支付"_s);
        enter(&desk, u"会员卡号"_s, u"V1"_s);
        // The card read switches the way of payment, because the type 贵宾 has 归还时租金卡内扣除 set.
        QCOMPARE(payment->currentText(), u"卡内扣除"_s);
        enter(&desk, u"条形码"_s, u"C1"_s);
        QCOMPARE(desk.list()->topLevelItem(0)->text(TReturnFm::ColRent), u"2"_s);
        // Deposits were waived: the deposit to hand back is negative.
        QCOMPARE(label(&desk, u"退还押金"_s), u"-2"_s);
        messages.clear();
        QVERIFY(desk.commit());
        // 1 less 2: the balance may fall below zero, and the return is not refused for it.
        QCOMPARE(amount(shop.scalar(u"select 卡内金额 from 会员库 where 会员卡号 = 'V1'"_s)), u"-1"_s);
        QCOMPARE(count(shop, u"select count(*) from 收入记录"_s), 0);
        QCOMPARE(shop.scalar(u"select 支付方式 from 出租记录 where 条形码 = 'C1'"_s).toString(), u"卡内扣除"_s);
        QStringList expected{u"完成!"_s};
        if (summary)
            expected.append(u"未还数量是: 1 ,卡内金额: -1 元 !"_s);
        QCOMPARE(messages.texts(), expected);
        // The way stays for the next (walk-in) return.
        QCOMPARE(payment->currentText(), u"卡内扣除"_s);
    }

    void rentChangedToZeroIsStoredAndBooked_data() { TestShop::addEngineRows(); }
    void rentChangedToZeroIsStoredAndBooked()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        ModalLog modals;
        QVERIFY(rent(messages, {}, {u"C1"_s}, RentedAt));
        // Five full days at 2 a day make the 10 checked below.
        StoppedClock clock(QDateTime(Day1.addDays(5), QTime(10, 0)));
        TReturnFm desk;
        enter(&desk, u"条形码"_s, u"C1"_s);
        QCOMPARE(label(&desk, u"租金"_s), u"10"_s);
        selectRow(desk.list(), 0);
        modals.onNext(amountAnswer(u"0"_s));
        desk.changeRent();
        QCOMPARE(modals.opened(), QStringList{u"TReturnZuJinXiuGaiFm"_s});
        QCOMPARE(label(&desk, u"租金"_s), u"0"_s);
        // Changing the rent leaves the days alone, so the record still shows how long the item was
        // out.
        QCOMPARE(desk.list()->topLevelItem(0)->text(TReturnFm::ColDays), u"5"_s);
        QVERIFY(desk.commit());
        QCOMPARE(amount(shop.scalar(u"select 实收租金 from 出租记录"_s)), u"0"_s);
        // A rent of 0 still gets its income row, so records paid in cash and income rows match one
        // to one.
        QCOMPARE(amount(shop.scalar(u"select 金额 from 收入记录 where 项目 = '租金'"_s)), u"0"_s);

        QVERIFY(shop.exec(u"update 管理员 set 归还时修改租金 = ?"_s, {false}));
        QVERIFY(shop.logIn());
        QVERIFY(rent(messages, {}, {u"C1"_s}, RentedAt));
        // rent has cleared the clock source in the meantime, so the stopped time has to be set
        // again.
        clock.set(QDateTime(Day1.addDays(5), QTime(10, 0)));
        // The desk opened before the new log-in is used again, so the permission must be looked up
        // when the rent is changed, not when the desk opens.
        enter(&desk, u"条形码"_s, u"C1"_s);
        selectRow(desk.list(), 0);
        desk.changeRent();
        QCOMPARE(messages.last(), u"没有修改权限!"_s);
        QCOMPARE(modals.opened().size(), 1);
    }

    void counterThatIsNoNumberStopsTheRental_data() { TestShop::addEngineRows(); }
    void counterThatIsNoNumberStopsTheRental()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        QVERIFY(shop.exec(u"update 系统信息 set 出租单号 = 'A7'"_s));
        MessageLog messages;
        TRentFm desk;
        QCOMPARE(messages.texts(), QStringList{u"\"A7\" 不是有效的整数!"_s});
        QCOMPARE(label(&desk, u"单据号"_s), QString());
        // Items can still be scanned while no order number is on show. The commit reads the
        // counter again and stops there, and C1 stays available.
        enter(&desk, u"条形码"_s, u"C1"_s);
        messages.answer(true);
        QVERIFY(!desk.commit());
        QCOMPARE(messages.last(), u"\"A7\" 不是有效的整数!"_s);
        QCOMPARE(count(shop, u"select count(*) from 出租记录"_s), 0);
        QCOMPARE(shop.scalar(u"select 状态 from 出租库 where 条形码 = 'C1'"_s).toString(), u"待租"_s);
        QCOMPARE(shop.scalar(u"select 出租单号 from 系统信息"_s).toString(), u"A7"_s);
    }

    // No row in 系统信息 is told as what it is when the desk opens, not as a lost connection.
    void noCounterRowIsToldAsSuch_data() { TestShop::addEngineRows(); }
    void noCounterRowIsToldAsSuch()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"delete from 系统信息"_s));
        MessageLog messages;
        TRentFm desk;
        // An empty table has to be told apart from a query that failed, so the text is compared
        // with the constant that the booking uses for the same case.
        QCOMPARE(messages.texts(), QStringList{OrderCounter::NoRowText});
        QCOMPARE(label(&desk, u"单据号"_s), QString());
    }

    // The counter is a 64-bit number on both engines: past the largest 32-bit one the rental goes on.
    void counterPassesThe32BitLimit_data() { TestShop::addEngineRows(); }
    void counterPassesThe32BitLimit()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        // 2^31 - 1, the largest signed 32-bit number. One more has to come back from the booking
        // and be stored in both tables without turning negative or failing.
        QVERIFY(shop.exec(u"update 系统信息 set 出租单号 = '2147483647'"_s));
        const auto booked = RentalBooking::book(shop.db(), rentalOf({u"B01-2"_s}, {u"红楼"_s}));
        QVERIFY2(booked.ok(), qPrintable(booked.failure().text));
        QCOMPARE(booked.value(), 2147483648LL);
        QCOMPARE(shop.scalar(u"select 出租单号 from 系统信息"_s).toString(), u"2147483648"_s);
        QCOMPARE(shop.scalar(u"select 出租单号 from 出租记录"_s).toString(), u"2147483648"_s);
    }

    // Another counter took the number on show: the commit writes the next free one and says so.
    void orderNumberTakenElsewhereIsNotWrittenTwice_data() { TestShop::addEngineRows(); }
    void orderNumberTakenElsewhereIsNotWrittenTwice()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        // Both counters start from 41 and would both take 42 as the next number.
        QVERIFY(shop.exec(u"update 系统信息 set 出租单号 = '41'"_s));
        MessageLog messages;
        messages.answer(true);
        TRentFm desk;
        QCOMPARE(label(&desk, u"单据号"_s), u"42"_s);
        enter(&desk, u"条形码"_s, u"C1"_s);
        {
            // The other counter holds its new number while this desk commits.
            ConcurrentWrite other(shop, u"update 系统信息 set 出租单号 = '42'"_s);
            // The commit waits for the rival's lock, then finds 42 stored and goes on to 43.
            // Relying on the number shown when the desk opened would write 42 a second time.
            QVERIFY(desk.commit());
            QVERIFY2(other.finish(), qPrintable(other.error()));
        }
        QCOMPARE(messages.texts(), (QStringList{u"您确定要出租这些商品? "_s,
                                                u"完成! 单据号 42 已被其他柜台使用，本单的单据号是 43。"_s}));
        QCOMPARE(shop.scalar(u"select 出租单号 from 出租记录"_s).toString(), u"43"_s);
        QCOMPARE(shop.scalar(u"select 出租单号 from 系统信息"_s).toString(), u"43"_s);
        QCOMPARE(label(&desk, u"单据号"_s), u"44"_s);
    }

    // Two counters scanned the same item; the other one commits first (while this one is committing).
    void itemRentedElsewhereRefusesTheWholeCommit_data() { TestShop::addEngineRows(); }
    void itemRentedElsewhereRefusesTheWholeCommit()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        messages.answer(true);
        TRentFm desk;
        // B01-2 is scanned first, so the commit has already claimed it when it comes to C1. That
        // makes the check for half a booking below meaningful.
        enter(&desk, u"会员卡号"_s, u"M1"_s);
        enter(&desk, u"条形码"_s, u"B01-2"_s);
        enter(&desk, u"条形码"_s, u"C1"_s);
        {
            ConcurrentWrite other(shop, u"update 出租库 set 状态 = 'V1', 借出次数 = 借出次数 + 1 "
                                        "where 条形码 = 'C1' and 状态 = '待租'"_s);
            QVERIFY(!desk.commit());
            QVERIFY2(other.finish(), qPrintable(other.error()));
        }
        QCOMPARE(messages.last(), u"条形码为 C1 的商品已被其他柜台租出或已不能出租,本次什么也没有出租,请取消这一行后再出租!"_s);
        QCOMPARE(count(shop, u"select count(*) from 出租记录"_s), 0);
        QCOMPARE(shop.scalar(u"select 状态 from 出租库 where 条形码 = 'B01-2'"_s).toString(), u"待租"_s);
        // The seed's 5 and the rival's 1. A count of 7 would mean that the refused commit had
        // added its own.
        QCOMPARE(count(shop, u"select 借出次数 from 出租库 where 条形码 = 'C1'"_s), 6);
        QCOMPARE(shop.scalar(u"select 出租单号 from 系统信息"_s).toString(), u"0"_s);
        // The desk keeps its list and customer; without the taken item the commit goes through.
        QCOMPARE(desk.list()->topLevelItemCount(), 2);
        QCOMPARE(boxText(&desk, u"卡号"_s), u"M1"_s);
        // Row 1 is C1, the second item scanned.
        selectRow(desk.list(), 1);
        messages.answer(true);
        button(&desk, u"取消"_s)->click();
        messages.answer(true);
        QVERIFY(desk.commit());
        QCOMPARE(shop.scalar(u"select 状态 from 出租库 where 条形码 = 'B01-2'"_s).toString(), u"M1"_s);
        // The refused commit used up no number, so the first rental that goes through gets 1.
        QCOMPARE(shop.scalar(u"select 出租单号 from 出租记录"_s).toString(), u"1"_s);
    }

    // Two return desks found the same open record; the other one closes it first.
    void recordReturnedElsewhereRefusesTheWholeReturn_data() { TestShop::addEngineRows(); }
    void recordReturnedElsewhereRefusesTheWholeReturn()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        QVERIFY(rent(messages, {}, {u"C1"_s, u"B01-2"_s}, RentedAt));
        StoppedClock clock(QDateTime(Day1, QTime(12, 0)));
        TReturnFm desk;
        // B01-2 stands before C1 for a reason: its record is closed first inside the transaction
        // and must be open again after the refusal.
        enter(&desk, u"条形码"_s, u"B01-2"_s);
        enter(&desk, u"条形码"_s, u"C1"_s);
        {
            ConcurrentWrite other(shop, u"update 出租记录 set 已还 = '是' where 条形码 = 'C1' and 已还 = '否'"_s);
            QVERIFY(!desk.commit());
            QVERIFY2(other.finish(), qPrintable(other.error()));
        }
        QCOMPARE(messages.last(), u"条形码为 C1 的出租记录已在其他柜台归还,本次什么也没有归还,请取消这一行后再归还!"_s);
        QCOMPARE(count(shop, u"select count(*) from 出租记录 where 条形码 = 'B01-2' and 已还 = '否'"_s), 1);
        QCOMPARE(shop.scalar(u"select 状态 from 出租库 where 条形码 = 'B01-2'"_s).toString(), u"散客"_s);
        QCOMPARE(count(shop, u"select count(*) from 收入记录"_s), 0);
        QCOMPARE(desk.list()->topLevelItemCount(), 2);
    }

    // A database error part-way through a commit leaves nothing written and the list on the desk.
    void failureInTheMiddleWritesNothing_data() { TestShop::addEngineRows(); }
    void failureInTheMiddleWritesNothing()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        // A rule of this test's own that the second row of each commit breaks.
        QVERIFY(run(shop, u"create unique index tst_once on 出租记录 (会员卡号, 商品名称)"_s));
        // Together with the index, this row makes a second record of 英雄 for the walk-in customer
        // impossible. B01-2 is written without trouble and C1 then fails, which is the middle of
        // the commit.
        QVERIFY(shop.exec(u"insert into 出租记录 (条形码, 商品名称, 会员卡号, 已还) values ('old', '英雄', '散客', '是')"_s));
        messages.answer(true);
        TRentFm rentDesk;
        enter(&rentDesk, u"条形码"_s, u"B01-2"_s);
        enter(&rentDesk, u"条形码"_s, u"C1"_s);
        QVERIFY(!rentDesk.commit());
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Error);
        // The one record is the row put in by this test.
        QCOMPARE(count(shop, u"select count(*) from 出租记录"_s), 1);
        QCOMPARE(count(shop, u"select count(*) from 出租库 where 状态 = '待租'"_s), 5);
        QCOMPARE(shop.scalar(u"select 出租单号 from 系统信息"_s).toString(), u"0"_s);
        QCOMPARE(rentDesk.list()->topLevelItemCount(), 2);

        QVERIFY(shop.exec(u"delete from 出租记录"_s));
        QVERIFY(rent(messages, {}, {u"C1"_s, u"B01-2"_s}, RentedAt));
        // Both income rows of the return carry the same customer and the same note, so the second
        // one breaks this index after the first has been written.
        QVERIFY(run(shop, u"create unique index tst_once_income on 收入记录 (会员卡号, 说明)"_s));
        TReturnFm returnDesk;
        enter(&returnDesk, u"条形码"_s, u"C1"_s);
        enter(&returnDesk, u"条形码"_s, u"B01-2"_s);
        QVERIFY(!returnDesk.commit());
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Error);
        QCOMPARE(count(shop, u"select count(*) from 出租记录 where 已还 = '否'"_s), 2);
        // C1, B01-2 and the seed's O1, which was out from the start.
        QCOMPARE(count(shop, u"select count(*) from 出租库 where 状态 = '散客'"_s), 3);
        QCOMPARE(count(shop, u"select count(*) from 收入记录"_s), 0);
        QCOMPARE(returnDesk.list()->topLevelItemCount(), 2);
    }

    // The rental booking on its own: one number for the items of a rental, the moment and operator it
    // is given, deposits only where collected, and no box shown.
    void rentalBookingWritesEveryItem_data() { TestShop::addEngineRows(); }
    void rentalBookingWritesEveryItem()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        QVERIFY(shop.exec(u"update 系统信息 set 出租单号 = '41'"_s));
        MessageLog messages;
        const auto toMember = RentalBooking::book(shop.db(), rentalOf({u"B01-2"_s, u"C1"_s}, {u"红楼"_s, u"英雄"_s},
                                                                      u"M1"_s, u"张三"_s));
        QVERIFY2(toMember.ok(), qPrintable(toMember.failure().text));
        QCOMPARE(toMember.value(), 42);
        RentalBooking::Rental waived = rentalOf({u"B01-10"_s}, {u"水浒"_s});
        // The line still carries a deposit of 10. The switch alone must make the booking store 0.
        waived.collectsDeposit = false;
        const auto walkIn = RentalBooking::book(shop.db(), waived);
        QVERIFY2(walkIn.ok(), qPrintable(walkIn.failure().text));
        QCOMPARE(walkIn.value(), 43);
        // The booking hands its result back to the caller and shows nothing; the messages are the
        // desk's business.
        QCOMPARE(messages.texts(), QStringList());

        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 出租单号, 条形码, 押金, 会员卡号, 会员姓名, 出租日期, 出租经手人, 已还 from 出租记录 "
                       "order by id"_s));
        const QList<QStringList> expected = {{u"42"_s, u"B01-2"_s, u"10"_s, u"M1"_s, u"张三"_s},
                                             {u"42"_s, u"C1"_s, u"10"_s, u"M1"_s, u"张三"_s},
                                             {u"43"_s, u"B01-10"_s, u"0"_s, u"散客"_s, u"散客"_s}};
        for (const QStringList &row : expected) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), row[0]);
            QCOMPARE(q.value(1).toString(), row[1]);
            QCOMPARE(amount(q.value(2)), row[2]);
            QCOMPARE(q.value(3).toString(), row[3]);
            QCOMPARE(q.value(4).toString(), row[4]);
            QCOMPARE(q.value(5).toDateTime(), RentedAt);
            QCOMPARE(q.value(6).toString(), u"超级管理员"_s);
            QCOMPARE(q.value(7).toString(), u"否"_s);
        }
        QVERIFY(!q.next());
        QVERIFY(q.exec(u"select 条形码, 状态, 借出次数 from 出租库 where 条形码 in ('B01-2', 'C1', 'B01-10') order by 条形码"_s));
        // Each item carries its own renter, so a 状态 written for the wrong barcode by the second
        // booking would show.
        for (const auto &[barcode, renter, loans] : QList<std::tuple<QString, QString, int>>{
                 {u"B01-10"_s, u"散客"_s, 3}, {u"B01-2"_s, u"M1"_s, 1}, {u"C1"_s, u"M1"_s, 6}}) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), barcode);
            QCOMPARE(q.value(1).toString(), renter);
            QCOMPARE(q.value(2).toInt(), loans);
        }
        QCOMPARE(RentalBooking::lastOrderNumber(shop.db()).value(), 43);
    }

    // A rental booking that fails says why and of what kind, and leaves the items, the records and the
    // order number as they were.
    void rentalBookingRefusedWritesNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("setUp");
        QTest::addColumn<QStringList>("barcodes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byDatabase");
        // The kind travels as an int, so the table needs no type of its own for it. byDatabase
        // tells apart the rules the booking checks itself from an error raised by the database.
        const auto row = [](QStringList setUp, QStringList barcodes, QStringList names, Booking::FailureKind kind,
                            QString text, bool byDatabase) {
            return [=](QTestData &r) { r << setUp << barcodes << names << int(kind) << text << byDatabase; };
        };
        addCaseRows(
            {{"item out", row({}, {u"B01-2"_s, u"O1"_s}, {u"红楼"_s, u"出去"_s}, Booking::FailureKind::Conflict,
                              u"条形码为 O1 的商品已被其他柜台租出或已不能出租,本次什么也没有出租,请取消这一行后再出租!"_s,
                              false)},
             {"counter no number", row({u"update 系统信息 set 出租单号 = 'A7'"_s}, {u"B01-2"_s}, {u"红楼"_s},
                                       Booking::FailureKind::Failed, u"\"A7\" 不是有效的整数!"_s, false)},
             {"no counter row", row({u"delete from 系统信息"_s}, {u"B01-2"_s}, {u"红楼"_s},
                                    Booking::FailureKind::Failed, OrderCounter::NoRowText, false)},
             // A rule of this test's own that the second item breaks.
             {"failure part-way",
              row({u"create unique index tst_once on 出租记录 (会员卡号, 商品名称)"_s,
                   u"insert into 出租记录 (条形码, 商品名称, 会员卡号, 已还) values ('old', '英雄', '散客', '是')"_s},
                  {u"B01-2"_s, u"C1"_s}, {u"红楼"_s, u"英雄"_s}, Booking::FailureKind::Conflict,
                  u"这条数据已经存在，没有保存。"_s, true)}});
    }
    void rentalBookingRefusedWritesNothing()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, setUp);
        QFETCH(QStringList, barcodes);
        QFETCH(QStringList, names);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(bool, byDatabase);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        for (const QString &statement : setUp)
            QVERIFY(run(shop, statement));
        // Read after the statements of the case have run, so that "as before" includes them.
        // Without a counter row the text is empty before and after.
        const QString counter = shop.scalar(u"select 出租单号 from 系统信息"_s).toString();
        const qlonglong records = count(shop, u"select count(*) from 出租记录"_s);

        // In the cases with two items the first one could be booked, so the checks below would
        // catch a booking that kept its first half.
        const auto booked = RentalBooking::book(shop.db(), rentalOf(barcodes, names));
        QVERIFY(!booked.ok());
        QCOMPARE(int(booked.failure().kind), kind);
        QCOMPARE(booked.failure().text, text);
        QCOMPARE(booked.failure().byDatabase, byDatabase);
        QCOMPARE(count(shop, u"select count(*) from 出租记录"_s), records);
        QCOMPARE(count(shop, u"select count(*) from 出租库 where 状态 = '待租'"_s), 5);
        // The sum of the seed's loan counts. An item claimed and then released without undoing its
        // count would give 9.
        QCOMPARE(count(shop, u"select sum(借出次数) from 出租库"_s), 8);
        QCOMPARE(shop.scalar(u"select 出租单号 from 系统信息"_s).toString(), counter);
    }

    // The return booking on its own: each record closed with the days, rent, way of payment and
    // trimmed note it is given; the rent booked as income in cash, taken from the card, or neither.
    void returnBookingCollectsTheRent_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<int>("incomeRows");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<bool>("balanceNeverSet");
        const auto row = [](QString payment, int incomeRows, QString balance, bool neverSet = false) {
            return [=](QTestData &r) { r << payment << incomeRows << balance << neverSet; };
        };
        // A balance never set (NULL, from another program's data) is taken as 0, not left empty.
        addCaseRows({{"cash", row(ReturnBooking::CashPayment, 2, u"12.5"_s)},
                     {"card", row(ReturnBooking::CardPayment, 0, u"6.5"_s)},
                     {"card, balance never set", row(ReturnBooking::CardPayment, 0, u"-6"_s, true)},
                     {"other way", row(u"记账"_s, 0, u"12.5"_s)}});
    }
    void returnBookingCollectsTheRent()
    {
        QFETCH(QString, engine);
        QFETCH(QString, payment);
        QFETCH(int, incomeRows);
        QFETCH(QString, balance);
        QFETCH(bool, balanceNeverSet);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        QVERIFY(RentalBooking::book(shop.db(), rentalOf({u"B01-2"_s, u"C1"_s}, {u"红楼"_s, u"英雄"_s}, u"M1"_s,
                                                        u"张三"_s)).ok());
        if (balanceNeverSet)
            QVERIFY(shop.exec(u"update 会员库 set 卡内金额 = null where 会员卡号 = 'M1'"_s));
        MessageLog messages;
        const auto done = ReturnBooking::book(shop.db(), returnOf(shop, {u"B01-2"_s, u"C1"_s}, payment));
        QVERIFY2(done.ok(), qPrintable(done.failure().text));
        QCOMPARE(messages.texts(), QStringList());
        // The conditions name each value the booking was given, so the count reaches 2 only if
        // both records hold all of them.
        QCOMPARE(count(shop, u"select count(*) from 出租记录 where 已还 = '是' and 归还日期 = ? and 天数 = 2 "
                             "and 实收租金 = ? and 归还经手人 = '超级管理员' and 支付方式 = ? and 归还说明 = '正常'"_s,
                       {QDateTime(Day1, QTime(18, 0)), units(u"3"_s), payment}),
                 2);
        QCOMPARE(count(shop, u"select count(*) from 出租库 where 状态 = '待租'"_s), 5);
        QCOMPARE(count(shop, u"select count(*) from 收入记录 where 项目 = '租金' and 金额 = ? and 会员卡号 = 'M1' "
                             "and 会员姓名 = '张三' and 说明 = ' 正常 '"_s,
                       {units(u"3"_s)}),
                 incomeRows);
        // Compared without conditions as well: an income row with a wrong amount or customer would
        // slip past the count above.
        QCOMPARE(count(shop, u"select count(*) from 收入记录"_s), incomeRows);
        QCOMPARE(amount(shop.scalar(u"select 卡内金额 from 会员库 where 会员卡号 = 'M1'"_s)), balance);
    }

    // A return booking that fails says why and of what kind, and closes no record, frees no item and
    // collects no rent.
    void returnBookingRefusedWritesNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byDatabase");
        const auto row = [](QString setUp, QString payment, QString text, bool byDatabase) {
            return [=](QTestData &r) { r << setUp << payment << text << byDatabase; };
        };
        addCaseRows({{"returned elsewhere",
                      row(u"update 出租记录 set 已还 = '是' where 条形码 = 'C1'"_s, ReturnBooking::CardPayment,
                          u"条形码为 C1 的出租记录已在其他柜台归还,本次什么也没有归还,请取消这一行后再归还!"_s, false)},
                     // A rule of this test's own that the second income row breaks.
                     {"failure part-way",
                      row(u"create unique index tst_once_income on 收入记录 (会员卡号, 说明)"_s, ReturnBooking::CashPayment,
                          u"这条数据已经存在，没有保存。"_s, true)}});
    }
    void returnBookingRefusedWritesNothing()
    {
        QFETCH(QString, engine);
        QFETCH(QString, setUp);
        QFETCH(QString, payment);
        QFETCH(QString, text);
        QFETCH(bool, byDatabase);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        QVERIFY(RentalBooking::book(shop.db(), rentalOf({u"B01-2"_s, u"C1"_s}, {u"红楼"_s, u"英雄"_s}, u"M1"_s,
                                                        u"张三"_s)).ok());
        // Collected before the set-up statement runs. In the first case that statement closes C1's
        // record, and returnOf, which looks for open ones, would then leave it out and nothing
        // would be refused.
        const ReturnBooking::Return giveBack = returnOf(shop, {u"B01-2"_s, u"C1"_s}, payment);
        QVERIFY(run(shop, setUp));

        const auto done = ReturnBooking::book(shop.db(), giveBack);
        QVERIFY(!done.ok());
        // Both cases count as a conflict: the record closed by someone else and the duplicate row
        // reported by the database.
        QCOMPARE(done.failure().kind, Booking::FailureKind::Conflict);
        QCOMPARE(done.failure().text, text);
        QCOMPARE(done.failure().byDatabase, byDatabase);
        QCOMPARE(shop.scalar(u"select 已还 from 出租记录 where 条形码 = 'B01-2'"_s).toString(), u"否"_s);
        QCOMPARE(shop.scalar(u"select 状态 from 出租库 where 条形码 = 'B01-2'"_s).toString(), u"M1"_s);
        QCOMPARE(count(shop, u"select count(*) from 收入记录"_s), 0);
        // In the card case the first record's rent may not stay deducted once the second one has
        // been refused.
        QCOMPARE(amount(shop.scalar(u"select 卡内金额 from 会员库 where 会员卡号 = 'M1'"_s)), u"12.5"_s);
    }

    // The desk tells why a commit did not go through only after its transaction has ended: while the
    // box is open, another counter writes, even to the item the commit had claimed before it failed.
    void rentalRefusalHoldsNoLockWhileShown_data() { TestShop::addEngineRows(); }
    void rentalRefusalHoldsNoLockWhileShown()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        messages.answer(true);
        TRentFm desk;
        enter(&desk, u"条形码"_s, u"B01-2"_s);
        enter(&desk, u"条形码"_s, u"C1"_s);
        // The rival finishes before the commit starts, so the refusal does not depend on timing
        // here. An empty string means that its write was stored.
        QCOMPARE(writeAsAnotherCounter(shop, u"update 出租库 set 状态 = 'V1' where 条形码 = 'C1'"_s), QString());
        // The write goes to B01-2, the item the commit claims before it fails on C1. If the box
        // were shown with the transaction still open, this write would be held up by the desk's
        // own lock.
        WriteWhileShown other(messages, shop, u"update 出租库 set 借出次数 = 借出次数 + 1 where 条形码 = 'B01-2'"_s);
        QVERIFY(!desk.commit());
        QCOMPARE(messages.last(), u"条形码为 C1 的商品已被其他柜台租出或已不能出租,本次什么也没有出租,请取消这一行后再出租!"_s);
        // A refusal because of another counter is shown as information; the database failures
        // tested above come as errors.
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Information);
        QVERIFY(other.written);
        QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
        // The one loan is the write made while the box was open; the desk's own claim was rolled
        // back.
        QCOMPARE(count(shop, u"select 借出次数 from 出租库 where 条形码 = 'B01-2'"_s), 1);
        QCOMPARE(shop.scalar(u"select 状态 from 出租库 where 条形码 = 'B01-2'"_s).toString(), u"待租"_s);
    }

    void returnRefusalHoldsNoLockWhileShown_data() { TestShop::addEngineRows(); }
    void returnRefusalHoldsNoLockWhileShown()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(seed(shop));
        MessageLog messages;
        QVERIFY(rent(messages, {}, {u"B01-2"_s, u"C1"_s}, RentedAt));
        StoppedClock clock(QDateTime(Day1, QTime(12, 0)));
        TReturnFm desk;
        // B01-2 goes first for the same reason as at the rental desk: the commit has already
        // changed it when C1 is found to be closed.
        enter(&desk, u"条形码"_s, u"B01-2"_s);
        enter(&desk, u"条形码"_s, u"C1"_s);
        QCOMPARE(writeAsAnotherCounter(shop, u"update 出租记录 set 已还 = '是' where 条形码 = 'C1'"_s), QString());
        WriteWhileShown other(messages, shop, u"update 出租库 set 借出次数 = 借出次数 + 1 where 条形码 = 'B01-2'"_s);
        QVERIFY(!desk.commit());
        QCOMPARE(messages.last(), u"条形码为 C1 的出租记录已在其他柜台归还,本次什么也没有归还,请取消这一行后再归还!"_s);
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Information);
        QVERIFY(other.written);
        QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
        // One loan from the rental and one from the write made while the box was open.
        QCOMPARE(count(shop, u"select 借出次数 from 出租库 where 条形码 = 'B01-2'"_s), 2);
        QCOMPARE(shop.scalar(u"select 状态 from 出租库 where 条形码 = 'B01-2'"_s).toString(), u"散客"_s);
        QCOMPARE(count(shop, u"select count(*) from 收入记录"_s), 0);
    }
};

QTEST_MAIN(TestRentDesk)
#include "tst_rentdesk.moc"
