// The look-up windows over the records: rentals, sales, purchases, returns, income and expenditure.
#include "cashbook/InComeStatUt.h"
#include "cashbook/ZhiChuStatUt.h"
#include "platform/DataGrid.h"
#include "platform/Money.h"
#include "rental/RentDetailUt.h"
#include "sales/PurchaseRecordUt.h"
#include "sales/RefundStatUt.h"
#include "sales/SaleDetailUt.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Record times are given relative to this day. Tests that stop the clock do so at its noon, so a
// record at 23:59:59 of day 0 lies later than "now" but still on the same day.
const QDate Today(2026, 12, 15);
const QDateTime Noon(Today, QTime(12, 0));

// Day 0 is Today and negative offsets lie before it: at(-1, 23, 59, 59) is the last second of the
// day before.
QDateTime at(int dayOffset, int hour, int minute = 0, int second = 0)
{
    return QDateTime(Today.addDays(dayOffset), QTime(hour, minute, second));
}

// Gives the amount in the form in which it is bound to a query. The parse result is used untested,
// so the text must be a valid amount.
QVariant money(const QString &amount) { return Money::parse(amount)->toVariant(); }

// Keeps the event loop running while it waits, at most 20 seconds, and returns false on a timeout.
// Call it after opening a window and again after a search, before reading the grid.
bool ready(RecordWindow &window)
{
    return QTest::qWaitFor([&] { return window.grid()->isReady(); }, 20000);
}

// The values of one field of every listed row, in list order.
QStringList listed(RecordWindow &window, const QString &field)
{
    QStringList values;
    const auto rows = window.grid()->shownRows(DataGridRows::Form::Stored);
    // The index is not checked, so the field must be one the window's rows really have.
    const int index = rows->fieldIndex(field);
    // Returning true lets the walk go on to the next row.
    rows->forEachRow([&](const QVariantList &row) {
        values.append(row.at(index).toString());
        return true;
    });
    // Sorted by text, so the expected lists must be in sorted order and the order on screen is not
    // tested.
    values.sort();
    return values;
}

// Gives the position among the grid's columns, which the footer is addressed by; listed() uses the
// position within the row data instead. Returns -1 when no column shows the field.
int column(RecordWindow &window, const QString &field)
{
    const auto &columns = window.grid()->columns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].field == field)
            return i;
    }
    return -1;
}

// The remark is free text; searchConditions() uses it as a short tag to recognise each record.
void addIncome(TestShop &shop, const QString &item, const QString &amount, const QDateTime &when,
               const QString &card, const QString &name, const QString &remark = {})
{
    shop.exec(u"insert into 收入记录 (项目, 金额, 日期, 会员卡号, 会员姓名, 管理员, 说明) values (?, ?, ?, ?, ?, ?, ?)"_s,
              {item, money(amount), when, card, name, u"超级管理员"_s, remark});
}

// Price and unit price are both filled with the line's total whatever the quantity, so only the
// quantity and total columns are fit for checking sums. The walk-in name also becomes the card
// number; any other name gets card C1.
void addSale(TestShop &shop, const QString &order, const QString &barcode, const QString &title,
             const QDateTime &when, const QString &name, int quantity, const QString &total)
{
    shop.exec(u"insert into 销售记录 (销售单号, 商品id, 条形码, 商品名称, 定价, 销售单价, 数量, 折扣, 合计, "
              "会员卡号, 姓名, 日期, 支付方式, 管理员) values (?, 1, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, '现金', '超级管理员')"_s,
              {order, barcode, title, money(total), money(total), quantity, money(total),
               name == u"散客"_s ? u"散客"_s : u"C1"_s, name, when});
}

