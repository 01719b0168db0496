// The member cards: the member list with its search, deletion, export, report and labels;
// registration, editing and the card correction; the top-up; the main window's commands.
#include "app/MUt.h"
#include "bookings/MemberBooking.h"
#include "bookings/TopUpBooking.h"
#include "core/MemberCard.h"
#include "core/Schema.h"
#include "core/Session.h"
#include "members/HyAddUt.h"
#include "members/HyChongZhiUt.h"
#include "members/HyEditUt.h"
#include "members/HyKuUt.h"
#include "members/HyMoneyModifyUt.h"
#include "platform/CheckedSave.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DmUt.h"
#include "platform/Money.h"
#include "platform/PasswordHash.h"
#include "platform/Spreadsheet.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"
#include "support/Workbook.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A moment with a clock time that is not midnight, so a check can tell a column that keeps only
// the date (登记日期 comes back as 2026-12-15 00:00) from one that keeps the whole moment (日期 of 收入记录
// comes back as 12:00).
const QDateTime Noon(QDate(2026, 12, 15), QTime(12, 0));

// The three finders look through all descendants by object name and give null when none has it.
// The tests use the result without a check, so the names here must match the object names the
// windows set.
QLineEdit *line(QWidget *w, const QString &name) { return w->findChild<QLineEdit *>(name); }
// A null name matches any combo box, which is how searchAndFooter reaches its column chooser.
// Tests that call their window "list" hide this function and have to write ::list.
QComboBox *list(QWidget *w, const QString &name) { return w->findChild<QComboBox *>(name); }
QPlainTextEdit *memo(QWidget *w, const QString &name) { return w->findChild<QPlainTextEdit *>(name); }

// Keeps the order of the box, so a comparison with this list checks the order of the entries as
// well as their presence.
QStringList itemsOf(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// Chooses a member type as an operator would. QComboBox sends textActivated only for a choice made
// by the user, not for setCurrentText, so the signal is sent by hand; otherwise a window that
// listens for it, to show the fee for instance, would not hear of the choice.
void chooseType(THyAddFm &add, const QString &type)
{
    QComboBox *box = list(&add, u"会员类型"_s);
    box->setCurrentText(type);
    Q_EMIT box->textActivated(type);
}

// The table name is joined into the statement because SQL cannot bind an identifier. Pass only
// fixed names, and do not call it for a table the test has dropped.
qlonglong count(TestShop &shop, const QString &table)
{
    return shop.scalar(u"select count(*) from "_s + table).toLongLong();
}

// Turns the stored number into Money and then text, so that tests compare amounts as an operator
// reads them, such as "12.5" or "-3.25", and not in the stored unit.
QString balanceOf(TestShop &shop, const QString &card)
{
    return Money::fromStored(shop.scalar(u"select 卡内金额 from 会员库 where 会员卡号 = ?"_s, {card})).toString();
}

// An amount as the database stores it, in ten-thousandths: "5" is stored as 50000. The result of
// parse is used unchecked, so the text has to be a well-formed amount.
QVariant units(const QString &amount) { return Money::parse(amount)->toVariant(); }

// The type allows 5 items and has a 折扣 of 1; only the name and the fee vary. The fee is given as
// text, such as "12.5", and stored through units.
bool addType(TestShop &shop, const QString &name, const QString &fee)
{
    return shop.exec(u"insert into 会员类型 (名称, 可借数量, 折扣, 开户费) values (?, 5, 1, ?)"_s, {name, units(fee)});
}

// Writes the row straight into the table, past the registration window, so no income row comes
// with it. Tests rely on the fixed values: 3 points, registered on 2026-01-02, state 正常, address
// 北京. A null contact gives a NULL column, an empty one an empty text. The values follow the order
// of the question marks.
bool addMember(TestShop &shop, const QString &card, const QString &name, const QString &balance,
               const QVariant &contact = u"13800000000"_s)
{
    return shop.exec(u"insert into 会员库 (会员卡号, 会员姓名, 会员类型, 会员性别, 卡内金额, 会员积分, 登记日期, "
                     "有效期, 状态, 联系方式, 住址) values (?, ?, '普通卡', '男', ?, 3, ?, ?, '正常', ?, '北京')"_s,
                     {card, name, units(balance), QDateTime(QDate(2026, 1, 2), QTime(0, 0)),
                      QDateTime(QDate(2500, 1, 1), QTime(0, 0)), contact});
}

// Runs the event loop until the grid reports its rows loaded, for 20 seconds at most, and gives
// false when time runs out. Call it after whatever makes the grid load again (opening, sorting,
// searching, deleting) before reading rows or footers.
bool waitReady(THyKuFm &window)
{
    return QTest::qWaitFor([&] { return window.grid()->isReady(); }, 20000);
}

// Reads the grid's selected row, so the answer depends on the selection; a test that wants a
// certain row calls setCurrentRow first.
QString currentCard(THyKuFm &window)
{
    return window.grid()->currentRecord().value(u"会员卡号"_s).toString();
}

// The texts zbarimg reads from the pages of a PDF, one per barcode, sorted.
QStringList decodePdf(const QString &pdf)
{
    // Holds the page images and is removed with them when the function returns; only the texts
    // read from them leave it.
    QTemporaryDir dir;
    // pdftoppm and zbarimg are separate programs that must be installed where the tests run. The
    // exit code is not looked at: without page images the loop below has nothing to read and the
    // result is an empty list, which the caller's comparison then reports.
    QProcess::execute(u"pdftoppm"_s, {u"-r"_s, u"300"_s, u"-png"_s, pdf, dir.filePath(u"page"_s)});
    QStringList found;
    for (const QString &page : QDir(dir.path()).entryList({u"*.png"_s})) {
        QProcess zbar;
        // With --raw the program prints just the content of each barcode, one to a line, without
        // the name of the code type in front; that is why splitting at line ends gives the bare
        // card numbers.
        zbar.start(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, dir.filePath(page)});
        zbar.waitForFinished(60000);
        found += QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Sorted because the order of labels on a page and of page files is no concern of the test.
    // Callers must give their expected texts sorted too, "A1" before "HY-0007".
    found.sort();
    return found;
}

// What a preview window shows, printed into a PDF file.
std::function<int(QDialog *)> printPreviewTo(const QString &pdf)
{
    // The file name is captured by value, since the handler runs only when the next dialog opens,
    // long after this function has returned.
    return [pdf](QDialog *dialog) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(dialog);
        // Another kind of dialog is turned down and no PDF is written, so the test fails later,
        // when it looks for the text or the barcodes.
        if (!preview)
            return int(QDialog::Rejected);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // A preview window paints its content whenever this signal is sent. Sending it with a PDF
        // printer makes the program's own painting code write the file, without the preview being
        // shown.
        Q_EMIT preview->paintRequested(&printer);
        // From here on neither dialog nor preview may be used.
        delete dialog;
        return int(QDialog::Accepted);
    };
}

} // namespace

