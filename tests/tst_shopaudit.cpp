// 数据检查: each planted fault found once with its row, nothing on a shop of real bookings, one snapshot
// while other counters write, the window, and Rentavo --check's exit codes.
#include "app/CommandLine.h"
#include "app/MUt.h"
#include "bookings/CustomerReturn.h"
#include "bookings/MemberBooking.h"
#include "bookings/RentalBooking.h"
#include "bookings/RentalItemBooking.h"
#include "bookings/ReturnBooking.h"
#include "bookings/SaleBooking.h"
#include "bookings/StockIn.h"
#include "bookings/StockTransfer.h"
#include "bookings/TopUpBooking.h"
#include "core/Schema.h"
#include "core/ShopAudit.h"
#include "support/TestSupport.h"
#include "system/ShopAuditUt.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTextStream>
#include <QtTest>

using namespace Qt::StringLiterals;
using ShopAudit::Kind;

namespace {

// Every booking made by the helpers below is entered under this one name.
const QString Operator = u"超级管理员"_s;
// A fixed moment, so the times in the books do not depend on the day the test runs.
const QDateTime Start(QDate(2026, 3, 2), QTime(10, 0));

// Turns whole yuan into the stored unit: yuan(20) holds 20 times Money::Scale.
Money yuan(qint64 amount) { return Money::fromStored(amount * Money::Scale); }
// Bookings give their time as minutes after Start, so minute(14) is 10:14. Rising numbers keep the
// day in order.
QDateTime minute(int m) { return Start.addSecs(60 * m); }

// Runs one statement straight on the tables, past the booking code, which is how faults get in.
// QVERIFY2 leaves by a bare return, so the helper must return void, and a failure ends this helper
// but not the test that called it.
void stored(TestShop &shop, const QString &sql, const QVariantList &values = {})
{
    QVERIFY2(shop.exec(sql, values), qPrintable(sql));
}

// A template because each booking returns its own value type; only success matters here, and a
// refusal shows up with its own text.
template <class T>
void booked(const Booking::Result<T> &result)
{
    QVERIFY2(result.ok(), qPrintable(result.failure().text));
}

// The expiry lies years after Start, so the card stays valid throughout the day booked here.
void registerMember(const TestShop &shop, const QString &card, const QString &name)
{
    MemberBooking::NewMember member;
    member.card = card;
    member.name = name;
    member.type = u"散客"_s;
    member.expiry = QDate(2030, 1, 1);
    member.initialPassword = u"8888"_s;
    booked(MemberBooking::registerMember(shop.db(), member, Operator, minute(0)));
}

// All barcodes of one call go into one booking and so share an order number. The card number also
// serves as the member's name.
void rent(const TestShop &shop, const QStringList &barcodes, const QString &card, int at)
{
    RentalBooking::Rental rental{{}, card, card, true, Operator, minute(at)};
    for (const QString &barcode : barcodes)
        rental.lines.append({barcode, u"书"_s + barcode, {}, yuan(10), yuan(1)});
    booked(RentalBooking::book(shop.db(), rental));
}

void giveBack(TestShop &shop, const QString &barcode, const QString &payment, int at)
{
    // A barcode may have older, returned rentals; the filter on 已还 picks the one still open.
    const qint64 id = shop.scalar(u"select id from 出租记录 where 条形码 = ? and 已还 = '否'"_s, {barcode}).toLongLong();
    // The card comes from the rental record itself, so the return is booked on whoever rented the
    // item, 散客 included.
    const QString card = shop.scalar(u"select 会员卡号 from 出租记录 where id = ?"_s, {id}).toString();
    booked(ReturnBooking::book(shop.db(), {{{id, barcode, card, card, 1, yuan(1)}}, payment, u"正常"_s, Operator, minute(at)}));
}

// The figures agree with each other: cost 12 on a price of 20 is the factor 0.6, and a quantity of
// 10 comes to 120 in total.
void stockIn(const TestShop &shop, const QString &barcode, qint64 quantity, int at)
{
    const StockIn::Purchase purchase{barcode, u"货"_s + barcode, u"普通"_s, yuan(20), yuan(12), quantity, 0.6,
                                     yuan(12 * quantity), {}, {}};
    booked(StockIn::addGoods(shop.db(), {barcode, purchase.name, {}, u"普通"_s, {}, {}, {}, {}, {}}, purchase, Operator,
                             minute(at)));
}

qint64 goodsId(TestShop &shop, const QString &barcode)
{
    return shop.scalar(u"select 商品id from 销售库 where 条形码 = ?"_s, {barcode}).toLongLong();
}

// List price and selling price are both 20, so 2 pieces come to 40 with no discount. The goods
// must be in stock under this barcode first, because the line carries their 商品id.
void sell(TestShop &shop, const QString &barcode, qint64 quantity, const QString &card, const QString &payment, int at)
{
    SaleBooking::Line line{barcode, u"货"_s + barcode, yuan(20), yuan(20), quantity, yuan(1), yuan(20 * quantity),
                           goodsId(shop, barcode)};
    booked(SaleBooking::book(shop.db(), {{line}, card, card, payment, Operator, minute(at)}));
}

// The return is written from the complete sale row, so the barcode must have been sold before. The
// first matching row is taken, which is unambiguous while the barcode was sold once. The refund is
// 20 for each piece.
void takeBack(const TestShop &shop, const QString &barcode, qint64 quantity, int at)
{
    QSqlQuery q(shop.db());
    q.prepare(u"select * from 销售记录 where 条形码 = ?"_s);
    q.addBindValue(barcode);
    QVERIFY(q.exec() && q.next());
    booked(CustomerReturn::write(shop.db(), {q.record(), quantity, yuan(20 * quantity), Operator, minute(at)}));
}

// A day of the shop through the bookings the desks use: cards and a top-up, rentals returned in cash
// and from a card and some still out, stock-in and a restock, sales in cash and from a card, and a
// customer return.
void bookADay(TestShop &shop)
{
    // The cards come first: the top-ups, rentals and card payments below refer to them.
    registerMember(shop, u"H0001"_s, u"张三"_s);
    registerMember(shop, u"H0002"_s, u"李四"_s);
    // H0001 needs a balance for the card sale of 40 below, and H0002 for paying the return of B4
    // by card.
    booked(TopUpBooking::book(shop.db(), {u"H0001"_s, u"张三"_s, yuan(100), u"100"_s, {}, Operator, minute(1)}));
    booked(TopUpBooking::book(shop.db(), {u"H0002"_s, u"李四"_s, yuan(5), u"5"_s, {}, Operator, minute(1)}));
    booked(RentalItemBooking::enter(shop.db(), {{u"B1"_s, u"B2"_s, u"B3"_s, u"B4"_s}, u"西游记"_s, u"普通"_s, {}, yuan(30),
                                                {}, {}, {}, {}, {}, {}},
                                    Operator, minute(2)));
    // Three bookings give three rental orders: B1 and B2 share the first, B3 has the second and B4
    // the third. plantFaults relies on B3 holding number 2.
    rent(shop, {u"B1"_s, u"B2"_s}, u"H0001"_s, 3);
    rent(shop, {u"B3"_s}, u"散客"_s, 4);
    rent(shop, {u"B4"_s}, u"H0002"_s, 5);
    // After these two returns B3 and B4 are back on the shelf, while B1 and B2 stay out on H0001.
    giveBack(shop, u"B3"_s, ReturnBooking::CashPayment, 6);
    giveBack(shop, u"B4"_s, ReturnBooking::CardPayment, 7);
    stockIn(shop, u"S1"_s, 10, 8);
    stockIn(shop, u"S2"_s, 5, 9);
    // Adds 3 pieces to the 10 of S1, at 12 each and so 36 in total. With 2 sold and 1 taken back
    // below, S1 ends at 12; S2 ends at 5 - 1 = 4.
    booked(StockIn::restock(shop.db(), goodsId(shop, u"S1"_s),
                            {u"S1"_s, u"货S1"_s, u"普通"_s, yuan(20), yuan(12), 3, 0.6, yuan(36), {}, {}}, Operator, minute(10)));
    sell(shop, u"S1"_s, 2, u"H0001"_s, SaleBooking::CardPayment, 11);
    sell(shop, u"S2"_s, 1, u"散客"_s, SaleBooking::CashPayment, 12);
    takeBack(shop, u"S1"_s, 1, 13);
}

// A finding without its wording, so that expected and actual findings can be compared by kind,
// table and row alone.
struct Seen
{
    Kind kind;
    QString table;
    QString row;
    friend bool operator==(const Seen &, const Seen &) = default;
};

// Keeps the findings whose kind passes the filter, in the report's order. Lists compared with ==
// must therefore agree in order and in number, not just in content.
QList<Seen> seen(const ShopAudit::Report &report, const std::function<bool(Kind)> &which)
{
    QList<Seen> out;
    for (const ShopAudit::Finding &f : report.findings) {
        if (which(f.kind))
            out.append({f.kind, f.table, f.row});
    }
    return out;
}

// Leaves out findings that are only notes, such as StockNotChecked.
QList<Seen> faults(const ShopAudit::Report &report)
{
    return seen(report, ShopAudit::isFault);
}

// Text for a failed assertion: the report's failure first, then one line for each finding.
QString describe(const ShopAudit::Report &report)
{
    QStringList lines{report.failure};
    for (const ShopAudit::Finding &f : report.findings)
        lines.append(ShopAudit::kindName(f.kind) + u" | "_s + f.table + u" | "_s + f.row + u" | "_s + f.text);
    return lines.join(u'\n');
}

// Builds the label the audit gives a goods row. The id is looked up because the database holds it,
// and max picks the highest where several rows carry the barcode. Text passed as where is appended
// to the statement as it stands, so it has to begin with a space and "and".
QString goodsRow(TestShop &shop, const QString &barcode, const QString &where = {})
{
    const QVariant id = shop.scalar(u"select max(商品id) from 销售库 where 条形码 = ?"_s + where, {barcode});
    return u"商品id %1（条形码 %2）"_s.arg(id.toString(), barcode);
}

// One fault of each kind on the day's books; what should be found, each kind once.
QList<Seen> plantFaults(TestShop &shop)
{
    // The copy from the rental stock gives a goods row whose stock no record explains.
    QSqlQuery item(shop.db());
    // B4 can be moved to the sales stock because bookADay has already had it returned.
    item.exec(u"select * from 出租库 where 条形码 = 'B4'"_s);
    item.next();
    booked(StockTransfer::toSalesStock(shop.db(), StockTransfer::Goods::of(item.record()), Operator, minute(14)));
    // Ends the select, so that no read stays open on this connection while the faults are written.
    item.finish();
    // B1 was rented once and the day has one customer return, so both lookups give a single row.
    const QString openB1 = shop.scalar(u"select id from 出租记录 where 条形码 = 'B1'"_s).toString();
    const QString returnId = shop.scalar(u"select id from 退货记录"_s).toString();
    // Each statement breaks one rule. B3 is marked out although its rental is closed, and B1 free
    // although its rental is open. The copy of B2's row keeps its order number, so it is a second
    // open rental but no duplicate order. B4 moves to order 2, which B3 holds. The sales counter
    // falls to 1 below order 2, and S2 holds 5 where its records give 4.
    const QStringList faults = {
        u"update 出租库 set 状态 = 'H0002' where 条形码 = 'B3'"_s,
        u"update 出租库 set 状态 = '待租' where 条形码 = 'B1'"_s,
        u"insert into 出租记录 (出租单号, 条形码, 商品名称, 会员卡号, 会员姓名, 出租日期, 押金, 每日租金, 出租经手人, 已还) "
        "select 出租单号, 条形码, 商品名称, 会员卡号, 会员姓名, 出租日期, 押金, 每日租金, 出租经手人, 已还 "
        "from 出租记录 where 条形码 = 'B2'"_s,
        u"update 出租记录 set 出租单号 = '2' where 条形码 = 'B4'"_s,
        u"update 系统信息 set 销售单号 = '1'"_s,
        u"update 销售库 set 库存 = 库存 + 1 where 条形码 = 'S2'"_s,
        u"update 销售库 set 库存 = -2 where 条形码 = 'B4'"_s,
        u"update 会员库 set 会员积分 = -5 where 会员卡号 = 'H0002'"_s,
        u"update 退货记录 set 销售单号 = '1a'"_s,
        // The walk-in's mark as a card number, and a card that only holds it.
        u"insert into 会员库 (会员卡号, 会员姓名, 卡内金额, 会员积分) values (' 散客 ', '误登记', 0, 0), ('散客1', '甲', 0, 0)"_s,
    };
    for (const QString &sql : faults)
        stored(shop, sql);
    // Listed in the order the audit reports them, because the tests compare whole lists. An entry
    // for a new kind belongs at the place where its check runs; the window test also counts on the
    // duplicate order being fourth.
    return {
        {Kind::ItemOutWithoutRecord, u"出租库"_s, u"条形码 B3"_s},
        {Kind::RecordOpenItemBack, u"出租记录"_s, u"id "_s + openB1},
        {Kind::ItemOutTwice, u"出租记录"_s, u"条形码 B2"_s},
        {Kind::DuplicateOrderNumber, u"出租记录"_s, u"出租单号 2"_s},
        {Kind::CounterBehind, u"系统信息"_s, u"销售单号"_s},
        {Kind::StockMismatch, u"销售库"_s, goodsRow(shop, u"S2"_s)},
        {Kind::NegativeStock, u"销售库"_s, goodsRow(shop, u"B4"_s)},
        {Kind::NegativeBalance, u"会员库"_s, u"会员卡号 H0002"_s},
        {Kind::NotANumber, u"退货记录"_s, u"id "_s + returnId},
        {Kind::WalkInCardNumber, u"会员库"_s, u"会员卡号  散客 "_s},
    };
}

} // namespace