void addRental(TestShop &shop, const QString &order, const QString &barcode, const QDateTime &out,
               bool returned, const QString &rent = {})
{
    // A returned rental gets a return date two days after it went out. One still out gets a null
    // date, and an empty rent a null amount; both nulls carry a type, so that the bound value has
    // one on either engine.
    shop.exec(u"insert into 出租记录 (出租单号, 条形码, 商品名称, py, 会员卡号, 会员姓名, 出租日期, 押金, 每日租金, "
              "出租经手人, 已还, 归还日期, 实收租金) values (?, ?, ?, 'X', 'C1', '张三', ?, ?, ?, '超级管理员', ?, ?, ?)"_s,
              {order, barcode, u"书"_s + barcode, out, money(u"20"_s), money(u"0.5"_s),
               returned ? u"是"_s : u"否"_s,
               returned ? QVariant(out.addDays(2)) : QVariant(QMetaType(QMetaType::QDateTime)),
               rent.isEmpty() ? QVariant(QMetaType(QMetaType::LongLong)) : money(rent)});
}

} // namespace

// Each test but the last puts records into a fresh shop, opens a window, waits for its grid and
// compares rows, footers or messages. What a window should list on opening must be inserted before
// it is constructed.
class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserConfig(); }

    // The statistics open on the day's bookings from midnight; the footer counts them and sums
    // their amounts exactly, deductions with their sign.
    void statisticsOpenOnTheDay_data() { TestShop::addEngineRows(); }
    void statisticsOpenOnTheDay()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        StoppedClock clock(Noon);
        // One second before midnight, so it must be left out, while the next record at 00:00
        // exactly must be in: three of the four are listed.
        addIncome(shop, u"充值"_s, u"100"_s, at(-1, 23, 59, 59), u"C1"_s, u"张三"_s);
        addIncome(shop, u"充值"_s, u"0.1"_s, at(0, 0), u"C1"_s, u"张三"_s);
        addIncome(shop, u"充值"_s, u"-10.3"_s, at(0, 8), u"C1"_s, u"张三"_s);
        addIncome(shop, u"罚款"_s, u"0.2"_s, at(0, 11, 59), u"收费"_s, u"李四"_s);
        QVERIFY(shop.logIn());

        TInComeStatFm income;
        QVERIFY(ready(income));
        QCOMPARE(income.windowTitle(), u"收入状况统计"_s);
        QCOMPARE(income.grid()->rowCount(), 3);
        QCOMPARE(income.grid()->footerText(column(income, u"项目"_s)), u"3"_s);
        // 0.1 - 10.3 + 0.2 is exactly -10. Adding these as binary fractions could leave a tail,
        // and the yesterday's 100 would show at once if it were counted.
        QCOMPARE(income.grid()->footerText(column(income, u"金额"_s)), u"-10"_s);
        // The date condition is off and its fields are disabled although they hold yesterday and
        // tomorrow, so the opening list does not come from that range.
        QVERIFY(!income.dateCheck(0)->isChecked());
        QVERIFY(!income.fromDate(0)->isEnabled());
        QCOMPARE(income.fromDate(0)->date(), Today.addDays(-1));
        QCOMPARE(income.toDate(0)->date(), Today.addDays(1));

        shop.exec(u"insert into 支出记录 (项目, 金额, 日期, 姓名, 管理员, 说明) values ('房租', ?, ?, '王五', '超级管理员', '')"_s,
                  {money(u"1500"_s), at(0, 9)});
        // Yesterday's spending must appear neither in the list nor in the sum, which stays at
        // 1500.
        shop.exec(u"insert into 支出记录 (项目, 金额, 日期, 姓名, 管理员, 说明) values ('电费', ?, ?, '王五', '超级管理员', '')"_s,
                  {money(u"80"_s), at(-1, 9)});
        TZhiChuStatFm spending;
        QVERIFY(ready(spending));
        QCOMPARE(listed(spending, u"项目"_s), QStringList{u"房租"_s});
        QCOMPARE(spending.grid()->footerText(column(spending, u"金额"_s)), u"1500"_s);
    }

    // Conditions are whole-text equalities on bound values without regard to ASCII letter case,
    // combined with "and"; the date range runs from midnight to midnight.
    void searchConditions_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fromDay");
        QTest::addColumn<int>("toDay");   // no date range when below fromDay - 10
        QTest::addColumn<QStringList>("found");
        const QStringList engines = {u"embedded"_s, u"postgres"_s};
        for (const QString &engine : engines) {
            // Starts a row with the engine already filled in. It returns a pointer because a plain
            // auto return would try to copy the row object; the callers dereference it and append
            // the remaining values.
            auto row = [&](const char *tag) {
                return &(QTest::newRow(qPrintable(engine + u" "_s + QString::fromUtf8(tag))) << engine);
            };
            // Far below fromDay - 10, which is -10 for the rows that use it, so the test leaves
            // the date condition off. For the dated rows below, the end midnight itself is
            // included: "same day" finds only b, booked at 00:00 exactly, and it takes toDay 1 to
            // reach c and d.
            const int none = -100;
            *row("card") << u"C1"_s << QString() << 0 << none << QStringList{u"a"_s, u"b"_s, u"c"_s};
            *row("card, letter case aside") << u"c1"_s << QString() << 0 << none << QStringList{u"a"_s, u"b"_s, u"c"_s};
            *row("card, whole text") << u"c"_s << QString() << 0 << none << QStringList{};
            *row("charges") << u"收费"_s << QString() << 0 << none << QStringList{u"d"_s};
            *row("name exact") << QString() << u"张三"_s << 0 << none << QStringList{u"a"_s, u"b"_s, u"c"_s};
            *row("trailing blank") << QString() << u"张三 "_s << 0 << none << QStringList{};
            *row("longer name") << QString() << u"张"_s << 0 << none << QStringList{};
            *row("quote is text") << QString() << u"' or '1'='1"_s << 0 << none << QStringList{};
            *row("same day") << QString() << QString() << 0 << 0 << QStringList{u"b"_s};
            *row("day to next") << QString() << QString() << 0 << 1 << QStringList{u"b"_s, u"c"_s, u"d"_s};
            *row("card and days") << u"C1"_s << QString() << -1 << 0 << QStringList{u"a"_s, u"b"_s};
        }
    }
    void searchConditions()
    {
        QFETCH(QString, engine);
        QFETCH(QString, card);
        QFETCH(QString, name);
        QFETCH(int, fromDay);
        QFETCH(int, toDay);
        QFETCH(QStringList, found);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        StoppedClock clock(Noon);
        // The remarks a to d name the records in the expected lists. Two of the times are edges: b
        // at the day's first instant and d in its last second.
        addIncome(shop, u"充值"_s, u"1"_s, at(-1, 10), u"C1"_s, u"张三"_s, u"a"_s);
        addIncome(shop, u"充值"_s, u"2"_s, at(0, 0), u"C1"_s, u"张三"_s, u"b"_s);
        addIncome(shop, u"租金"_s, u"3"_s, at(0, 10), u"C1"_s, u"张三"_s, u"c"_s);
        addIncome(shop, u"罚款"_s, u"4"_s, at(0, 23, 59, 59), u"收费"_s, u"李四"_s, u"d"_s);
        QVERIFY(shop.logIn());

        TInComeStatFm window;
        QVERIFY(ready(window));
        // Both boxes are set in every row; an empty one adds no condition.
        window.box(u"会员卡号"_s)->setText(card);
        window.box(u"会员姓名"_s)->setText(name);
        // Ticking the box switches the range on; without it the two dates would not count in the
        // search.
        if (toDay >= fromDay - 10) {
            window.dateCheck(0)->setChecked(true);
            window.fromDate(0)->setDate(Today.addDays(fromDay));
            window.toDate(0)->setDate(Today.addDays(toDay));
        }
        window.search();
        QVERIFY(ready(window));
        QCOMPARE(listed(window, u"说明"_s), found);
    }

    // A reversed range and a search without conditions leave the list as it was.
    void searchesThatChangeNothing_data() { TestShop::addEngineRows(); }
    void searchesThatChangeNothing()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        StoppedClock clock(Noon);
        addSale(shop, u"1"_s, u"111"_s, u"三国"_s, at(0, 9), u"散客"_s, 2, u"45"_s);
        QVERIFY(shop.logIn());
        MessageLog messages;

        TSaleDetailFm window;
        QVERIFY(ready(window));
        QCOMPARE(window.grid()->rowCount(), 1);
        // Added after the window has loaded. If a search that should change nothing did reload the
        // list, the count would go from 1 to 2.
        addSale(shop, u"2"_s, u"222"_s, u"水浒"_s, at(0, 10), u"张三"_s, 1, u"22.5"_s);

        // Nothing is filled in or ticked, so the search does nothing and shows no message either.
        window.search();
        QVERIFY(ready(window));
        QCOMPARE(window.grid()->rowCount(), 1);
        QVERIFY(messages.texts().isEmpty());

        // This condition alone would find the new sale, so only the reversed range can be what
        // holds the search back.
        window.box(u"条形码"_s)->setText(u"222"_s);
        window.dateCheck(0)->setChecked(true);
        window.fromDate(0)->setDate(Today);
        window.toDate(0)->setDate(Today.addDays(-1));
        window.search();
        QCOMPARE(messages.texts(), QStringList{u"日期条件不符合正常逻辑!"_s});
        QVERIFY(ready(window));
        QCOMPARE(window.grid()->rowCount(), 1);

        // Putting the end after the start is enough: the barcode is still in its box, and the same
        // search now finds the second sale.
        window.toDate(0)->setDate(Today.addDays(1));
        window.search();
        QVERIFY(ready(window));
        QCOMPARE(listed(window, u"条形码"_s), QStringList{u"222"_s});
    }

    // The sales records find a member's and the walk-in customer's sales by name; the footer counts
    // the lines and sums quantities and totals.
    void salesRecordsByName_data() { TestShop::addEngineRows(); }
    void salesRecordsByName()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        addSale(shop, u"1"_s, u"111"_s, u"三国"_s, at(0, 9), u"散客"_s, 2, u"45"_s);
        // Amounts with three decimals: 16.915 twice makes 33.83, while rounding each to 16.92
        // first would give 33.84.
        addSale(shop, u"2"_s, u"222"_s, u"水浒"_s, at(0, 10), u"张三"_s, 1, u"16.915"_s);
        addSale(shop, u"2"_s, u"333"_s, u"红楼"_s, at(0, 10), u"张三"_s, 3, u"16.915"_s);
        QVERIFY(shop.logIn());

        TSaleDetailFm window;
        QVERIFY(ready(window));
        QCOMPARE(window.grid()->rowCount(), 3);
        window.box(u"姓名"_s)->setText(u"张三"_s);
        window.search();
        QVERIFY(ready(window));
        QCOMPARE(listed(window, u"条形码"_s), (QStringList{u"222"_s, u"333"_s}));
        // The footer under id counts the rows and does not add up the ids; quantities are summed,
        // 1 + 3 = 4. All three footers cover just the rows found, not the sale to the walk-in
        // customer.
        QCOMPARE(window.grid()->footerText(column(window, u"id"_s)), u"2"_s);
        QCOMPARE(window.grid()->footerText(column(window, u"数量"_s)), u"4"_s);
        QCOMPARE(window.grid()->footerText(column(window, u"合计"_s)), u"33.83"_s);

        window.box(u"姓名"_s)->setText(u"散客"_s);
        window.search();
        QVERIFY(ready(window));
        QCOMPARE(listed(window, u"条形码"_s), QStringList{u"111"_s});
    }

    // The rental records list the rentals still out or the returned ones, never both.
    void rentalRecordsOutOrReturned_data() { TestShop::addEngineRows(); }
    void rentalRecordsOutOrReturned()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        StoppedClock clock(Noon);
        // Order 7 has two returned items and one still out, order 8 one still out, so order number
        // and return state can be told apart as conditions.
        addRental(shop, u"7"_s, u"A1"_s, at(-3, 9), true, u"1.5"_s);
        addRental(shop, u"7"_s, u"A2"_s, at(-3, 9), true, u"1"_s);
        addRental(shop, u"7"_s, u"A3"_s, at(-3, 9), false);
        addRental(shop, u"8"_s, u"B1"_s, at(0, 9), false);
        QVERIFY(shop.logIn());
        MessageLog messages;

        TRentDetailFm window;
        QVERIFY(ready(window));
        QCOMPARE(window.choiceBox()->currentText(), u"否"_s);
        QCOMPARE(window.focusWidget(), window.box(u"条形码"_s));
        // The second range is the return date; its start stays at this day until the end of the
        // test, which relies on it.
        QCOMPARE(window.fromDate(1)->date(), QDate(2000, 1, 1));
        // A3 went out three days ago and is listed all the same: unlike the statistics, this
        // window does not open on the day's records only.
        QCOMPARE(listed(window, u"条形码"_s), (QStringList{u"A3"_s, u"B1"_s}));
        QCOMPARE(window.grid()->footerText(column(window, u"出租单号"_s)), u"2"_s);

        // Both conditions apply together: order 7 also has A3, but that one is still out. The
        // rents of the other two sum to 1.5 + 1 = 2.5.
        window.box(u"出租单号"_s)->setText(u"7"_s);
        window.choiceBox()->setCurrentText(u"是"_s);
        window.search();
        QVERIFY(ready(window));
        QCOMPARE(listed(window, u"条形码"_s), (QStringList{u"A1"_s, u"A2"_s}));
        QCOMPARE(window.grid()->footerText(column(window, u"实收租金"_s)), u"2.5"_s);

        window.box(u"出租单号"_s)->clear();
        window.choiceBox()->setCurrentText(u"否"_s);
        window.dateCheck(0)->setChecked(true);
        // From midnight to the same midnight covers a single instant, so B1, out at 09:00, is not
        // found. With the end a day later it is, while A3 stays outside the range.
        window.fromDate(0)->setDate(Today);
        window.toDate(0)->setDate(Today);
        window.search();
        QVERIFY(ready(window));
        QCOMPARE(window.grid()->rowCount(), 0);
        window.toDate(0)->setDate(Today.addDays(1));
        window.search();
        QVERIFY(ready(window));
        QCOMPARE(listed(window, u"条形码"_s), QStringList{u"B1"_s});

        // The first range is still valid, so the message can only come from this one: its end in
        // 1999 lies before its start in 2000. The message names the return date, unlike the
        // general one for sales.
        window.dateCheck(1)->setChecked(true);
        window.toDate(1)->setDate(QDate(1999, 1, 1));
        window.search();
        QCOMPARE(messages.texts(), QStringList{u"归还日期条件不符合正常逻辑!"_s});
    }

    // Every window prints columns its rows have, under the captions of its report.
    void printLayoutsNameRealFields()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // Each entry pairs the expected captions, in print order, with a function that makes the
        // window. Functions are stored, not windows, so that each window is built only when its
        // turn comes in the loop.
        const QList<std::pair<QString, std::function<RecordWindow *()>>> windows = {
            {u"条形码,商品名称,会员卡号,会员姓名,出租日期,天数,收租金,押金,出租单号"_s, [] { return new TRentDetailFm; }},
            {u"条形码,商品名称,定价,销售单价,折扣,数量,合计,日期,管理员"_s, [] { return new TSaleDetailFm; }},
            {u"条形码,商品名称,定价,数量,进货单价,折扣,总金额,进货日期,供应商"_s, [] { return new TPurchaseRecordFm; }},
            {u"条形码,商品名称,姓名,退还金额,数量,退还方式,日期,管理员"_s, [] { return new TRefundStatFm; }},
            {u"id,项目,金额,日期,会员卡号,会员姓名,管理员"_s, [] { return new TInComeStatFm; }},
            {u"id,项目,金额,日期,说明,姓名,管理员"_s, [] { return new TZhiChuStatFm; }},
        };
        for (const auto &[captions, make] : windows) {
            // Takes over the new window and deletes it at the end of the round, so only one is
            // open at a time.
            std::unique_ptr<RecordWindow> window(make());
            QVERIFY(ready(*window));
            QStringList shown;
            for (const ReportColumn &c : window->printLayout()) {
                // A negative index would mean that the column's field is not among the window's
                // rows; the failure text gives the window and the caption.
                QVERIFY2(c.field >= 0, qPrintable(window->windowTitle() + u" "_s + c.caption));
                shown.append(c.caption);
            }
            // Joining the captions checks their order and number as well as their wording.
            QCOMPARE(shown.join(u','), captions);
        }
    }
};

// Supplies main() with an application object for the windows; the moc output follows because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestRecords)
#include "tst_records.moc"
