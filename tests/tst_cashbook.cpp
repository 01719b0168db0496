// Charges, expenditures, the stock-taking summary and the data initialisation.
#include "bookings/CleanUpBooking.h"
#include "cashbook/PayUt.h"
#include "cashbook/ZhiChuUt.h"
#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/Money.h"
#include "platform/PasswordHash.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"
#include "system/CleandataUt.h"
#include "system/DataCheckUt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString DataInitPassword = u"rtv864209753"_s;
// The one fixed moment of these tests: the clock is stopped on it and rows are stamped with it.
// Noon lies strictly between two midnights, so such a row falls inside a period from today to
// tomorrow and outside one from today to today.
const QDateTime Noon(QDate(2026, 12, 15), QTime(12, 0));

QComboBox *itemBox(QWidget *w) { return w->findChild<QComboBox *>(u"项目"_s); }
// Finds a child by its object name and gives null when none has it. The callers use the result
// unchecked, so renaming a field in a window breaks these tests at run time, not at compile time.
QLineEdit *line(QWidget *w, const QString &name) { return w->findChild<QLineEdit *>(name); }

// Reads only the entries of the drop-down list. The text in the edit field is separate and may be
// missing from the list, which the charge test relies on.
QStringList itemsOf(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// The table name is joined into the SQL because an identifier cannot be bound as a value, so pass
// only fixed names.
qlonglong count(TestShop &shop, const QString &table)
{
    return shop.scalar(u"select count(*) from "_s + table).toLongLong();
}

// Turns a written amount into the value to bind for a money column. The parse result is
// dereferenced unchecked, so the text must be a valid amount.
QVariant units(const QString &amount) { return Money::parse(amount)->toVariant(); }

// Answers the password dialog of the data initialisation with the text, or cancels it.
std::function<int(QDialog *)> passwordAnswer(std::optional<QString> text)
{
    // The text is captured by value because the function runs later, when the dialog opens and
    // passwordAnswer() has long returned. No text means cancel, while an empty text is still typed
    // in and accepted.
    return [text](QDialog *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        if (!input || !text)
            return int(QDialog::Rejected);
        // The text has to be in place before done() ends the dialog, since the caller reads it
        // once the dialog has closed.
        input->setTextValue(*text);
        input->done(QDialog::Accepted);
        return int(QDialog::Accepted);
    };
}

} // namespace