// Each test slot sets up a TestShop of its own, so no rows pass from one test to the next and
// their order does not matter. The shop is declared before the logs and windows, and is therefore
// destroyed after them. Slots ending in _data feed the slot of the same name, mostly once for each
// database engine.
class TestMembers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot once, ahead of all the tests, so the isolation is in place before
    // the first shop is set up or the first window opens.
    void initTestCase() { isolateUserConfig(); }

    // The form of the registration window, the rows a registration writes, the hash of the initial
    // password as the settings hold it at that moment, and "保存后清空" for a second card.
    void registrationWritesMemberAndFee_data() { TestShop::addEngineRows(); }
    // Goes through the window twice with one THyAddFm: the first card checks the form and every
    // column written, the second is saved with only number and name typed, which shows what the
    // clearing kept.
    void registrationWritesMemberAndFee()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addType(shop, u"学生卡"_s, u"10"_s));
        QVERIFY(addType(shop, u"普通卡"_s, u"12.5"_s));
        QVERIFY(shop.exec(u"insert into 单位部门 (名称) values ('财务部'), ('销售部')"_s));
        // Set to something other than 8888, so the checks on the stored hash below show that the
        // password comes from the settings: 4321 must verify and 8888 must not.
        QVERIFY(Session::settings().setValue(u"install"_s, u"InitialMemberPassword"_s, u"4321"_s));
        // Must be in place before saving, because the expected dates in both tables are worked out
        // from Noon.
        StoppedClock clock(Noon);
        MessageLog messages;
        THyAddFm add;
        add.IniData();
        QCOMPARE(add.windowTitle(), u"会员添加"_s);
        QCOMPARE(itemsOf(list(&add, u"会员类型"_s)), (QStringList{u"学生卡"_s, u"普通卡"_s}));
        QCOMPARE(itemsOf(list(&add, u"单位部门"_s)), (QStringList{u"财务部"_s, u"销售部"_s}));
        QCOMPARE(list(&add, u"会员性别"_s)->currentText(), u"男"_s);
        QCOMPARE(add.findChild<QDateEdit *>(u"有效期"_s)->date(), QDate(2500, 1, 1));
        QVERIFY(!add.findChild<QCheckBox *>()->isChecked());
        // The label objects are collected once, but their texts are read on each call of the
        // lambda. So the same label is found as "开户费:" before a type is chosen and as "开户费: 12.5
        // 元" afterwards.
        const auto labels = add.findChildren<QLabel *>();
        auto label = [&](const QString &text) {
            for (QLabel *l : labels) {
                if (l->text() == text)
                    return l;
            }
            // The cast gives both returns the type QLabel*; with a bare nullptr the compiler could
            // not settle on one return type for the lambda.
            return static_cast<QLabel *>(nullptr);
        };
        QVERIFY(label(u"开户费:"_s));
        // The bold labels name the boxes a registration cannot do without; the refusal message
        // "字体加重的项目必须填写!" refers the operator to exactly this bold type. 证件号码 serves as the
        // counter-example that may stay empty.
        for (const QString &required : {u"会员卡号"_s, u"会员姓名"_s, u"会员类型"_s})
            QVERIFY2(label(required) && label(required)->font().bold(), qPrintable(required));
        QVERIFY(!label(u"证件号码"_s)->font().bold());

        chooseType(add, u"普通卡"_s);
        QVERIFY(label(u"开户费: 12.5 元"_s));
        // The blanks around the typed values are there on purpose: number, name, 证件号码 and 单位部门 are
        // expected without them below, while the note in 备注 keeps its blanks.
        type(&add, u"会员卡号"_s, u"  K001 "_s);
        type(&add, u"会员姓名"_s, u" 张三 "_s);
        type(&add, u"证件号码"_s, u" 110101 "_s);
        // 后勤部 is not among the two departments in the table, so this also shows that the box takes
        // a free text and that the text is stored with the member.
        list(&add, u"单位部门"_s)->setEditText(u" 后勤部 "_s);
        memo(&add, u"备注"_s)->setPlainText(u" 老顾客 "_s);
        list(&add, u"会员性别"_s)->setCurrentText(u"女"_s);
        // Looked up without a name, which works as long as this is the first check box in the
        // window. Checked, it makes the save empty the form and keep the window ready for the next
        // card.
        add.findChild<QCheckBox *>()->setChecked(true);
        // The spy has to exist before BaoCun, since it records only signals sent after it was
        // made.
        QSignalSpy registered(&add, &THyAddFm::registered);
        QVERIFY(add.BaoCun());
        QCOMPARE(messages.texts(), QStringList{u"完成!"_s});
        QCOMPARE(registered.size(), 1);
        QCOMPARE(registered.first().first().toString(), u"K001"_s);

        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 会员卡号, 会员姓名, 会员类型, 会员性别, 证件号码, 单位部门, 备注, 卡内金额, 会员积分, "
                       "登记日期, 登记人, 状态, 密码, 有效期, 联系方式 from 会员库"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"K001"_s);
        QCOMPARE(q.value(1).toString(), u"张三"_s);
        QCOMPARE(q.value(2).toString(), u"普通卡"_s);
        QCOMPARE(q.value(3).toString(), u"女"_s);
        QCOMPARE(q.value(4).toString(), u"110101"_s);
        QCOMPARE(q.value(5).toString(), u"后勤部"_s);
        QCOMPARE(q.value(6).toString(), u" 老顾客 "_s);
        QCOMPARE(q.value(7).toLongLong(), 0);
        QCOMPARE(q.value(8).toLongLong(), 0);
        // The clock stands at noon, yet midnight is expected: the registration date is stored
        // without its time, unlike the date of the income row further down.
        QCOMPARE(q.value(9).toDateTime(), QDateTime(Noon.date(), QTime(0, 0)));
        QCOMPARE(q.value(10).toString(), u"超级管理员"_s);
        QCOMPARE(q.value(11).toString(), u"正常"_s);
        const QString stored = q.value(12).toString();
        // Three things are asked of the stored password: it has the form of a hash, the plain text
        // does not appear in it, and it verifies against the initial password.
        QVERIFY(PasswordHash::isHash(stored));
        QVERIFY(!stored.contains(u"4321"_s));
        QVERIFY(PasswordHash::verify(stored, u"4321"_s));
        QVERIFY(!PasswordHash::verify(stored, u"8888"_s));
        QCOMPARE(q.value(13).toDateTime(), QDateTime(QDate(2500, 1, 1), QTime(0, 0)));
        QCOMPARE(q.value(14).toString(), QString());
        QVERIFY(!q.next());
        // Ends the select on the shop's connection before the second registration writes through
        // that connection.
        q.finish();

        // Cleared for the next card: type, fee, sex and expiry stay.
        for (const QString &column : {u"会员卡号"_s, u"会员姓名"_s, u"证件号码"_s})
            QVERIFY(line(&add, column)->text().isEmpty());
        QVERIFY(list(&add, u"单位部门"_s)->currentText().isEmpty());
        QVERIFY(memo(&add, u"备注"_s)->toPlainText().isEmpty());
        QCOMPARE(list(&add, u"会员类型"_s)->currentText(), u"普通卡"_s);
        QCOMPARE(list(&add, u"会员性别"_s)->currentText(), u"女"_s);
        // The type is not chosen again. That the second income row still carries 12.5 shows that
        // the fee was kept together with the type.
        type(&add, u"会员卡号"_s, u"K002"_s);
        type(&add, u"会员姓名"_s, u"李四"_s);
        QVERIFY(add.BaoCun());

        QVERIFY(q.exec(u"select 项目, 金额, 日期, 会员卡号, 会员姓名, 管理员, 说明 from 收入记录 order by 会员卡号"_s));
        // Sorted by card number, the rows must be K001 and then K002, each with the same fee; the
        // check after the loop makes sure there is no third one.
        for (const auto &[card, name] : {std::pair{u"K001"_s, u"张三"_s}, std::pair{u"K002"_s, u"李四"_s}}) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), u"开户费"_s);
            QCOMPARE(Money::fromStored(q.value(1)).toString(), u"12.5"_s);
            QCOMPARE(q.value(2).toDateTime(), Noon);
            QCOMPARE(q.value(3).toString(), card);
            QCOMPARE(q.value(4).toString(), name);
            QCOMPARE(q.value(5).toString(), u"超级管理员"_s);
            QVERIFY(q.value(6).toString().isEmpty());
        }
        QVERIFY(!q.next());
    }

    // What is refused writes nothing: a missing required box, a card number already in use, and an
    // income row the database will not take (the member is not kept without it).
    void registrationRefusedWritesNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("chooseType");
        QTest::addColumn<bool>("breakIncome");
        QTest::addColumn<QString>("message");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            // Starts a row whose tag joins engine and case, such as "embedded blank card", so tags
            // stay distinct across engines. It fills the first column and returns a reference, so
            // the values streamed in afterwards land in the same row; they must follow the order
            // of addColumn.
            auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(engine + u' ' + QLatin1StringView(name))) << engine; };
            row("blank card") << u"   "_s << u"张三"_s << true << false << u"字体加重的项目必须填写!"_s;
            row("no name") << u"K9"_s << QString() << true << false << u"字体加重的项目必须填写!"_s;
            row("no type") << u"K9"_s << u"张三"_s << false << false << u"字体加重的项目必须填写!"_s;
            // The blank in front shows that the number is trimmed before it is compared: " K001"
            // collides with the stored K001, and the message names it without the blank.
            row("duplicate card") << u" K001"_s << u"张三"_s << true << false << u"会员卡号 K001 已经存在!"_s;
            // No text is expected here, because the wording comes from the database; the test then
            // asks only that a single message was shown.
            row("income refused") << u"K9"_s << u"张三"_s << true << true << QString();
        }
    }
    void registrationRefusedWritesNothing()
    {
        QFETCH(QString, engine);
        QFETCH(QString, card);
        QFETCH(QString, name);
        QFETCH(bool, chooseType);
        QFETCH(bool, breakIncome);
        QFETCH(QString, message);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addType(shop, u"普通卡"_s, u"0"_s));
        QVERIFY(addMember(shop, u"K001"_s, u"老会员"_s, u"0"_s));
        if (breakIncome) {
            // Without the income table the second half of the registration cannot be written,
            // which forces a failure after the form itself has been accepted.
            QSqlQuery drop(shop.db());
            QVERIFY2(drop.exec(u"drop table 收入记录"_s), qPrintable(drop.lastError().text()));
        }
        MessageLog messages;
        // Has to be switched on before saving. From then on a message shown while a transaction is
        // open is noted, and the list read below must stay empty: a box waiting for the operator
        // would otherwise keep other counters from writing.
        messages.watchTransactions(shop.db());
        THyAddFm add;
        add.IniData();
        // The column value fetched above has the same name as the helper function and hides it,
        // hence the leading :: in the call.
        if (chooseType)
            ::chooseType(add, u"普通卡"_s);
        type(&add, u"会员卡号"_s, card);
        type(&add, u"会员姓名"_s, name);
        QVERIFY(!add.BaoCun());
        QCOMPARE(messages.shown().size(), 1);
        if (!message.isEmpty())
            QCOMPARE(messages.last(), message);
        if (message.startsWith(u"会员卡号"_s)) {
            QCOMPARE(messages.shown().first().caption, u"提示"_s);
            QCOMPARE(messages.shown().first().kind, Messages::Kind::Information);
        }
        QCOMPARE(messages.shownInTransaction(), QStringList());
        // Only the K001 put in at the start may be there; in the row with the broken income table
        // this shows that the member was taken back as well.
        QCOMPARE(count(shop, u"会员库"_s), 1);
        if (!breakIncome)
            QCOMPARE(count(shop, u"收入记录"_s), 0);
    }

    // The registration booking on its own: its rows carry the operator and the moment it is given; a
    // card number in use, or an income row the database refuses, leaves no row behind and says why in
    // Chinese.
    void registrationBooking_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("breakIncome");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure");   // the text, or its start; empty when booked
        // A kind of -1 stands for a booked row, where no kind is compared. "income refused" gives
        // only the beginning of its message, since the database's own text follows it.
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(engine + u' ' + QLatin1StringView(name))) << engine; };
            row("booked") << u"K2"_s << false << -1 << QString();
            row("card in use") << u"K001"_s << false << int(Booking::FailureKind::Conflict)
                               << u"会员卡号 K001 已经存在!"_s;
            row("income refused") << u"K2"_s << true << int(Booking::FailureKind::Failed) << u"数据库操作失败: "_s;
            row("walk-in's mark") << u"散客"_s << false << int(Booking::FailureKind::Refused) << MemberCard::WalkInNumberText;
        }
    }
    // Calls the booking without any window: operator and moment are arguments, so neither the
    // logged-in user nor a stopped clock plays a part. That the rows name 店员甲 and not the user
    // logged in shows that the arguments are what gets written.
    void registrationBooking()
    {
        QFETCH(QString, engine);
        QFETCH(QString, card);
        QFETCH(bool, breakIncome);
        QFETCH(int, kind);
        QFETCH(QString, failure);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"K001"_s, u"老会员"_s, u"0"_s));
        if (breakIncome)
            QVERIFY(QSqlQuery(shop.db()).exec(u"drop table 收入记录"_s));
        // The seconds matter: the income row must give back 15:16:17 on the dot, while 登记日期 must
        // come back as midnight of the same day.
        const QDateTime moment(QDate(2026, 3, 4), QTime(15, 16, 17));
        // The values are matched to the members of NewMember by position, so a member added or
        // moved there has to be followed here. The note keeps its blanks on purpose.
        const MemberBooking::NewMember member{card, u"王五"_s, u"普通卡"_s, u"女"_s, u"110101"_s,
                                              u"13900000000"_s, u"后勤部"_s, u"上海"_s, u" 老顾客 "_s,
                                              QDate(2030, 6, 30), *Money::parse(u"12.5"_s), u"4321"_s};
        const auto booked = MemberBooking::registerMember(shop.db(), member, u"店员甲"_s, moment);
        // An empty failure text marks the case that must succeed; the others are checked here and
        // leave the test before the row checks.
        if (!failure.isEmpty()) {
            QVERIFY(!booked.ok());
            QCOMPARE(int(booked.failure().kind), kind);
            QVERIFY2(booked.failure().text.startsWith(failure), qPrintable(booked.failure().text));
            QCOMPARE(count(shop, u"会员库"_s), 1);
            if (!breakIncome)
                QCOMPARE(count(shop, u"收入记录"_s), 0);
            return;
        }
        QVERIFY(booked.ok());
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 会员姓名, 会员类型, 会员性别, 证件号码, 联系方式, 单位部门, 住址, 备注, 卡内金额, "
                       "会员积分, 登记日期, 登记人, 状态, 密码, 有效期 from 会员库 where 会员卡号 = 'K2'"_s)
                && q.next());
        // These stand in the order of the first eight columns of the select, and the loop compares
        // them by index. Columns and list have to be changed together.
        const QVariantList expected = {u"王五"_s, u"普通卡"_s, u"女"_s, u"110101"_s, u"13900000000"_s,
                                       u"后勤部"_s, u"上海"_s, u" 老顾客 "_s};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(q.value(i).toString(), expected[i].toString());
        QCOMPARE(q.value(8).toLongLong(), 0);
        QCOMPARE(q.value(9).toLongLong(), 0);
        QCOMPARE(q.value(10).toDateTime(), QDateTime(moment.date(), QTime(0, 0)));
        QCOMPARE(q.value(11).toString(), u"店员甲"_s);
        QCOMPARE(q.value(12).toString(), u"正常"_s);
        QVERIFY(PasswordHash::verify(q.value(13).toString(), u"4321"_s));
        QCOMPARE(q.value(14).toDateTime(), QDateTime(QDate(2030, 6, 30), QTime(0, 0)));
        QVERIFY(q.exec(u"select 项目, 金额, 日期, 会员卡号, 会员姓名, 管理员 from 收入记录"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"开户费"_s);
        QCOMPARE(Money::fromStored(q.value(1)).toString(), u"12.5"_s);
        QCOMPARE(q.value(2).toDateTime(), moment);
        QCOMPARE(q.value(3).toString(), u"K2"_s);
        QCOMPARE(q.value(4).toString(), u"王五"_s);
        QCOMPARE(q.value(5).toString(), u"店员甲"_s);
        QVERIFY(!q.next());
    }

    // A type whose fee is 0 still books its income row; without any member type there is no
    // registration.
    void registrationFeeZeroAndNoTypes_data() { TestShop::addEngineRows(); }
    void registrationFeeZeroAndNoTypes()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addType(shop, u"免费卡"_s, u"0"_s));
        MessageLog messages;
        {
            // The block ends the first window before the types are deleted; the second half needs
            // a window that fills its list from the empty table.
            THyAddFm add;
            add.IniData();
            chooseType(add, u"免费卡"_s);
            QCOMPARE(add.findChild<QLabel *>(u"开户费"_s)->text(), u"开户费: 0 元"_s);
            type(&add, u"会员卡号"_s, u"F1"_s);
            type(&add, u"会员姓名"_s, u"王五"_s);
            QVERIFY(add.BaoCun());
            QCOMPARE(shop.scalar(u"select 金额 from 收入记录 where 项目 = '开户费' and 会员卡号 = 'F1'"_s).toLongLong(), 0);
        }
        QVERIFY(shop.exec(u"delete from 会员类型"_s));
        // Drops the "完成!" of the first registration, so the comparison below sees only what the
        // second window says.
        messages.clear();
        THyAddFm add;
        add.IniData();
        QCOMPARE(messages.texts(), QStringList{u"没有 会员类型,不能添加会员,请先设置好!"_s});
        // Not only is the operator told, the save button is also out of reach, so nothing can be
        // registered without a type.
        QVERIFY(!button(&add, u"保存"_s)->isEnabled());
    }

    // The search finds the text anywhere in the chosen column; %, _ and \ stand for themselves, and
    // an empty text lists the members that have a value there. Footer: count and sum.
    void searchAndFooter_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("sum");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(engine + u' ' + QLatin1StringView(name))) << engine; };
            row("percent") << u"会员姓名"_s << u"%"_s << QStringList{u"B2"_s} << u"0.0001"_s;
            row("underscore") << u"会员姓名"_s << u"_"_s << QStringList{u"C3"_s} << u"-2"_s;
            row("backslash") << u"会员姓名"_s << u"\\"_s << QStringList{u"D4"_s} << u"0"_s;
            row("substring, trimmed") << u"会员姓名"_s << u" 三 "_s << QStringList{u"A1"_s} << u"12.5"_s;
            row("card") << u"会员卡号"_s << u"4"_s << QStringList{u"D4"_s} << u"0"_s;
            // The stored number is A1 and the search text a small letter, on both engines, so the
            // match cannot be left to an engine's own rule for letter case.
            row("card, letter case aside") << u"会员卡号"_s << u"a"_s << QStringList{u"A1"_s} << u"12.5"_s;
            // Neither D4 (NULL) nor E5 (an empty text) has a value there.
            row("empty text: a value only") << u"联系方式"_s << QString() << QStringList{u"A1"_s, u"B2"_s, u"C3"_s}
                                            << u"10.5001"_s;
            row("no match") << u"住址"_s << u"上海"_s << QStringList{} << u"0"_s;
        }
    }
    // The count and sum in the footer must follow the search. For an empty 联系方式 search the sum is
    // 12.5 + 0.0001 - 2 = 10.5001, the same as for all five members since D4 and E5 hold 0, so
    // there it is the count of 3 that tells them apart.
    void searchAndFooter()
    {
        QFETCH(QString, engine);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QStringList, cards);
        QFETCH(QString, sum);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"12.5"_s));
        QVERIFY(addMember(shop, u"B2"_s, u"李%四"_s, u"0.0001"_s));
        QVERIFY(addMember(shop, u"C3"_s, u"王_五"_s, u"-2"_s));
        // A null value that still has the type of a text, which is stored as NULL. The next member
        // gets an empty but not null text, so the two ways of having no contact are both in the
        // table.
        QVERIFY(addMember(shop, u"D4"_s, u"赵\\六"_s, u"0"_s, QVariant(QMetaType::fromType<QString>())));
        QVERIFY(addMember(shop, u"E5"_s, u"孙七"_s, u"0"_s, u""_s));
        MessageLog messages;
        THyKuFm list(nullptr);
        QVERIFY(waitReady(list));
        QCOMPARE(list.grid()->rowCount(), 5);
        // Footer 0 holds the number of members and footer 4, under 卡内金额, the sum of the balances.
        QCOMPARE(list.grid()->footerText(0), u"5"_s);
        QCOMPARE(list.grid()->footerText(4), u"10.5001"_s);
        QCOMPARE(::list(&list, QString())->currentText(), u"会员姓名"_s);
        ::list(&list, QString())->setCurrentText(field);
        line(&list, u"查找内容"_s)->setText(text);
        button(&list, u"查找"_s)->click();
        QVERIFY(waitReady(list));
        QStringList found;
        // The grid gives out only the selected record, so the loop selects each row in turn. The
        // numbers are sorted afterwards, as the order of the rows is not what is being tested.
        for (int row = 0; row < list.grid()->rowCount(); ++row) {
            list.grid()->setCurrentRow(row);
            found.append(currentCard(list));
        }
        found.sort();
        QCOMPARE(found, cards);
        QCOMPARE(list.grid()->footerText(0), QString::number(cards.size()));
        QCOMPARE(list.grid()->footerText(4), sum);
        // Goes back to the whole list without the search text being cleared first; all five
        // members must return.
        press(&list, u"显示全部"_s);
        QVERIFY(waitReady(list));
        QCOMPARE(list.grid()->rowCount(), 5);
        QVERIFY(messages.shown().isEmpty());
    }

    // 删除 asks with the member's name; only Yes deletes, money on the card notwithstanding.
    void deleteAsksFirst_data() { TestShop::addEngineRows(); }
    void deleteAsksFirst()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"50"_s));
        QVERIFY(addMember(shop, u"B2"_s, u"李四"_s, u"0"_s));
        MessageLog messages;
        THyKuFm list(nullptr);
        QVERIFY(waitReady(list));
        list.grid()->setCurrentRow(0);
        QCOMPARE(currentCard(list), u"A1"_s);
        // The answer has to be set before the button is pressed, because the question comes up and
        // is answered within that press. With No the row stays, and no second message follows.
        messages.answer(false);
        press(&list, u"删除"_s);
        // The blank between the opening quotation mark and the name belongs to the message and is
        // part of the comparison.
        QCOMPARE(messages.texts(), QStringList{u"您是否要删除\" 张三\""_s});
        QCOMPARE(count(shop, u"会员库"_s), 2);
        messages.clear();
        messages.answer(true);
        press(&list, u"删除"_s);
        QCOMPARE(messages.texts(), (QStringList{u"您是否要删除\" 张三\""_s, u"删除成功"_s}));
        QCOMPARE(messages.shown().last().caption, u"提示"_s);
        QCOMPARE(shop.scalar(u"select 会员卡号 from 会员库"_s).toString(), u"B2"_s);
        // A deletion loads the grid again, so wait before counting its rows.
        QVERIFY(waitReady(list));
        QCOMPARE(list.grid()->rowCount(), 1);
    }

    // 修改 and 删除 need their permissions; 添加 needs none. The main window opens the member list
    // under 会员库查看 and the top-up for everyone.
    void permissions()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"50"_s));
        // A new operator with a name and password only; with no rights set, the first half of the
        // test can show what is refused.
        QVERIFY(shop.exec(u"insert into 管理员 (AdminName, pwd) values ('新手', '1')"_s));
        QVERIFY(shop.logIn(u"新手"_s, u"1"_s));
        MessageLog messages;
        ModalLog windows;
        {
            TMFm main;
            main.action(u"会员库"_s)->trigger();
            main.action(u"会员充值"_s)->trigger();
            QCOMPARE(messages.texts(), QStringList{u"没有权限!"_s});
            // Both commands were triggered, but only the top-up opened and only one refusal was
            // given, so the refusal belongs to 会员库.
            QCOMPARE(windows.opened(), QStringList{u"THyChongZhiFm"_s});
        }
        messages.clear();
        {
            THyKuFm list(nullptr);
            QVERIFY(waitReady(list));
            press(&list, u"修改"_s);
            press(&list, u"删除"_s);
            press(&list, u"添加"_s);
            // Three buttons were pressed and two refusals came: 修改 and 删除 stop, while 添加 opens its
            // window. The count below shows that the refused deletion left the member there.
            QCOMPARE(messages.texts(), (QStringList{u"没有权限!"_s, u"没有权限!"_s}));
            QCOMPARE(windows.opened().last(), u"THyAddFm"_s);
            QCOMPARE(count(shop, u"会员库"_s), 1);
        }
        // The rights are changed in the table first and the operator logs in again afterwards; the
        // windows that are expected to open come after that login.
        QVERIFY(shop.exec(u"update 管理员 set 会员库查看 = ?, 会员库修改 = ?"_s, {true, true}));
        QVERIFY(shop.logIn(u"新手"_s, u"1"_s));
        messages.clear();
        TMFm main;
        main.action(u"会员库"_s)->trigger();
        QCOMPARE(windows.opened().last(), u"THyKuFm"_s);
        THyKuFm list(nullptr);
        QVERIFY(waitReady(list));
        press(&list, u"修改"_s);
        QCOMPARE(windows.opened().last(), u"THyEditFm"_s);
        // The correction needs its own permission.
        THyEditFm edit(nullptr, u"A1"_s);
        button(&edit, u"修改卡内金额和积分"_s)->click();
        QCOMPARE(messages.texts(), QStringList{u"没有权限!"_s});
        // The last window opened is still the edit window from the press of 修改, so the correction
        // window did not open.
        QCOMPARE(windows.opened().last(), u"THyEditFm"_s);
    }

    // A member registered from the list shows in it at once, selected; so does an edited one.
    void newAndChangedMemberShownSelected_data() { TestShop::addEngineRows(); }
    void newAndChangedMemberShownSelected()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addType(shop, u"普通卡"_s, u"5"_s));
        // Numbers are padded to four digits, M0000 to M0299, but names are not: 会员0 to 会员299. That
        // decides where the new names sort, since 会员0150x and 会员0005x both fall between 会员0 and
        // 会员1.
        for (int i = 0; i < 300; ++i)
            QVERIFY(addMember(shop, u"M%1"_s.arg(i, 4, 10, QChar(u'0')), u"会员%1"_s.arg(i), u"1"_s));
        MessageLog messages;
        ModalLog windows;
        THyKuFm list(nullptr);
        QVERIFY(waitReady(list));
        // Sorted by name from the top down, the new member comes after 会员299 to 会员1 and before
        // 会员0, thus at row 299 counted from 0, close to the end of a list of 301.
        list.grid()->sortBy(1, Qt::DescendingOrder);
        QVERIFY(waitReady(list));
        // Queued before the press, because the handler runs while the dialog is being opened by
        // the button. It does the operator's work in the dialog, and closes it although the result
        // it returns is Rejected: the list must pick up the member all the same.
        windows.onNext([](QDialog *dialog) {
            auto *add = qobject_cast<THyAddFm *>(dialog);
            add->IniData();
            chooseType(*add, u"普通卡"_s);
            type(add, u"会员卡号"_s, u"ZZ9"_s);
            type(add, u"会员姓名"_s, u"会员0150x"_s);
            add->BaoCun();
            add->close();
            return int(QDialog::Rejected);
        });
        press(&list, u"添加"_s);
        QVERIFY(QTest::qWaitFor([&] { return currentCard(list) == u"ZZ9"_s; }, 20000));
        QCOMPARE(list.grid()->rowCount(), 301);
        // Sorted by name downwards, the new member sits beyond the rows the grid first fetched.
        QVERIFY(list.grid()->currentRow() > 200);

        // 修改 works on the selected row, which is still ZZ9 from the step before; the handler
        // changes only the name.
        windows.onNext([](QDialog *dialog) {
            auto *edit = qobject_cast<THyEditFm *>(dialog);
            type(edit, u"会员姓名"_s, u"会员0005x"_s);
            edit->BaoCun();
            return int(QDialog::Accepted);
        });
        press(&list, u"修改"_s);
        // The card was ZZ9 before the edit too, so the number alone would be satisfied by the old
        // rows. Waiting for the new name makes sure the grid has loaded again and found the row.
        QVERIFY(QTest::qWaitFor([&] { return list.grid()->isReady() && currentCard(list) == u"ZZ9"_s
                                             && list.grid()->currentRecord().value(u"会员姓名"_s)
                                                    == u"会员0005x"_s; }, 20000));
        QCOMPARE(messages.texts(), (QStringList{u"完成!"_s, u"保存成功!"_s}));
    }

    // The edit window saves the typed row; a new card number leaves earlier records as they are;
    // a card number in use is refused.
    void editSaves_data() { TestShop::addEngineRows(); }
    // One window is used for a refused save and then for a good one, which also shows that a
    // refusal leaves it usable. The stored row is read back after the window is gone.
    void editSaves()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addType(shop, u"普通卡"_s, u"5"_s));
        QVERIFY(addType(shop, u"金卡"_s, u"50"_s));
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"7.5"_s));
        QVERIFY(addMember(shop, u"B2"_s, u"李四"_s, u"0"_s));
        // An earlier record that names A1. It is looked at again at the end, where it must still
        // say A1 although the member has become A9.
        QVERIFY(shop.exec(u"insert into 收入记录 (项目, 金额, 会员卡号, 会员姓名) values ('开户费', 0, 'A1', '张三')"_s));
        MessageLog messages;
        {
            THyEditFm edit(nullptr, u"A1"_s);
            QCOMPARE(edit.windowTitle(), u"会员编辑"_s);
            QCOMPARE(line(&edit, u"卡内金额"_s)->text(), u"7.5"_s);
            QVERIFY(line(&edit, u"卡内金额"_s)->isReadOnly());
            QCOMPARE(line(&edit, u"会员积分"_s)->text(), u"3"_s);
            QCOMPARE(itemsOf(list(&edit, u"会员类型"_s)), (QStringList{u"普通卡"_s, u"金卡"_s}));
            QCOMPARE(itemsOf(list(&edit, u"状态"_s)), (QStringList{u"正常"_s, u"停用"_s}));
            type(&edit, u"会员卡号"_s, u"B2"_s);
            QVERIFY(!edit.BaoCun());
            QCOMPARE(messages.texts(), QStringList{u"会员卡号 B2 已经存在!"_s});
            // The refused number stays in the box, so the operator can correct it and need not
            // type it anew.
            QCOMPARE(line(&edit, u"会员卡号"_s)->text(), u"B2"_s);

            messages.clear();
            type(&edit, u"会员卡号"_s, u" A9 "_s);
            type(&edit, u"会员姓名"_s, u"张三丰"_s);
            list(&edit, u"会员类型"_s)->setEditText(u"金卡"_s);
            list(&edit, u"状态"_s)->setCurrentText(u"停用"_s);
            edit.findChild<QDateEdit *>(u"有效期"_s)->setDate(QDate(2030, 6, 30));
            QSignalSpy saved(&edit, &THyEditFm::saved);
            QVERIFY(edit.BaoCun());
            QCOMPARE(messages.texts(), QStringList{u"保存成功!"_s});
            // The signal carries the new number, already trimmed (" A9 " becomes A9), which lets a
            // listener find the row under the number it has now.
            QCOMPARE(saved.first().first().toString(), u"A9"_s);
        }
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 会员姓名, 会员类型, 状态, 有效期, 卡内金额, 登记日期 from 会员库 where 会员卡号 = 'A9'"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"张三丰"_s);
        QCOMPARE(q.value(1).toString(), u"金卡"_s);
        QCOMPARE(q.value(2).toString(), u"停用"_s);
        QCOMPARE(q.value(3).toDateTime(), QDateTime(QDate(2030, 6, 30), QTime(0, 0)));
        // Balance and registration date were not edited and must come back as they were put in.
        QCOMPARE(Money::fromStored(q.value(4)).toString(), u"7.5"_s);
        QCOMPARE(q.value(5).toDateTime(), QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
        q.finish();
        QCOMPARE(shop.scalar(u"select 会员卡号 from 收入记录"_s).toString(), u"A1"_s);
    }

    // A box left empty is stored as NULL by registration and by the edit window, also where the row
    // held an empty text; a sex or state the lists do not offer leaves the list unselected and the
    // column as it was, until the operator chooses.
    void emptyBoxesAreStoredAsNull_data() { TestShop::addEngineRows(); }
    void emptyBoxesAreStoredAsNull()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addType(shop, u"普通卡"_s, u"0"_s));
        const QStringList texts = {u"证件号码"_s, u"联系方式"_s, u"单位部门"_s, u"住址"_s, u"备注"_s};
        // Gives the names of those text columns that are NULL for a card, in the order of texts. A
        // result equal to texts therefore means that all five are NULL.
        const auto nullColumns = [&](const QString &card) {
            QStringList nulls;
            for (const QString &column : texts) {
                if (shop.scalar(u"select "_s + column + u" from 会员库 where 会员卡号 = ?"_s, {card}).isNull())
                    nulls.append(column);
            }
            return nulls;
        };
        MessageLog messages;
        {
            THyAddFm add;
            add.IniData();
            chooseType(add, u"普通卡"_s);
            type(&add, u"会员卡号"_s, u"N1"_s);
            type(&add, u"会员姓名"_s, u"张三"_s);
            // Blanks alone count as nothing typed. The other four boxes are not touched at all,
            // and both ways must end as NULL.
            type(&add, u"证件号码"_s, u"   "_s);
            QVERIFY(add.BaoCun());
        }
        QCOMPARE(nullColumns(u"N1"_s), texts);
        QCOMPARE(shop.scalar(u"select 会员性别 from 会员库 where 会员卡号 = 'N1'"_s).toString(), u"男"_s);

        // An empty sex and the state 挂失 are not offered by the lists (the states are 正常 and 停用),
        // and the five text columns hold empty texts. So the row has both kinds of value that the
        // edit window must treat differently.
        QVERIFY(shop.exec(u"insert into 会员库 (会员卡号, 会员姓名, 会员类型, 会员性别, 状态, 证件号码, 联系方式, 单位部门, "
                          "住址, 备注) values ('E2', '李四', '普通卡', '', '挂失', '', '', '', '', '')"_s));
        {
            THyEditFm edit(nullptr, u"E2"_s);
            QCOMPARE(list(&edit, u"会员性别"_s)->currentIndex(), -1);
            QCOMPARE(list(&edit, u"状态"_s)->currentIndex(), -1);
            // Only this box is touched, yet after the save all five empty texts have become NULL.
            type(&edit, u"住址"_s, u" "_s);
            QVERIFY(edit.BaoCun());
        }
        QCOMPARE(nullColumns(u"E2"_s), texts);
        const auto stored = [&](const QString &column) {
            return shop.scalar(u"select "_s + column + u" from 会员库 where 会员卡号 = 'E2'"_s);
        };
        // As it was: an empty text, not NULL.
        QVERIFY(!stored(u"会员性别"_s).isNull());
        QCOMPARE(stored(u"会员性别"_s).toString(), QString());
        QCOMPARE(stored(u"状态"_s).toString(), u"挂失"_s);
        {
            // Opens the row again and chooses a sex only: the chosen column changes, while the
            // state, still unselected, keeps 挂失.
            THyEditFm edit(nullptr, u"E2"_s);
            list(&edit, u"会员性别"_s)->setCurrentText(u"女"_s);
            QVERIFY(edit.BaoCun());
        }
        QCOMPARE(stored(u"会员性别"_s).toString(), u"女"_s);
        QCOMPARE(stored(u"状态"_s).toString(), u"挂失"_s);
    }

    // "散客" marks the walk-in customer in every card column: neither registration nor the edit
    // window makes a card of it, in any letter case or with blanks around it.
    void walkInMarkIsNoCardNumber()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The type is there so that the registration fails for the mark alone and not for lack of
        // a member type.
        QVERIFY(shop.exec(u"insert into 会员类型 (名称, 可借数量, 折扣, 开户费) values ('普通卡', 5, 1, 0)"_s));
        QVERIFY(shop.exec(u"insert into 会员库 (会员卡号, 会员姓名, 会员类型, 状态) values ('E2', '李四', '普通卡', '正常')"_s));
        MessageLog messages;
        {
            THyAddFm add;
            add.IniData();
            chooseType(add, u"普通卡"_s);
            type(&add, u"会员卡号"_s, u" 散客 "_s);
            type(&add, u"会员姓名"_s, u"张三"_s);
            QVERIFY(!add.BaoCun());
        }
        {
            THyEditFm edit(nullptr, u"E2"_s);
            type(&edit, u"会员卡号"_s, u"散客"_s);
            QVERIFY(!edit.BaoCun());
        }
        // The text is expected twice, once from each window, and nothing besides. The count and
        // number checked next show that no card was added and that E2 kept its number.
        QCOMPARE(messages.texts(), QStringList(2, MemberCard::WalkInNumberText));
        QCOMPARE(count(shop, u"会员库"_s), 1);
        QCOMPARE(shop.scalar(u"select 会员卡号 from 会员库"_s).toString(), u"E2"_s);
    }

    // The registration and edit windows offer the member types in table order, as the type editor
    // lists them, without the walk-in type.
    void memberTypesInTableOrder_data() { TestShop::addEngineRows(); }
    // The names go in as 金卡, 普通会员, 限三本 and must be listed in just that order. Member A1 has the
    // type 普通卡, which is not in the table, and the edit window's list must not gain it.
    void memberTypesInTableOrder()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        for (const QString &type : {u"金卡"_s, u"普通会员"_s, u"限三本"_s})
            QVERIFY(addType(shop, type, u"0"_s));
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"0"_s));
        const QStringList tableOrder = {u"金卡"_s, u"普通会员"_s, u"限三本"_s};
        THyAddFm add;
        add.IniData();
        QCOMPARE(itemsOf(list(&add, u"会员类型"_s)), tableOrder);
        THyEditFm edit(nullptr, u"A1"_s);
        QCOMPARE(itemsOf(list(&edit, u"会员类型"_s)), tableOrder);
    }

    // A card is found whatever the letter case of the number typed; the number just as typed first.
    void cardLookUpLetterCaseAside_data() { TestShop::addEngineRows(); }
    void cardLookUpLetterCaseAside()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // m002 and M002 differ only in letter case, so they show that an exact match goes before
        // one that ignores case; M001 has no such twin.
        for (const QString &card : {u"M001"_s, u"m002"_s, u"M002"_s})
            QVERIFY(addMember(shop, card, u"会员"_s + card, u"10"_s));
        // Typed text on the left, card found on the right. m001 finds M001 by ignoring case, "
        // M002 " is trimmed and matches exactly, m002 finds its own small-letter card and not
        // M002, and mM002 has one letter too many and finds none.
        const QList<std::pair<QString, QString>> lookUps = {
            {u"m001"_s, u"M001"_s}, {u" M002 "_s, u"M002"_s}, {u"m002"_s, u"m002"_s}, {u"mM002"_s, QString()}};
        for (const auto &[typed, found] : lookUps) {
            const std::optional<MemberCard> card = MemberCard::find(shop.db(), typed);
            QCOMPARE(card ? card->cardNumber : QString(), found);
        }

        MessageLog messages;
        THyChongZhiFm window;
        type(&window, u"卡号"_s, u"m001"_s);
        // The Return key starts the look-up. From then on the window works with the number as
        // stored, and the income row at the end names M001 although m001 was typed.
        QTest::keyClick(line(&window, u"卡号"_s), Qt::Key_Return);
        QCOMPARE(line(&window, u"会员卡号"_s)->text(), u"M001"_s);
        keys(line(&window, u"充值金额"_s), u"5"_s);
        QVERIFY(window.ChongZhi());
        QCOMPARE(balanceOf(shop, u"M001"_s), u"15"_s);
        QCOMPARE(shop.scalar(u"select 会员卡号 from 收入记录"_s).toString(), u"M001"_s);
    }

    // Another counter changes the member while the window is open: the save is refused with the
    // typed values kept, until the operator reads the row anew. A balance booked meanwhile at a desk
    // does not stand in the way of a plain edit, and is never overwritten by it.
    void editChangedElsewhere_data() { TestShop::addEngineRows(); }
    // Three windows are opened on the same member, each with its own change made behind its back
    // after it has read the row: a new balance, a new name, and a deletion.
    void editChangedElsewhere()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"10"_s));
        MessageLog messages;
        THyEditFm edit(nullptr, u"A1"_s);
        // The window read a balance of 10. Had the save written back all it had read, the 5 would
        // be lost; 15 afterwards shows that the balance was left out of a plain edit.
        QVERIFY(shop.exec(u"update 会员库 set 卡内金额 = 卡内金额 + ? where 会员卡号 = 'A1'"_s, {units(u"5"_s)}));
        type(&edit, u"住址"_s, u"天津"_s);
        QVERIFY(edit.BaoCun());
        QCOMPARE(balanceOf(shop, u"A1"_s), u"15"_s);
        messages.clear();

        THyEditFm second(nullptr, u"A1"_s);
        QVERIFY(shop.exec(u"update 会员库 set 会员姓名 = '张三（柜台二）' where 会员卡号 = 'A1'"_s));
        type(&second, u"联系方式"_s, u"139"_s);
        QVERIFY(!second.BaoCun());
        QCOMPARE(messages.texts(), QStringList{CheckedSave::changedElsewhereText()});
        QCOMPARE(line(&second, u"联系方式"_s)->text(), u"139"_s);
        QCOMPARE(line(&second, u"会员姓名"_s)->text(), u"张三"_s);
        QCOMPARE(shop.scalar(u"select 会员姓名 from 会员库"_s).toString(), u"张三（柜台二）"_s);
        // Reading anew replaces all the boxes with the stored row, the typed 139 included, so the
        // contact has to be typed once more before the second save.
        second.fetchLatest();
        QCOMPARE(line(&second, u"会员姓名"_s)->text(), u"张三（柜台二）"_s);
        type(&second, u"联系方式"_s, u"139"_s);
        QVERIFY(second.BaoCun());
        QCOMPARE(shop.scalar(u"select 联系方式 from 会员库"_s).toString(), u"139"_s);
        QCOMPARE(shop.scalar(u"select 住址 from 会员库"_s).toString(), u"天津"_s);

        // Deleted at another counter: told so, nothing is written back.
        THyEditFm third(nullptr, u"A1"_s);
        QVERIFY(shop.exec(u"delete from 会员库"_s));
        messages.clear();
        QVERIFY(!third.BaoCun());
        // With the row gone there is nothing to read: the operator is told so, and the boxes keep
        // showing the last values.
        third.fetchLatest();
        QCOMPARE(messages.texts(), (QStringList{CheckedSave::changedElsewhereText(), u"这个会员已被删除!"_s}));
        QCOMPARE(line(&third, u"会员姓名"_s)->text(), u"张三（柜台二）"_s);
        QCOMPARE(count(shop, u"会员库"_s), 0);
    }

    // The correction saves the edit window's pending row with the new balance and points and logs
    // it, in one go; 取消 drops the pending changes of both windows; an empty box saves nothing.
    void correction_data() { TestShop::addEngineRows(); }
    // Runs the correction window twice from one edit window with an unsaved name in it, first
    // given up and then confirmed, and at the end saves the edit window once more.
    void correction()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"K0001"_s, u"张三"_s, u"10"_s));
        MessageLog messages;
        ModalLog windows;
        THyEditFm edit(nullptr, u"K0001"_s);

        type(&edit, u"会员姓名"_s, u"张三二"_s);
        QStringList shown;
        // The handler notes what the window shows at the start, then confirms with an empty box,
        // which gives "填写数量!", and finally gives up with 99 typed. The list is captured by
        // reference, which is fine because the handler runs within the click below.
        windows.onNext([&shown](QDialog *dialog) {
            auto *modify = qobject_cast<THyMoneyModifyFm *>(dialog);
            shown << modify->windowTitle() << line(modify, u"卡内金额"_s)->text()
                  << line(modify, u"会员积分"_s)->text();
            line(modify, u"卡内金额"_s)->clear();
            modify->QueDing();
            line(modify, u"卡内金额"_s)->setText(u"99"_s);
            modify->QuXiao();
            return int(QDialog::Rejected);
        });
        button(&edit, u"修改卡内金额和积分"_s)->click();
        QCOMPARE(shown, (QStringList{u"会员-金额,积分"_s, u"10"_s, u"3"_s}));
        QCOMPARE(messages.texts(), QStringList{u"填写数量!"_s});
        // Giving up the correction also takes back the name typed in the edit window: it shows the
        // stored 张三 again, which is why the next round types the name anew.
        QCOMPARE(line(&edit, u"会员姓名"_s)->text(), u"张三"_s);
        QCOMPARE(count(shop, u"管理员日志"_s), 0);
        QCOMPARE(balanceOf(shop, u"K0001"_s), u"10"_s);

        messages.clear();
        type(&edit, u"会员姓名"_s, u"张三二"_s);
        // A negative balance is allowed here. The result returned to the edit window is that of
        // QueDing, so it sees Accepted only if the save went through.
        windows.onNext([](QDialog *dialog) {
            auto *modify = qobject_cast<THyMoneyModifyFm *>(dialog);
            line(modify, u"卡内金额"_s)->setText(u"-3.25"_s);
            line(modify, u"会员积分"_s)->setText(u"120"_s);
            return modify->QueDing() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        button(&edit, u"修改卡内金额和积分"_s)->click();
        QVERIFY(messages.texts().isEmpty());
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 会员姓名, 卡内金额, 会员积分 from 会员库"_s) && q.next());
        // The name came from the edit window, balance and points from the correction window;
        // finding all three in the row shows that they were saved together.
        QCOMPARE(q.value(0).toString(), u"张三二"_s);
        QCOMPARE(Money::fromStored(q.value(1)).toString(), u"-3.25"_s);
        QCOMPARE(q.value(2).toLongLong(), 120);
        QVERIFY(q.exec(u"select 事件, 管理员, 说明 from 管理员日志"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"修改会员卡内金额和积分"_s);
        QCOMPARE(q.value(1).toString(), u"超级管理员"_s);
        QCOMPARE(q.value(2).toString(), u"条形码:K0001"_s);
        QVERIFY(!q.next());
        q.finish();
        // The edit window stays, showing the stored row, and saves on from it.
        QCOMPARE(line(&edit, u"卡内金额"_s)->text(), u"-3.25"_s);
        // The correction changed the row under the edit window. This save passes only if the
        // window now compares with the new row and not with the one it first read.
        type(&edit, u"住址"_s, u"上海"_s);
        QVERIFY(edit.BaoCun());
        QCOMPARE(balanceOf(shop, u"K0001"_s), u"-3.25"_s);
    }

    // A correction whose balance was changed at a desk meanwhile is refused, logs nothing.
    void correctionAfterDeskBookingIsRefused_data() { TestShop::addEngineRows(); }
    void correctionAfterDeskBookingIsRefused()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"K0001"_s, u"张三"_s, u"10"_s));
        MessageLog messages;
        // Switched on before the save, so that a refusal shown while the transaction is still open
        // would be noted.
        messages.watchTransactions(shop.db());
        THyEditFm edit(nullptr, u"K0001"_s);
        // Another desk takes 4 from the 10 the window has read, leaving 6. A plain edit would pass
        // over this, but a correction sets the balance itself to 20 and would wipe out that
        // booking, so it must be refused.
        QVERIFY(shop.exec(u"update 会员库 set 卡内金额 = 卡内金额 - ?"_s, {units(u"4"_s)}));
        QVERIFY(!edit.saveWithMoney(*Money::parse(u"20"_s), 5));
        QCOMPARE(messages.texts(), QStringList{CheckedSave::changedElsewhereText()});
        QCOMPARE(messages.shownInTransaction(), QStringList());
        QCOMPARE(balanceOf(shop, u"K0001"_s), u"6"_s);
        QCOMPARE(count(shop, u"管理员日志"_s), 0);
    }

    // The correction booking on its own: the row and the log entry (naming the card number saved)
    // carry the operator and the moment it is given; a row changed meanwhile, a card number in use, or
    // a log the database refuses leaves the member as it was.
    void correctionBooking_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("card");        // the card number saved
        QTest::addColumn<QString>("meanwhile");   // a statement run after the read
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure");     // the text, or its start; empty when booked
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(engine + u' ' + QLatin1StringView(name))) << engine; };
            row("booked") << u"K0002"_s << QString() << -1 << QString();
            // The points go from 3 to 4 after the read, which is enough for a conflict: the
            // correction compares the points it read as well as the balance.
            row("changed meanwhile") << u"K0001"_s << u"update 会员库 set 会员积分 = 会员积分 + 1 where 会员卡号 = 'K0001'"_s
                                     << int(Booking::FailureKind::Conflict) << CheckedSave::changedElsewhereText();
            row("card in use") << u"B2"_s << QString() << int(Booking::FailureKind::Conflict)
                               << u"会员卡号 B2 已经存在!"_s;
            // Without the log table the entry cannot be written, and the changed member must not
            // stay without it.
            row("log refused") << u"K0001"_s << u"drop table 管理员日志"_s << int(Booking::FailureKind::Failed)
                               << u"数据库操作失败: "_s;
            row("walk-in's mark") << u" 散客\t"_s << QString() << int(Booking::FailureKind::Refused)
                                  << MemberCard::WalkInNumberText;
        }
    }
    // Plays the steps of a correction by hand: read the row, let something happen in between, then
    // book with the values as read and the values wanted.
    void correctionBooking()
    {
        QFETCH(QString, engine);
        QFETCH(QString, card);
        QFETCH(QString, meanwhile);
        QFETCH(int, kind);
        QFETCH(QString, failure);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"K0001"_s, u"张三"_s, u"10"_s));
        QVERIFY(addMember(shop, u"B2"_s, u"李四"_s, u"0"_s));
        const auto read = CheckedSave::fetch(shop.db(), u"会员库"_s, u"会员卡号"_s, u"K0001"_s);
        QVERIFY(read);
        // Run after the read and before the booking, in the place where another counter's change
        // would fall.
        if (!meanwhile.isEmpty())
            QVERIFY(QSqlQuery(shop.db()).exec(meanwhile));
        // The first map holds the values the row is expected to have still, the second those to be
        // saved. Balance and points of the first are taken from the row just read, so they match
        // the database in value and type.
        const MemberBooking::Correction correction{
            {{u"会员卡号"_s, u"K0001"_s}, {u"会员姓名"_s, u"张三"_s}, {u"卡内金额"_s, read->value(u"卡内金额"_s)},
             {u"会员积分"_s, read->value(u"会员积分"_s)}},
            {{u"会员卡号"_s, card}, {u"会员姓名"_s, u"张三二"_s}, {u"卡内金额"_s, units(u"-3.25"_s)},
             {u"会员积分"_s, 120}}};
        const QDateTime moment(QDate(2026, 3, 4), QTime(15, 16, 17));
        const auto booked = MemberBooking::correctMoney(shop.db(), correction, u"店员甲"_s, moment);
        if (!failure.isEmpty()) {
            QVERIFY(!booked.ok());
            QCOMPARE(int(booked.failure().kind), kind);
            QVERIFY2(booked.failure().text.startsWith(failure), qPrintable(booked.failure().text));
            // Whatever the reason for the refusal, the row is still found under K0001 with its old
            // name and balance, and there are still two members.
            QCOMPARE(shop.scalar(u"select 会员姓名 from 会员库 where 会员卡号 = 'K0001'"_s).toString(), u"张三"_s);
            QCOMPARE(balanceOf(shop, u"K0001"_s), u"10"_s);
            QCOMPARE(count(shop, u"会员库"_s), 2);
            return;
        }
        QVERIFY(booked.ok());
        QCOMPARE(shop.scalar(u"select 会员姓名 from 会员库 where 会员卡号 = 'K0002'"_s).toString(), u"张三二"_s);
        QCOMPARE(balanceOf(shop, u"K0002"_s), u"-3.25"_s);
        QCOMPARE(shop.scalar(u"select 会员积分 from 会员库 where 会员卡号 = 'K0002'"_s).toLongLong(), 120);
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 事件, 日期, 管理员, 说明 from 管理员日志"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"修改会员卡内金额和积分"_s);
        QCOMPARE(q.value(1).toDateTime(), moment);
        QCOMPARE(q.value(2).toString(), u"店员甲"_s);
        // The log names K0002, the number after the save, and not K0001, under which the member
        // was read.
        QCOMPARE(q.value(3).toString(), u"条形码:K0002"_s);
        QVERIFY(!q.next());
    }

    // Top-ups and deductions: the balance changes by the amount, one income row tells it.
    void topUp_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("booked");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(engine + u' ' + QLatin1StringView(name))) << engine; };
            // The card starts at 12.5: 12.5 + 50 = 62.5, and 12.5 - 20 = -7.5, as a deduction may
            // go below zero.
            row("top-up") << u"50"_s << false << u"现金"_s << u"62.5"_s << u"50"_s;
            row("deduction") << u"20"_s << true << QString() << u"-7.5"_s << u"-20"_s;
            row("zero") << u"0"_s << false << QString() << u"12.5"_s << u"0"_s;
            row("fraction") << u"0.0001"_s << false << u"x"_s << u"12.5001"_s << u"0.0001"_s;
            // "007.50" is booked as -7.5 and leaves 12.5 - 7.5 = 5, while the note must still say
            // 007.50 with the sign in front.
            row("trailing zeros") << u"007.50"_s << true << QString() << u"5"_s << u"-7.5"_s;
        }
    }
    void topUp()
    {
        QFETCH(QString, engine);
        QFETCH(QString, amount);
        QFETCH(bool, negative);
        QFETCH(QString, note);
        QFETCH(QString, balance);
        QFETCH(QString, booked);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"12.5"_s));
        StoppedClock clock(Noon);
        MessageLog messages;
        THyChongZhiFm window;
        QCOMPARE(window.windowTitle(), u"会员充值"_s);
        type(&window, u"卡号"_s, u" A1 "_s);
        QTest::keyClick(line(&window, u"卡号"_s), Qt::Key_Return);
        QCOMPARE(line(&window, u"会员卡号"_s)->text(), u"A1"_s);
        QCOMPARE(line(&window, u"姓名"_s)->text(), u"张三"_s);
        QCOMPARE(line(&window, u"卡内金额"_s)->text(), u"12.5"_s);
        // The minus sign and the letter typed after the amount must not get into the box. A
        // deduction is therefore made with the check box and not with a typed sign, and the large
        // display shows the sign it adds.
        keys(line(&window, u"充值金额"_s), amount + u"-a"_s);
        QCOMPARE(line(&window, u"充值金额"_s)->text(), amount);
        window.findChild<QCheckBox *>()->setChecked(negative);
        QCOMPARE(window.findChild<QLabel *>(u"金额显示"_s)->text(), (negative ? u"-"_s : QString()) + amount);
        memo(&window, u"说明"_s)->setPlainText(note);
        QVERIFY(window.ChongZhi());
        QCOMPARE(messages.texts(), QStringList{u"完成!"_s});
        QCOMPARE(line(&window, u"卡内金额"_s)->text(), balance);
        QCOMPARE(balanceOf(shop, u"A1"_s), balance);
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 项目, 金额, 日期, 会员卡号, 会员姓名, 管理员, 说明 from 收入记录"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"充值"_s);
        QCOMPARE(Money::fromStored(q.value(1)).toString(), booked);
        QCOMPARE(q.value(2).toDateTime(), Noon);
        QCOMPARE(q.value(3).toString(), u"A1"_s);
        QCOMPARE(q.value(4).toString(), u"张三"_s);
        QCOMPARE(q.value(5).toString(), u"超级管理员"_s);
        // The note gives the amount as typed.
        QCOMPARE(q.value(6).toString(), u"[充值金额:"_s + (negative ? u"-"_s : QString()) + amount + u"元]"_s + note);
        QVERIFY(!q.next());
        // A top-up earns no points: the 3 that addMember wrote are still there.
        QCOMPARE(shop.scalar(u"select 会员积分 from 会员库"_s).toLongLong(), 3);
    }

    // Nothing is written for a malformed amount, an unknown card, or before any look-up.
    void topUpRefused_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QStringList>("messages");
        // The end of the message, beginning with its closing quotation mark. Each row puts the
        // opening mark and the amount in front, so an empty amount reads "" and one with only the
        // minus chosen reads "-".
        const QString bad = u"\" 不是正确的金额!"_s;
        // Before a look-up there is no card to book on, and the button does nothing without a
        // message. For the unknown card the single message comes from the look-up.
        QTest::newRow("no look-up") << QString() << u"5"_s << false << QStringList{};
        QTest::newRow("unknown card") << u"X9"_s << u"5"_s << false
                                      << QStringList{u"没有找到,请检查收入的是否正确!"_s};
        QTest::newRow("empty") << u"A1"_s << QString() << false << QStringList{u"\""_s + bad};
        QTest::newRow("minus alone") << u"A1"_s << QString() << true << QStringList{u"\"-"_s + bad};
        QTest::newRow("two points") << u"A1"_s << u"1.2.3"_s << false << QStringList{u"\"1.2.3"_s + bad};
        QTest::newRow("point alone") << u"A1"_s << u"."_s << false << QStringList{u"\"."_s + bad};
        // One decimal more than an amount can hold; 0.0001 is the smallest step and is accepted in
        // topUp.
        QTest::newRow("five decimals") << u"A1"_s << u"0.00001"_s << false << QStringList{u"\"0.00001"_s + bad};
    }
    void topUpRefused()
    {
        QFETCH(QString, card);
        QFETCH(QString, amount);
        QFETCH(bool, negative);
        QFETCH(QStringList, messages);
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"12.5"_s));
        MessageLog log;
        THyChongZhiFm window;
        if (!card.isEmpty()) {
            type(&window, u"卡号"_s, card);
            QTest::keyClick(line(&window, u"卡号"_s), Qt::Key_Return);
        }
        // setText puts the amount into the box without any keystrokes, so malformed texts reach
        // ChongZhi, which has to check for itself.
        line(&window, u"充值金额"_s)->setText(amount);
        window.findChild<QCheckBox *>()->setChecked(negative);
        QVERIFY(!window.ChongZhi());
        QCOMPARE(log.texts(), messages);
        QCOMPARE(balanceOf(shop, u"A1"_s), u"12.5"_s);
        QCOMPARE(count(shop, u"收入记录"_s), 0);
    }

    // Two counters top up one card: the booking of the other counter, made after this window looked
    // the card up, is kept.
    void twoTopUpsBothCount_data() { TestShop::addEngineRows(); }
    void twoTopUpsBothCount()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"10"_s));
        MessageLog messages;
        THyChongZhiFm first;
        type(&first, u"卡号"_s, u"A1"_s);
        QTest::keyClick(line(&first, u"卡号"_s), Qt::Key_Return);
        {
            // A second connection stands for the other counter. The nested blocks matter: the
            // query must be gone before the connection is closed, and the QSqlDatabase object
            // before removeDatabase is called, or Qt warns that the connection is still in use.
            QSqlDatabase other = QSqlDatabase::cloneDatabase(shop.db(), u"other counter"_s);
            QVERIFY2(other.open(), qPrintable(other.lastError().text()));
            {
                QSqlQuery q(other);
                q.prepare(u"update 会员库 set 卡内金额 = 卡内金额 + ? where 会员卡号 = 'A1'"_s);
                q.addBindValue(units(u"5"_s));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            other.close();
        }
        QSqlDatabase::removeDatabase(u"other counter"_s);
        // The window still shows the 10 it looked up. The booking has to add to what is stored, 10
        // + 5 + 50 = 65; adding to the shown balance would give 60 and lose the other counter's 5.
        keys(line(&first, u"充值金额"_s), u"50"_s);
        QVERIFY(first.ChongZhi());
        QCOMPARE(balanceOf(shop, u"A1"_s), u"65"_s);
        QCOMPARE(line(&first, u"卡内金额"_s)->text(), u"65"_s);
    }

    // The top-up booking on its own: the amount goes onto what is stored (another counter's booking
    // made meanwhile stays), the income row tells it, and the balance stored is given back.
    void topUpBookingAddsToTheStoredBalance_data() { TestShop::addEngineRows(); }
    void topUpBookingAddsToTheStoredBalance()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"10"_s));
        // The helper gives back an error text, empty when the write went through. 50000 is 5 in
        // the stored unit, so the card holds 15 before the booking and 15 - 2.5 = 12.5 after it.
        QCOMPARE(writeAsAnotherCounter(shop, u"update 会员库 set 卡内金额 = 卡内金额 + 50000 where 会员卡号 = 'A1'"_s),
                 QString());
        MessageLog messages;
        // The amount is passed twice: as Money for the sums, and as typed for the note, which is
        // put together as [充值金额:-2.5元] followed by 退卡. No message may come from the booking
        // itself; telling the operator is left to the window.
        const auto booked = TopUpBooking::book(
            shop.db(), {u"A1"_s, u"张三"_s, *Money::parse(u"-2.5"_s), u"-2.5"_s, u"退卡"_s, u"超级管理员"_s, Noon});
        QVERIFY2(booked.ok(), qPrintable(booked.failure().text));
        QCOMPARE(booked.value().value_or(Money()).toString(), u"12.5"_s);
        QCOMPARE(balanceOf(shop, u"A1"_s), u"12.5"_s);
        QCOMPARE(messages.texts(), QStringList());
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 项目, 金额, 日期, 会员卡号, 会员姓名, 管理员, 说明 from 收入记录"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"充值"_s);
        QCOMPARE(Money::fromStored(q.value(1)).toString(), u"-2.5"_s);
        QCOMPARE(q.value(2).toDateTime(), Noon);
        QCOMPARE(q.value(3).toString(), u"A1"_s);
        QCOMPARE(q.value(4).toString(), u"张三"_s);
        QCOMPARE(q.value(5).toString(), u"超级管理员"_s);
        QCOMPARE(q.value(6).toString(), u"[充值金额:-2.5元]退卡"_s);
        QVERIFY(!q.next());
    }

    // A card whose balance was never set (NULL, as data from another program may hold it) takes the
    // top-up as a balance of 0 would, instead of staying empty while the income is booked.
    void topUpOfAnEmptyBalance_data() { TestShop::addEngineRows(); }
    void topUpOfAnEmptyBalance()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"10"_s));
        // In SQL, NULL plus an amount is NULL again, so a plain addition would leave the card
        // empty. The expected 100 shows that the missing balance counts as 0.
        QVERIFY(shop.exec(u"update 会员库 set 卡内金额 = null where 会员卡号 = 'A1'"_s));
        const auto booked = TopUpBooking::book(
            shop.db(), {u"A1"_s, u"张三"_s, *Money::parse(u"100"_s), u"100"_s, {}, u"超级管理员"_s, Noon});
        QVERIFY2(booked.ok(), qPrintable(booked.failure().text));
        QCOMPARE(booked.value().value_or(Money()).toString(), u"100"_s);
        QCOMPARE(balanceOf(shop, u"A1"_s), u"100"_s);
    }

    // A top-up that fails says why and of what kind; no balance changes and no income row is added.
    void topUpBookingRefusedWritesNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byDatabase");
        // Both failures are of the kind Conflict; byDatabase tells the one the booking found
        // itself (no such card) from the one the database raised.
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            QTest::newRow(qPrintable(engine + u" card gone"_s))
                << engine << u"X9"_s << u"没有找到,请检查收入的是否正确!"_s << false;
            // A rule of this test's own that the income row breaks after the balance has changed.
            QTest::newRow(qPrintable(engine + u" failure part-way"_s))
                << engine << u"A1"_s << u"这条数据已经存在，没有保存。"_s << true;
        }
    }
    void topUpBookingRefusedWritesNothing()
    {
        QFETCH(QString, engine);
        QFETCH(QString, card);
        QFETCH(QString, text);
        QFETCH(bool, byDatabase);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"10"_s));
        // The card's one allowed income row. With the unique index made next, any further income
        // row for A1 breaks the rule, although the change of the balance before it succeeds.
        QVERIFY(shop.exec(u"insert into 收入记录 (项目, 金额, 会员卡号) values ('充值', 0, 'A1')"_s));
        QSqlQuery index(shop.db());
        QVERIFY2(index.exec(u"create unique index tst_once_income on 收入记录 (会员卡号)"_s),
                 qPrintable(index.lastError().text()));

        const auto booked =
            TopUpBooking::book(shop.db(), {card, u"张三"_s, *Money::parse(u"5"_s), u"5"_s, {}, u"超级管理员"_s, Noon});
        QVERIFY(!booked.ok());
        QCOMPARE(booked.failure().kind, Booking::FailureKind::Conflict);
        QCOMPARE(booked.failure().text, text);
        QCOMPARE(booked.failure().byDatabase, byDatabase);
        // The balance is back at 10 and not at 15, so the change made before the failure was
        // undone; the one income row counted below is the one put in by the test.
        QCOMPARE(balanceOf(shop, u"A1"_s), u"10"_s);
        QCOMPARE(count(shop, u"收入记录"_s), 1);
    }

    // A card removed at another counter after the look-up: the window says so only after its
    // transaction has ended, so another counter writes while the box is open.
    void topUpOfACardGoneHoldsNoLockWhileShown_data() { TestShop::addEngineRows(); }
    void topUpOfACardGoneHoldsNoLockWhileShown()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"A1"_s, u"张三"_s, u"10"_s));
        QVERIFY(addMember(shop, u"B2"_s, u"李四"_s, u"10"_s));
        MessageLog messages;
        THyChongZhiFm window;
        type(&window, u"卡号"_s, u"A1"_s);
        QTest::keyClick(line(&window, u"卡号"_s), Qt::Key_Return);
        keys(line(&window, u"充值金额"_s), u"50"_s);
        // Deleted after the look-up, so the window still believes in the card and finds out only
        // when it books.
        QCOMPARE(writeAsAnotherCounter(shop, u"delete from 会员库 where 会员卡号 = 'A1'"_s), QString());
        // Set up after the deletion and before the booking, so it is in place when the message
        // comes up. It writes to another member, whose new balance of 10 + 1 = 11 can be checked.
        WriteWhileShown other(messages, shop, u"update 会员库 set 卡内金额 = 卡内金额 + 10000 where 会员卡号 = 'B2'"_s);
        QVERIFY(!window.ChongZhi());
        QCOMPARE(messages.texts(), QStringList{u"没有找到,请检查收入的是否正确!"_s});
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Information);
        // Checked apart from the error: an empty error text would mean nothing if the write had
        // never been tried.
        QVERIFY(other.written);
        QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
        QCOMPARE(balanceOf(shop, u"B2"_s), u"11"_s);
        QCOMPARE(count(shop, u"收入记录"_s), 0);
    }

    // EXCEL: every column but the password; 打印: the member list report; 打印条码: one label per
    // member, read back from the printed page.
    void exportPrintAndLabels()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(addMember(shop, u"HY-0007"_s, u"张三"_s, u"12.5"_s));
        QVERIFY(addMember(shop, u"A1"_s, u"李四"_s, u"2"_s));
        // Without a where clause this gives both members the same recognisable password text,
        // which must not turn up in any row of the exported book.
        QVERIFY(shop.exec(u"update 会员库 set 密码 = 'secret-hash'"_s));
        TDmFm dm(Schema::isMoneyColumn);
        FakeSpreadsheet spreadsheet;
        MessageLog messages;
        ModalLog windows;
        THyKuFm list(nullptr);
        QVERIFY(waitReady(list));
        press(&list, u"EXCEL"_s);
        QCOMPARE(spreadsheet.opened.size(), 1);
        QString error;
        const auto book = Workbook::read(spreadsheet.opened.first(), &error);
        QVERIFY2(book, qPrintable(error));
        const QStringList header = book->row(1, book->lastColumn());
        QCOMPARE(header.size(), 17);
        QVERIFY(!header.contains(u"密码"_s));
        QCOMPARE(header.mid(0, 5), (QStringList{u"会员卡号"_s, u"会员姓名"_s, u"会员类型"_s, u"会员性别"_s, u"卡内金额"_s}));
        // One header row and two members.
        QCOMPARE(book->lastRow(), 3);
        for (int row = 1; row <= 3; ++row)
            QVERIFY(!book->row(row, book->lastColumn()).contains(u"secret-hash"_s));

        QTemporaryDir dir;
        const QString report = dir.filePath(u"report.pdf"_s);
        // The handler has to be queued before the button is pressed, since the preview opens
        // within the press; the file can be read as soon as press returns.
        windows.onNext(printPreviewTo(report));
        press(&list, u"打印"_s);
        const QString text = pdfText(report);
        for (const QString &caption : {u"会员卡号"_s, u"会员姓名"_s, u"性别"_s, u"会员类型"_s, u"卡内金额"_s,
                                       u"积分"_s, u"状态"_s, u"联系方式"_s, u"张三"_s, u"12.5"_s, u"13800000000"_s})
            QVERIFY2(text.contains(caption), qPrintable(caption + u" in "_s + text));
        // Both members live in 北京, so its absence shows that the address is left out of the
        // printed list.
        QVERIFY(!text.contains(u"北京"_s));

        const QString labels = dir.filePath(u"labels.pdf"_s);
        windows.onNext(printPreviewTo(labels));
        press(&list, u"打印条码"_s);
        // The barcodes are read back from the picture of the page, so this checks that they can be
        // scanned and not merely that something was drawn. The expected numbers are in sorted
        // order, as decodePdf returns them.
        QCOMPARE(decodePdf(labels), (QStringList{u"A1"_s, u"HY-0007"_s}));
        QVERIFY(pdfText(labels).contains(u"张三"_s));
        QVERIFY(messages.shown().isEmpty());
    }
};

// Supplies main with a QApplication, which the windows need, and runs the slots. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestMembers)
#include "tst_members.moc"