// Each test builds its own TestShop and books the data it needs, so planted faults do not reach
// another test. The _data slots supply the rows, mostly one for each engine, that QFETCH reads.
class TestShopAudit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserConfig(); }

    void realBookingsAddUp_data() { TestShop::addEngineRows(); }
    void realBookingsAddUp()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        bookADay(shop);
        const ShopAudit::Report report = ShopAudit::run(shop.db());
        // An empty list is asked for as well, which rules out notes that are not faults.
        QVERIFY2(report.ran() && report.findings.isEmpty(), qPrintable(describe(report)));
        QVERIFY(report.clean());
    }

    void eachPlantedFaultFoundOnce_data() { TestShop::addEngineRows(); }
    void eachPlantedFaultFoundOnce()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        bookADay(shop);
        const QList<Seen> planted = plantFaults(shop);
        const ShopAudit::Report report = ShopAudit::run(shop.db());
        QVERIFY2(report.ran(), qPrintable(report.failure));
        // Equality of the lists means that no fault is missed, reported twice or joined by an
        // unexpected one.
        QVERIFY2(faults(report) == planted, qPrintable(describe(report)));
        QVERIFY(!report.clean());
        // The copied row's stock could not be checked, and the note says so.
        QCOMPARE(seen(report, [](Kind k) { return !ShopAudit::isFault(k); }), (QList<Seen>{{Kind::StockNotChecked, u"销售库"_s, goodsRow(shop, u"B4"_s)}}));
        // The comparison above returns on failure, so from here on the note is known to exist and
        // the iterator can be dereferenced.
        const auto note = std::find_if(report.findings.cbegin(), report.findings.cend(),
                                       [](const ShopAudit::Finding &f) { return f.kind == Kind::StockNotChecked; });
        // The note has to name the transfer from the rental stock, the reason why no record
        // explains this stock.
        QVERIFY(note->text.contains(u"出租转销售"_s));
    }

    // On the data file any column keeps whatever was written into it; on the server only the text
    // columns that hold numbers can hold something else.
    void amountsThatAreNoNumbers_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        // The column that identifies the row to spoil; left empty for the counters, whose finding
        // is named by the column instead.
        QTest::addColumn<QString>("key");
        // A null of string type, bound as SQL NULL: a missing order number has to be reported just
        // like one with letters in it.
        const QVariant noText(QMetaType::fromType<QString>());
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " order number") << engine << u"出租记录"_s << u"出租单号"_s << QVariant(u"1a"_s) << u"id"_s;
            // Its leading digits lie above the counter, and it is no number all the same: the counter is not behind.
            QTest::newRow(e + " order number above the counter") << engine << u"出租记录"_s << u"出租单号"_s
                                                                 << QVariant(u"99999a"_s) << u"id"_s;
            QTest::newRow(e + " empty order number") << engine << u"销售记录"_s << u"销售单号"_s << noText << u"id"_s;
            QTest::newRow(e + " counter") << engine << u"系统信息"_s << u"出租单号"_s << QVariant(u"三"_s) << QString();
        }
        QTest::newRow("text deposit") << u"embedded"_s << u"出租记录"_s << u"押金"_s << QVariant(u"十元"_s) << u"id"_s;
        QTest::newRow("text quantity sold") << u"embedded"_s << u"销售记录"_s << u"数量"_s << QVariant(u"two"_s) << u"id"_s;
        QTest::newRow("text income") << u"embedded"_s << u"收入记录"_s << u"金额"_s << QVariant(u"abc"_s) << u"id"_s;
        // Begins with a digit, yet the comma makes it text; it must not pass as 1.
        QTest::newRow("text balance") << u"embedded"_s << u"会员库"_s << u"卡内金额"_s << QVariant(u"1,000"_s)
                                      << u"会员卡号"_s;
        QTest::newRow("blob stock") << u"embedded"_s << u"销售库"_s << u"库存"_s << QVariant(QByteArray("\x01\x02"))
                                    << u"商品id"_s;
        QTest::newRow("text factor") << u"embedded"_s << u"进货记录"_s << u"折扣"_s << QVariant(u"九折"_s) << u"id"_s;
    }
    void amountsThatAreNoNumbers()
    {
        QFETCH(QString, engine);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        bookADay(shop);
        // The expected label for a counter. With a key it is replaced by the key and its value,
        // such as 会员卡号 H0001.
        QString row = column;
        if (!key.isEmpty()) {
            // The smallest key picks exactly one row, so exactly one finding is expected.
            const QString first = shop.scalar(u"select min(%1) from %2"_s.arg(key, table)).toString();
            // Table and column names cannot be bound and are put into the text; the value is
            // bound, so a blob or a null arrives as what it is.
            stored(shop, u"update %1 set %2 = ? where %3 = ?"_s.arg(table, column, key), {value, first});
            row = key + u' ' + first;
        } else {
            stored(shop, u"update %1 set %2 = ?"_s.arg(table, column), {value});
        }
        const ShopAudit::Report report = ShopAudit::run(shop.db());
        QVERIFY2(report.ran(), qPrintable(report.failure));
        // Only this kind is compared, since a spoilt amount may lead to further findings, for
        // instance on stock. CounterBehind alone is ruled out separately below.
        const QList<Seen> notNumbers = seen(report, [](Kind k) { return k == Kind::NotANumber; });
        QVERIFY2(notNumbers == (QList<Seen>{{Kind::NotANumber, table, row}}), qPrintable(describe(report)));
        QVERIFY2(seen(report, [](Kind k) { return k == Kind::CounterBehind; }).isEmpty(), qPrintable(describe(report)));
    }

    // The data file finds the rows that hold no number in the largest tables from an index of those
    // rows alone (empty while the data adds up) instead of reading every row: the check's condition is
    // the one the index was made with.
    void rowsWithoutNumbersComeFromTheirIndex()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        for (const QString &table : {u"出租记录"_s, u"销售记录"_s, u"收入记录"_s}) {
            // SQLite uses a partial index only where the query's condition implies the index's
            // own, so the condition is taken from Schema and not written out again here.
            const QString condition = Schema::noNumberCondition(*Schema::table(table), Connection::Engine::Embedded);
            QSqlQuery plan(shop.db());
            QVERIFY(plan.exec(u"explain query plan select * from %1 where %2"_s.arg(table, condition)) && plan.next());
            // Column 3 of SQLite's query plan is the detail text, which names the index used.
            QVERIFY2(plan.value(3).toString().contains(u"ix_%1_非数字"_s.arg(table)), qPrintable(plan.value(3).toString()));
        }
    }

    // Other counters go on writing while the checks run, and the checks see the books as they were
    // at their start.
    void oneSnapshotWhileCountersWrite_data() { TestShop::addEngineRows(); }
    void oneSnapshotWhileCountersWrite()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        bookADay(shop);
        QStringList written;
        // The callback runs in the middle of the audit. At the first step another connection sets
        // the sales counter to 0, behind orders already written, which a check reading live data
        // would report.
        const ShopAudit::Report during = ShopAudit::run(shop.db(), [&](int done, int) {
            if (done == 1)
                written.append(writeAsAnotherCounter(shop, u"update 系统信息 set 销售单号 = '0'"_s));
        });
        // One empty string means the write was made once and succeeded, so it was not held up by
        // the running audit.
        QCOMPARE(written, QStringList{QString()});
        QVERIFY2(during.clean() && during.findings.isEmpty(), qPrintable(describe(during)));
        // A second run sees the counter, which proves that the first was clean because of its
        // snapshot and not because the write was lost.
        const ShopAudit::Report after = ShopAudit::run(shop.db());
        QCOMPARE(faults(after), (QList<Seen>{{Kind::CounterBehind, u"系统信息"_s, u"销售单号"_s}}));
        // Nothing of the checks is left open: the desk books at once.
        rent(shop, {u"B3"_s}, u"散客"_s, 20);
    }

    void windowListsAndNeedsTheRight_data() { TestShop::addEngineRows(); }
    void windowListsAndNeedsTheRight()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        bookADay(shop);
        // Logged in, but with a right that does not cover the audit.
        QVERIFY(shop.logInWith({u"销售库查看"_s}));
        // Both logs must exist before an action is triggered, so that they record the messages and
        // windows it brings up.
        MessageLog messages;
        ModalLog windows;
        TMFm main;
        main.action(u"数据检查"_s)->trigger();
        QCOMPARE(messages.texts(), QStringList{u"没有权限!"_s});
        // The main window stays the same across both logins, so the right has to be checked at
        // each trigger and not once when the window is built.
        QVERIFY(shop.logIn());
        main.action(u"数据检查"_s)->trigger();
        QCOMPARE(windows.opened(), QStringList{u"TShopAuditFm"_s});

        // Shown, it checks by itself; asked to check before that, it checks once.
        TShopAuditFm window;
        window.show();
        window.check();
        QCOMPARE(window.summary(), u"没有发现问题。"_s);
        QCOMPARE(window.list()->rowCount(), 0);
        const QList<Seen> planted = plantFaults(shop);
        window.check();
        QCOMPARE(window.summary(), u"发现 10 处问题；另有 1 处库存无法核对，见下表。"_s);
        // The ten faults and the one note are all listed, making eleven rows.
        QCOMPARE(window.list()->rowCount(), planted.size() + 1);
        // Row 3 is the fourth planted fault. Column 0 shows the name of the kind and column 2 the
        // row concerned.
        QCOMPARE(window.list()->item(3, 0)->text(), u"单号重复"_s);
        QCOMPARE(window.list()->item(3, 2)->text(), u"出租单号 2"_s);
        // Rows count from 0, so this index is the last row: the note stands after the faults.
        QCOMPARE(window.list()->item(planted.size(), 0)->text(), u"库存无法核对"_s);
        // Still only the refusal from the start; the audit shows its result in the window, not in
        // a message box.
        QCOMPARE(messages.texts(), QStringList{u"没有权限!"_s});
    }

    void commandLineExitCodes_data() { TestShop::addEngineRows(); }
    void commandLineExitCodes()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        bookADay(shop);
        // Runs --check on a folder and returns its exit code. The text written to out comes before
        // that written to err in printed, whatever order they were written in.
        const auto check = [&](const QString &folder, QString *printed = nullptr) {
            QString outText, errText;
            QTextStream out(&outText), err(&errText);
            const int code = runCommandLine({u"Rentavo"_s, u"--check"_s}, folder, out, err).value();
            out.flush();
            err.flush();
            if (printed)
                *printed = outText + errText;
            return code;
        };
        QString printed;
        // The exit codes are 0 for nothing found, 1 for faults found and 2 for a check that could
        // not be completed.
        QCOMPARE(check(shop.folder(), &printed), 0);
        QCOMPARE(printed, u"数据检查: 没有发现问题。\n"_s);
        plantFaults(shop);
        QCOMPARE(check(shop.folder(), &printed), 1);
        // The leading line break makes sure that the finding starts a line of its own.
        QVERIFY2(printed.contains(u"\n[单号重复] 出租记录 出租单号 2：这个单号下的 2 行不是同一次出租"_s), qPrintable(printed));
        QVERIFY(printed.startsWith(u"数据检查: 发现 10 处问题；另有 1 处库存无法核对。\n"_s));
        // An empty folder holds no shop to check.
        QTemporaryDir nowhere;
        QCOMPARE(check(nowhere.path(), &printed), 2);
        // A database that lacks a table the checks read: they did not run, which is no clean bill.
        QCOMPARE(writeAsAnotherCounter(shop, u"drop table 退货记录"_s), QString());
        // The planted faults are still there, yet the code is 2 and not 1: an incomplete check
        // outranks whatever it might have found.
        QCOMPARE(check(shop.folder(), &printed), 2);
        QVERIFY2(printed.startsWith(u"检查没有完成："_s), qPrintable(printed));
    }
};

// The main function made here creates the application object that the window tests need. The
// include after it brings in the meta-object code for the Q_OBJECT class declared in this source
// file.
QTEST_MAIN(TestShopAudit)
#include "tst_shopaudit.moc"