// Qt Test pairs each test slot with the slot of the same name ending in _data and runs it once per
// row, here once or more per database engine. Each run builds its own TestShop and logs in before
// it opens a window or calls a booking, so a test inserts all the rows it counts and depends on no
// other test.
class TestCashbook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the user configuration is already isolated
    // when the first shop is built.
    void initTestCase() { isolateUserConfig(); }

    void chargeBooksIncomeUnderTheChargeCard_data() { TestShop::addEngineRows(); }
    void chargeBooksIncomeUnderTheChargeCard()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // One kind of income and one of expenditure, so that the list check below shows the window
        // offering income kinds only.
        QVERIFY(shop.exec(u"insert into 收支类型 (名称, 类型) values ('损坏赔偿', '收入'), ('房租', '支出')"_s));
        // Stopped before the booking, because the stored date is later compared with Noon exactly.
        StoppedClock clock(Noon);
        MessageLog messages;
        TPayFm pay;
        pay.IniData();
        QCOMPARE(pay.windowTitle(), u"收费"_s);
        // The preset item is not among the list entries: it stands in the edit field although the
        // table holds no such kind.
        QCOMPARE(itemBox(&pay)->currentText(), u"罚款"_s);
        QCOMPARE(itemsOf(itemBox(&pay)), QStringList{u"损坏赔偿"_s});

        // 0 and an empty box are refused; letters and the point cannot be typed at all.
        QVERIFY(!pay.QueDing());
        keys(line(&pay, u"金额"_s), u"0"_s);
        QVERIFY(!pay.QueDing());
        QCOMPARE(messages.texts(), (QStringList{u"请输入正确的金额!"_s, u"请输入正确的金额!"_s}));
        line(&pay, u"金额"_s)->clear();
        // Typed key by key, because setText() would bypass the input check. Of "1.5a" the point
        // and the letter are dropped, which leaves 15.
        keys(line(&pay, u"金额"_s), u"1.5a"_s);
        QCOMPARE(line(&pay, u"金额"_s)->text(), u"15"_s);
        // The refused attempts must have written nothing; the query further down also reads just
        // the first row it gets.
        QCOMPARE(count(shop, u"收入记录"_s), 0);

        // The blanks around the item and the name are there to be trimmed: the stored values are
        // compared without them.
        itemBox(&pay)->setEditText(u" 罚款 "_s);
        line(&pay, u"姓名"_s)->setText(u" 张三 "_s);
        pay.findChild<QPlainTextEdit *>(u"说明"_s)->setPlainText(u"逾期"_s);
        QVERIFY(pay.QueDing());
        QCOMPARE(messages.last(), u"完成!"_s);
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 项目, 金额, 日期, 会员卡号, 会员姓名, 管理员, 说明 from 收入记录"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"罚款"_s);
        QCOMPARE(Money::fromStored(q.value(1)).toString(), u"15"_s);
        QCOMPARE(q.value(2).toDateTime(), Noon);
        // A charge belongs to no member card, so the card column holds the fixed word and the name
        // typed in goes to the member name column.
        QCOMPARE(q.value(3).toString(), u"收费"_s);
        QCOMPARE(q.value(4).toString(), u"张三"_s);
        QCOMPARE(q.value(5).toString(), u"超级管理员"_s);
        QCOMPARE(q.value(6).toString(), u"逾期"_s);

        // A row the database refuses: told in Chinese, and nothing said done.
        q.finish();
        // With the table renamed away the next insert must fail, which brings out the database
        // error path without touching the window.
        QVERIFY(q.exec(u"alter table 收入记录 rename to 旧收入记录"_s));
        // Emptied so that the count below covers the failing attempt alone: exactly one message,
        // of the error kind.
        messages.clear();
        QVERIFY(!pay.QueDing());
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().kind, Messages::Kind::Error);
        QVERIFY2(messages.last().startsWith(u"数据库操作失败: "_s), qPrintable(messages.last()));
    }

    void chargeWithoutItemIsBooked_expenditureIsNot_data() { TestShop::addEngineRows(); }
    void chargeWithoutItemIsBooked_expenditureIsNot()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 收支类型 (名称, 类型) values ('罚没', '收入'), ('房租', '支出')"_s));
        MessageLog messages;

        TPayFm pay;
        pay.IniData();
        itemBox(&pay)->setEditText(QString());
        line(&pay, u"金额"_s)->setText(u"1"_s);
        QVERIFY(pay.QueDing());
        // QString() compares equal to any empty string, so this holds whether the column contains
        // NULL or an empty text.
        QCOMPARE(shop.scalar(u"select 项目 from 收入记录"_s).toString(), QString());

        TZhiChuFm spend;
        spend.IniData();
        QCOMPARE(spend.windowTitle(), u"支出"_s);
        // Unlike the charge window, this one starts without a preset item, so the user has to
        // choose one.
        QCOMPARE(itemBox(&spend)->currentText(), QString());
        QCOMPARE(itemsOf(itemBox(&spend)), QStringList{u"房租"_s});
        // The two checks are tried one at a time: first a good amount without an item, then a good
        // item with the amount 0. Each message can thus come from one cause only.
        line(&spend, u"金额"_s)->setText(u"30"_s);
        QVERIFY(!spend.QueDing());
        QCOMPARE(messages.last(), u"选择项目!"_s);
        itemBox(&spend)->setEditText(u"房租"_s);
        line(&spend, u"金额"_s)->setText(u"0"_s);
        QVERIFY(!spend.QueDing());
        QCOMPARE(messages.last(), u"请输入正确的金额!"_s);
        // Both refusals left the table empty, so the row read below is the one booked last.
        QCOMPARE(count(shop, u"支出记录"_s), 0);

        line(&spend, u"姓名"_s)->setText(u" 房东 "_s);
        line(&spend, u"金额"_s)->setText(u"30"_s);
        QVERIFY(spend.QueDing());
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 项目, 金额, 姓名, 管理员 from 支出记录"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"房租"_s);
        QCOMPARE(Money::fromStored(q.value(1)).toString(), u"30"_s);
        QCOMPARE(q.value(2).toString(), u"房东"_s);
        QCOMPARE(q.value(3).toString(), u"超级管理员"_s);
    }

    // The period runs from the first day's midnight up to the last day's midnight, both included.
    void summaryCountsThePeriodBetweenMidnights_data() { TestShop::addEngineRows(); }
    void summaryCountsThePeriodBetweenMidnights()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const QDate today = Noon.date();
        const QDate tomorrow = today.addDays(1);
        // Stamps on and just beside both limits. For 15 to 16 December the first three count: 15th
        // 00:00:00, 15th 23:59:59 and 16th 00:00:00. One second past the end and one second before
        // the start do not.
        const QList<QDateTime> sold = {QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59)),
                                       QDateTime(tomorrow, QTime(0, 0)), QDateTime(tomorrow, QTime(0, 0, 1)),
                                       QDateTime(today.addDays(-1), QTime(23, 59, 59))};
        for (const QDateTime &at : sold)
            QVERIFY(shop.exec(u"insert into 销售记录 (数量, 合计, 日期) values (2, ?, ?)"_s, {units(u"10.25"_s), at}));
        // The sum is below zero and awkward for binary fractions: 0.1 - 0.3 in doubles gives
        // -0.19999999999999998, whereas the window has to show -0.2.
        QVERIFY(shop.exec(u"insert into 收入记录 (金额, 日期) values (?, ?), (?, ?)"_s,
                          {units(u"0.1"_s), Noon, units(u"-0.3"_s), Noon}));
        QVERIFY(shop.exec(u"insert into 支出记录 (金额, 日期) values (?, ?)"_s, {units(u"5.05"_s), Noon}));
        // Stock is 3 + 2 = 5 pieces, worth 3 x 1.5 + 2 x 0.25 = 5.
        QVERIFY(shop.exec(u"insert into 销售库 (条形码, 商品名称, 定价, 库存) values ('A', 'a', ?, 3), ('B', 'b', ?, 2)"_s,
                          {units(u"1.5"_s), units(u"0.25"_s)}));
        // Both rentals count as rentals, but only the one not yet returned still holds a deposit,
        // so 20 is expected and not 50.
        QVERIFY(shop.exec(u"insert into 出租记录 (押金, 已还, 出租日期) values (?, '否', ?), (?, '是', ?)"_s,
                          {units(u"20"_s), Noon, units(u"30"_s), Noon}));

        // Must precede the window, whose constructor takes its default period, today to tomorrow,
        // from the clock.
        StoppedClock clock(Noon);
        TDataCheckFm summary;
        QCOMPARE(summary.fromDate()->date(), today);
        QCOMPARE(summary.toDate()->date(), tomorrow);
        // No query has been asked for yet, so the constructor itself fills in the figures. Three
        // sales count, with 3 x 2 = 6 pieces and 3 x 10.25 = 30.75.
        QCOMPARE(summary.valueOf(u"销售次数:"_s), u"3"_s);
        QCOMPARE(summary.valueOf(u"销售数量:"_s), u"6"_s);
        QCOMPARE(summary.valueOf(u"销售金额:"_s), u"30.75"_s);
        QCOMPARE(summary.valueOf(u"收入金额:"_s), u"-0.2"_s);
        QCOMPARE(summary.valueOf(u"支出金额:"_s), u"5.05"_s);
        // Income less expenditure: -0.2 - 5.05 = -5.25. The sales of 30.75 are not part of this
        // total.
        QCOMPARE(summary.valueOf(u"合计:"_s), u"-5.25"_s);
        // A sum over no rows is NULL in SQL; the window has to show it as 0, not as an empty
        // field.
        QCOMPARE(summary.valueOf(u"进货金额:"_s), u"0"_s);
        QCOMPARE(summary.valueOf(u"退货数量:"_s), u"0"_s);
        QCOMPARE(summary.valueOf(u"出租次数:"_s), u"2"_s);
        QCOMPARE(summary.valueOf(u"销售库记录数:"_s), u"2"_s);
        QCOMPARE(summary.valueOf(u"销售库存总数:"_s), u"5"_s);
        QCOMPARE(summary.valueOf(u"销售库存总金额:"_s), u"5"_s);
        QCOMPARE(summary.valueOf(u"出租库存总金额:"_s), u"0"_s);
        QCOMPARE(summary.valueOf(u"在押押金:"_s), u"20"_s);

        // From = to = today: only what was stamped exactly at today's midnight. Group A stays.
        summary.toDate()->setDate(today);
        // Emptying the table shows which figures a new query leaves alone: the record count below
        // must still read 2, although no row is left.
        QVERIFY(shop.exec(u"delete from 销售库"_s));
        summary.ChaXun();
        QCOMPARE(summary.valueOf(u"销售次数:"_s), u"1"_s);
        // The income rows are stamped at noon, after the period's end at midnight, so both the
        // count and the sum drop to 0.
        QCOMPARE(summary.valueOf(u"收入笔数:"_s), u"0"_s);
        QCOMPARE(summary.valueOf(u"收入金额:"_s), u"0"_s);
        QCOMPARE(summary.valueOf(u"合计:"_s), u"0"_s);
        QCOMPARE(summary.valueOf(u"销售库记录数:"_s), u"2"_s);
    }

    // Sums of whole numbers show whole on both engines (the server gives them back as floating-point
    // numbers); the window has no maximise button and keeps the size of its contents.
    void summaryShowsWholeSumsWhole_data() { TestShop::addEngineRows(); }
    void summaryShowsWholeSumsWhole()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The sums are 60000 + 40000 = 100000 pieces and 60000 x 1 + 40000 x 2 = 140000. Round,
        // large numbers are chosen because a floating-point value in its shortest form can come
        // out as 1e+05.
        QVERIFY(shop.exec(u"insert into 销售库 (条形码, 定价, 库存) values ('A', ?, 60000), ('B', ?, 40000)"_s,
                          {units(u"1"_s), units(u"2"_s)}));
        QVERIFY(shop.exec(u"insert into 销售记录 (数量, 合计, 日期) values (50000, ?, ?), (50000, ?, ?)"_s,
                          {units(u"1"_s), Noon, units(u"1"_s), Noon}));
        QVERIFY(shop.exec(u"insert into 退货记录 (数量, 退还金额, 日期) values (1234567, ?, ?)"_s, {units(u"3"_s), Noon}));
        StoppedClock clock(Noon);
        TDataCheckFm summary;
        QCOMPARE(summary.valueOf(u"销售库存总数:"_s), u"100000"_s);
        QCOMPARE(summary.valueOf(u"销售库存总金额:"_s), u"140000"_s);
        QCOMPARE(summary.valueOf(u"销售数量:"_s), u"100000"_s);
        // Seven digits, more than the six that the usual short number format keeps, so rounding or
        // an exponent would show here.
        QCOMPARE(summary.valueOf(u"退货数量:"_s), u"1234567"_s);
        QCOMPARE(summary.valueOf(u"进货数量:"_s), u"0"_s);

        QVERIFY(!(summary.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(summary.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(summary.windowFlags() & Qt::WindowSystemMenuHint);
        summary.show();
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(summary.minimumSize(), summary.maximumSize());
    }

    // Builds its own rows, since every engine is combined with three answers, six rows in all. An
    // empty text and no text at all are different cases: the first is accepted in the dialog, the
    // second cancels it.
    void initialisationNeedsThePassword_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<std::optional<QString>>("typed");
        for (const char *engine : {"embedded", "postgres"}) {
            QTest::addRow("%s wrong", engine) << QString::fromLatin1(engine) << std::optional<QString>(u"rtv"_s);
            QTest::addRow("%s empty", engine) << QString::fromLatin1(engine) << std::optional<QString>(QString());
            QTest::addRow("%s cancelled", engine) << QString::fromLatin1(engine) << std::optional<QString>();
        }
    }
    void initialisationNeedsThePassword()
    {
        QFETCH(QString, engine);
        QFETCH(std::optional<QString>, typed);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // What is stored is a hash of the password. It must be in the settings before QueDing()
        // runs, or there is nothing to match the answer against.
        QVERIFY(Session::settings().setValue(u"install"_s, u"DataInitPasswordHash"_s,
                                                        PasswordHash::hash(DataInitPassword)));
        QVERIFY(shop.exec(u"insert into 支出记录 (金额) values (1)"_s));
        MessageLog messages;
        ModalLog modals;
        // Registered before QueDing(), because the dialog is modal and opens inside that call.
        modals.onNext(passwordAnswer(typed));
        auto *window = new TCleanDataFm;
        // A QPointer turns null when its object is destroyed, so the test can see whether the
        // window outlived the refusal. The window is on the heap because one that deleted itself
        // could not be a local variable.
        QPointer<TCleanDataFm> alive(window);
        window->box(u"支出记录"_s)->setChecked(true);
        window->QueDing();
        // The same single message is expected for all three rows, so cancelling is reported just
        // like a wrong password.
        QCOMPARE(messages.texts(), QStringList{u"密码错误!"_s});
        QCOMPARE(count(shop, u"支出记录"_s), 1);
        QVERIFY(alive);
        delete window;
    }

    void initialisationDeletesTheTickedTablesInOrder_data() { TestShop::addEngineRows(); }
    void initialisationDeletesTheTickedTablesInOrder()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(Session::settings().setValue(u"install"_s, u"DataInitPasswordHash"_s,
                                                        PasswordHash::hash(DataInitPassword)));
        QVERIFY(shop.exec(u"insert into 出租记录 (已还) values ('是'), ('否')"_s));
        QVERIFY(shop.exec(u"insert into 收入记录 (金额) values (1)"_s));
        QVERIFY(shop.exec(u"insert into 支出记录 (金额) values (1)"_s));
        QVERIFY(shop.exec(u"insert into 会员类型 (名称) values ('银卡')"_s));
        MessageLog messages;
        ModalLog modals;
        modals.onNext(passwordAnswer(DataInitPassword));
        auto *window = new TCleanDataFm;
        // Two pairs that overlap: all rentals with returned rentals, and two boxes that both clear
        // the income table.
        for (const QString &caption : {u"删除全部出租记录"_s, u"删除已还出租记录"_s, u"清空收入记录"_s, u"收入记录"_s})
            window->box(caption)->setChecked(true);
        window->QueDing();
        // The messages follow the fixed order of the deletions, not the order of ticking. The last
        // two find their rows already gone and still report completion, so a message does not
        // prove that rows were deleted.
        QCOMPARE(messages.texts(), (QStringList{u"删除出租记录数据完毕!"_s, u"删除收入记录数据完毕!"_s,
                                                u"删除已还出租记录数据完毕!"_s, u"删除收入记录数据完毕!"_s}));
        QCOMPARE(count(shop, u"出租记录"_s), 0);
        QCOMPARE(count(shop, u"收入记录"_s), 0);
        // Tables without a ticked box keep their rows, here the expenditures and the added member
        // type.
        QCOMPARE(count(shop, u"支出记录"_s), 1);
        QCOMPARE(shop.scalar(u"select count(*) from 会员类型 where 名称 = '银卡'"_s).toInt(), 1);
    }

    // A deletion the database refuses leaves every table as it was, those ticked before it too.
    void failingDeletionLeavesEveryTable_data() { TestShop::addEngineRows(); }
    void failingDeletionLeavesEveryTable()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(Session::settings().setValue(u"install"_s, u"DataInitPasswordHash"_s,
                                                        PasswordHash::hash(DataInitPassword)));
        QVERIFY(shop.exec(u"insert into 出租库 (条形码) values ('B1')"_s));
        // This row is needed for the failure: the trigger below fires per deleted row, so deleting
        // from an empty table would succeed.
        QVERIFY(shop.exec(u"insert into 退货记录 (数量) values (1)"_s));
        // Each engine needs its own way to refuse: PostgreSQL a trigger function that raises an
        // exception, the embedded one raise(abort) in the trigger body.
        if (shop.isPostgres()) {
            QSqlQuery direct(shop.db());   // the server prepares no DDL
            QVERIFY(direct.exec(u"create function keep_rows() returns trigger language plpgsql as "
                                "$$ begin raise exception 'kept'; end $$"_s));
            QVERIFY(direct.exec(u"create trigger keep before delete on 退货记录 for each row execute function keep_rows()"_s));
        } else {
            QVERIFY(shop.exec(u"create trigger keep before delete on 退货记录 begin select raise(abort, 'kept'); end"_s));
        }
        MessageLog messages;
        // Has to watch before QueDing() starts, so that a message shown while a transaction is
        // open gets noticed. A message box waits for the user, and the transaction would stay open
        // all that time.
        messages.watchTransactions(shop.db());
        ModalLog modals;
        modals.onNext(passwordAnswer(DataInitPassword));
        auto *window = new TCleanDataFm;
        QPointer<TCleanDataFm> alive(window);
        window->box(u"清空出租库"_s)->setChecked(true);
        window->box(u"退货记录"_s)->setChecked(true);
        window->QueDing();
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().kind, Messages::Kind::Error);
        // The engine's own wording has to survive behind the Chinese opening, so that the cause
        // can be read.
        QVERIFY(messages.last().contains(u"kept"_s));
        QVERIFY2(messages.last().startsWith(u"数据库操作失败: "_s), qPrintable(messages.last()));
        QCOMPARE(messages.shownInTransaction(), QStringList());
        // This table is cleared before the refused one, so its row is still here only because the
        // whole transaction was rolled back.
        QCOMPARE(count(shop, u"出租库"_s), 1);
        QCOMPARE(count(shop, u"退货记录"_s), 1);
        QVERIFY(alive);
        delete window;
    }

    // The clean-up booking on its own: the chosen deletions run in their fixed order whatever the
    // order they are named in, and one the database refuses part-way leaves the tables before it full.
    void cleanUpBooking_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("refuseReturns");
        for (const char *engine : {"embedded", "postgres"}) {
            QTest::addRow("%s deleted", engine) << QString::fromLatin1(engine) << false;
            QTest::addRow("%s refused part-way", engine) << QString::fromLatin1(engine) << true;
        }
    }
    void cleanUpBooking()
    {
        QFETCH(QString, engine);
        QFETCH(bool, refuseReturns);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 出租库 (条形码) values ('B1')"_s));
        // One returned and one open rental, to tell the deletion of returned rentals from one of
        // all rentals.
        QVERIFY(shop.exec(u"insert into 出租记录 (已还) values ('是'), ('否')"_s));
        QVERIFY(shop.exec(u"insert into 退货记录 (数量) values (1)"_s));
        QVERIFY(shop.exec(u"insert into 支出记录 (金额) values (1)"_s));
        if (refuseReturns) {
            QSqlQuery direct(shop.db());   // the server prepares no DDL
            if (shop.isPostgres()) {
                QVERIFY(direct.exec(u"create function keep_rows() returns trigger language plpgsql as "
                                    "$$ begin raise exception 'kept'; end $$"_s));
                QVERIFY(direct.exec(u"create trigger keep before delete on 退货记录 for each row execute function keep_rows()"_s));
            } else {
                QVERIFY(direct.exec(u"create trigger keep before delete on 退货记录 begin select raise(abort, 'kept'); end"_s));
            }
        }
        // Called without window or password. The captions are given in the reverse of the order in
        // which the deletions run, so the result list below shows that the order of naming does
        // not matter.
        const auto deleted = CleanUpBooking::deleteChosen(
            shop.db(), {u"退货记录"_s, u"删除已还出租记录"_s, u"清空出租库"_s});
        if (refuseReturns) {
            QVERIFY(!deleted.ok());
            QCOMPARE(deleted.failure().kind, Booking::FailureKind::Failed);
            QVERIFY2(deleted.failure().text.startsWith(u"数据库操作失败: "_s), qPrintable(deleted.failure().text));
            // The first two deletions had already run when the third was refused; the counts 1 and
            // 2 show that both were undone.
            QCOMPARE(count(shop, u"出租库"_s), 1);
            QCOMPARE(count(shop, u"出租记录"_s), 2);
            QCOMPARE(count(shop, u"退货记录"_s), 1);
        } else {
            QVERIFY(deleted.ok());
            QCOMPARE(deleted.value(), (QStringList{u"删除出租库数据完毕!"_s, u"删除已还出租记录数据完毕!"_s,
                                                   u"删除退货记录数据完毕!"_s}));
            QCOMPARE(count(shop, u"出租库"_s), 0);
            // Only the rental still open is left, so the deletion went by the returned mark and
            // did not clear the table.
            QCOMPARE(shop.scalar(u"select 已还 from 出租记录"_s).toString(), u"否"_s);
            QCOMPARE(count(shop, u"退货记录"_s), 0);
        }
        // Checked on both paths: a table that was not chosen stays untouched whether the booking
        // succeeds or fails.
        QCOMPARE(count(shop, u"支出记录"_s), 1);
    }
};

// Supplies main() with the application object that the windows need. The moc file is included
// after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestCashbook)
#include "tst_cashbook.moc"
