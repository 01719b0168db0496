// The customer's slip: its layout on both rolls read back from a PDF, the [receipt] settings, and
// the desks printing it after a booking and again with 重印.
#include "bookings/RentalBooking.h"
#include "core/Receipt.h"
#include "platform/IniFile.h"
#include "platform/ReceiptPrinter.h"
#include "rental/RentUt.h"
#include "rental/ReturnUt.h"
#include "sales/SaleUt.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The content tests and the return desk's test share this moment. The second is a single digit, so
// the expected "18:05:09" also checks the zero padding.
const QDateTime Moment(QDate(2026, 12, 1), QTime(18, 5, 9));

// The parse result is dereferenced untested, so pass only literals that are valid amounts.
Money yuan(const QString &amount) { return *Money::parse(amount); }

// Any kind other than "rental" and "return" gives the sale. The kinds differ in the fields they
// leave unset: the rental has no payment, the return no order number, the sale no card balance.
Receipt::Content contentOf(const QString &kind)
{
    Receipt::Content c{.moment = Moment, .operatorName = u"小王"_s, .cardNumber = u"M1"_s, .memberName = u"张三"_s};
    if (kind == u"rental"_s) {
        c.title = u"出租单"_s;
        c.orderNumber = u"42"_s;
        // The total is not added up here but given below; the two items are chosen to agree with
        // it, 10 + 20.5 = 30.5.
        c.items = {{u"B01 三国演义"_s, yuan(u"10"_s)}, {u"C1 英雄"_s, yuan(u"20.5"_s)}};
        c.totals = {{u"押金合计"_s, yuan(u"30.5"_s)}};
        c.balanceAfter = yuan(u"12.5"_s);
    } else if (kind == u"return"_s) {
        c.title = u"归还单"_s;
        c.items = {{u"B01 三国演义 2天"_s, yuan(u"3"_s)}};
        c.totals = {{u"租金合计"_s, yuan(u"3"_s)}, {u"退还押金"_s, yuan(u"7"_s)}};
        c.payment = u"卡内扣除"_s;
        // A negative balance makes the minus sign pass through the layout and the PDF too.
        c.balanceAfter = yuan(u"-0.5"_s);
    } else {
        c.title = u"销售单"_s;
        c.orderNumber = u"7"_s;
        // Overwrites the member set above: a walk-in sale has the same word as card number and as
        // name.
        c.cardNumber = c.memberName = u"散客"_s;
        c.items = {{u"S9 笔记本 ×3"_s, yuan(u"7.5"_s)}};
        c.totals = {{u"金额合计"_s, yuan(u"7.5"_s)}};
        c.payment = u"现金支付"_s;
    }
    return c;
}

// The page width of the PDF's first page in millimetres, as pdfinfo reads it.
double pageWidthMm(const QString &pdf)
{
    // Needs pdfinfo on the search path. If it can't be started or prints nothing, the pattern
    // below finds no match and the result is 0, which fails the caller's width check.
    QProcess info;
    info.start(u"pdfinfo"_s, {pdf});
    info.waitForFinished(60000);
    const QRegularExpression size(u"Page size:\\s+([0-9.]+) x"_s);
    const auto match = size.match(QString::fromUtf8(info.readAllStandardOutput()));
    // The page size is in points, 72 to an inch of 25.4 mm: a 58 mm roll is about 164.4 points,
    // and 164.4 * 25.4 / 72 gives 58 again.
    return match.hasMatch() ? match.captured(1).toDouble() * 25.4 / 72 : 0;
}

// Drops line breaks as well as blanks, so neither wrapping on the narrow roll nor the gap before
// an amount affects a comparison. The text is taken by value because remove() changes it in place.
QString withoutBlanks(QString text) { return text.remove(QRegularExpression(u"\\s"_s)); }

// Records the slips sent to a printer while alive.
struct PrintedSlips
{
    // The sink keeps a pointer to this object, so the object must stay where it was built until
    // its destructor has run.
    PrintedSlips()
    {
        ReceiptPrinter::setSink([this](const ReceiptSlip &slip, const QString &printer) {
            // Each slip becomes one list: the printer's name first, then one entry per line. A
            // text "B1 三国 2天" with the amount "2" is stored as "B1 三国 2天 2"; trimming takes off
            // the blank left behind a line without an amount.
            QStringList texts{printer};
            for (const ReceiptSlip::Line &line : slip.lines())
                texts.append((line.text + u' ' + line.amount).trimmed());
            slips.append(texts);
        });
    }
    // An empty function replaces the sink, so that a slip printed later does not call into a
    // destroyed object.
    ~PrintedSlips() { ReceiptPrinter::setSink({}); }
    QList<QStringList> slips;
};

} // namespace

// The first tests build slips and settings directly from values, without a database. The desk
// tests book through the real windows on a test shop and catch what would go to the printer with
// PrintedSlips.
class TestReceipt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserConfig(); }
    // Runs after every data row, also when a failed check has left the test function early, so a
    // replaced clock does not reach the next row.
    void cleanup() { Clock::setSource({}); }

    // Each kind of slip on each roll: a page the roll's width, with every text of the booking on it.
    void slipReadsBackFromItsPdf_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("texts");
        // Expected texts are written without blanks because they are compared with the output of
        // withoutBlanks(); date and time therefore run together. These six belong on every slip.
        const QStringList shop{u"好书租赁"_s, u"地址:北京路1号"_s, u"电话:010-1234"_s, u"欢迎再次光临"_s,
                               u"日期:2026-12-0118:05:09"_s, u"操作员:小王"_s};
        // Two rolls times three kinds give six rows; the width in the tag keeps the names
        // distinct.
        for (int width : {58, 80}) {
            const QString w = QString::number(width);
            QTest::newRow(qPrintable(u"rental "_s + w))
                << u"rental"_s << width
                << shop + QStringList{u"出租单单号:42"_s, u"顾客:M1张三"_s, u"B01三国演义10"_s, u"C1英雄20.5"_s,
                                      u"押金合计30.5"_s, u"卡内余额12.5"_s};
            QTest::newRow(qPrintable(u"return "_s + w))
                << u"return"_s << width
                << shop + QStringList{u"归还单"_s, u"B01三国演义2天3"_s, u"租金合计3"_s, u"退还押金7"_s,
                                      u"支付方式:卡内扣除"_s, u"卡内余额-0.5"_s};
            // "×37.5" is the quantity ×3 followed directly by the amount 7.5, since the blank
            // between them is gone.
            QTest::newRow(qPrintable(u"sale "_s + w))
                << u"sale"_s << width
                << shop + QStringList{u"销售单单号:7"_s, u"顾客:散客"_s, u"S9笔记本×37.5"_s, u"金额合计7.5"_s,
                                      u"支付方式:现金支付"_s};
        }
    }
    void slipReadsBackFromItsPdf()
    {
        QFETCH(QString, kind);
        QFETCH(int, width);
        QFETCH(QStringList, texts);
        const Session::ShopTexts shop{.softName = u"好书租赁"_s, .tel = u"010-1234"_s, .addr = u"北京路1号"_s};
        // The printer name and the print choice keep their defaults: this slip is only laid out
        // and saved to a file.
        const ReceiptSlip slip = Receipt::slip(contentOf(kind), shop, {.rollWidthMm = width, .footer = u"欢迎再次光临"_s});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(u"slip.pdf"_s);
        QVERIFY(slip.saveAsPdf(pdf));
        // Half a millimetre leaves room for rounding to points, yet the two rolls, 22 mm apart,
        // can't be mistaken for each other.
        QVERIFY(qAbs(pageWidthMm(pdf) - width) < 0.5);
        // The slip's own lines are joined without separators to check the complete texts,
        // including the digits that the check on the PDF has to leave out.
        QString exact;
        for (const ReceiptSlip::Line &line : slip.lines())
            exact += withoutBlanks(line.text + line.amount);
        const QString read = withoutBlanks(pdfText(pdf));
        // pdftotext leaves out a digit right after a Latin letter in this font's runs ("M1" reads "M"),
        // though the page shows it: the PDF's text is checked without those digits.
        const QRegularExpression digitAfterLetter(u"(?<=[A-Za-z])[0-9]+"_s);
        for (const QString &expected : texts) {
            QVERIFY2(exact.contains(expected), qPrintable(expected + u" not on the slip: "_s + exact));
            // The digits are removed from a copy: "B01三国演义10" is looked up as "B三国演义10". The
            // amount stays, as it follows a Chinese character and not a Latin letter.
            QVERIFY2(read.contains(QString(expected).remove(digitAfterLetter)), qPrintable(expected + u" not in "_s + read));
        }
        // contentOf() sets no balance for the sale, so the balance line must be missing there and
        // present on the other two.
        QCOMPARE(exact.contains(u"卡内余额"_s), kind != u"sale"_s);
    }

    // The shop's texts never set ("0") and a missing footer leave no empty line on the slip.
    void unsetShopTextsAreLeftOut()
    {
        const Session::ShopTexts shop{.softName = u"0"_s, .tel = u"0"_s, .addr = u""_s};
        // With default settings the roll is 80 mm wide and there is no footer.
        const ReceiptSlip slip = Receipt::slip(contentOf(u"sale"_s), shop, {});
        QCOMPARE(slip.rollWidthMm(), 80);
        for (const ReceiptSlip::Line &line : slip.lines()) {
            QVERIFY(line.kind != ReceiptSlip::Line::Kind::Heading);
            QVERIFY2(!line.text.startsWith(u"电话"_s) && !line.text.startsWith(u"地址"_s), qPrintable(line.text));
        }
        // The payment must be the very last line, so not even a blank footer line may follow it.
        // The text is compared unstripped, hence the blank after the colon.
        QCOMPARE(slip.lines().last().text, u"支付方式: 现金支付"_s);
    }

    void settingsFromTheIniFile_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<int>("width");
        // The enum travels through the test table as an int and is cast on both sides of the
        // comparison.
        QTest::addColumn<int>("when");
        QTest::addColumn<QString>("footer");
        QTest::newRow("missing") << QStringList{} << QString() << 80 << int(Receipt::When::Never) << QString();
        // The blanks around the printer's name must be gone from the result, and "Always" with a
        // capital must be understood like "always".
        QTest::newRow("narrow, always")
            << QStringList{u"printer= POS-58 "_s, u"width=58"_s, u"print=Always"_s, u"footer=谢谢惠顾"_s} << u"POS-58"_s
            << 58 << int(Receipt::When::Always) << u"谢谢惠顾"_s;
        QTest::newRow("ask") << QStringList{u"width=80"_s, u"print=ask"_s} << QString() << 80 << int(Receipt::When::Ask)
                             << QString();
        // A width other than the known rolls falls back to 80, not to the nearest one, and an
        // unknown word for print means never.
        QTest::newRow("unknown values") << QStringList{u"width=76"_s, u"print=sometimes"_s} << QString() << 80
                                        << int(Receipt::When::Never) << QString();
    }
    void settingsFromTheIniFile()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, printer);
        QFETCH(int, width);
        QFETCH(int, when);
        QFETCH(QString, footer);
        QTemporaryDir dir;
        IniFile ini(dir.filePath(u"de.ini"_s));
        // Splits at the first "=" only: " POS-58 " reaches the file with its blanks, and further
        // equals signs would stay in the value. The row "missing" has no lines, so nothing is
        // written and the defaults must come back.
        for (const QString &line : lines)
            QVERIFY(ini.setValue(u"receipt"_s, line.section(u'=', 0, 0), line.section(u'=', 1)));
        const Receipt::Settings settings = Receipt::settings(ini);
        QCOMPARE(settings.printerName, printer);
        QCOMPARE(settings.rollWidthMm, width);
        QCOMPARE(int(settings.when), when);
        QCOMPARE(settings.footer, footer);
    }

    // After a return the desk prints the slip, asks first or does not, as de.ini says; 重印 prints the
    // last slip again, also after the desk was opened again. The slip gives the card's balance after
    // the return.
    void returnDeskPrintsAsTheShopSetIt_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("print");
        // The reply given to the desk's question; it has no effect in the rows where no question
        // is expected.
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("messages");
        // Slips printed by the return itself, before 重印 is pressed.
        QTest::addColumn<int>("printed");
        for (const char *engine : {"embedded", "postgres"}) {
            const QString e = QString::fromLatin1(engine);
            QTest::newRow(qPrintable(e + u"/always"_s)) << e << u"always"_s << false << QStringList{u"完成!"_s} << 1;
            QTest::newRow(qPrintable(e + u"/ask, yes"_s))
                << e << u"ask"_s << true << QStringList{u"完成!"_s, u"是否打印小票?"_s} << 1;
            QTest::newRow(qPrintable(e + u"/ask, no"_s))
                << e << u"ask"_s << false << QStringList{u"完成!"_s, u"是否打印小票?"_s} << 0;
            QTest::newRow(qPrintable(e + u"/never"_s)) << e << u"never"_s << false << QStringList{u"完成!"_s} << 0;
        }
    }
    void returnDeskPrintsAsTheShopSetIt()
    {
        QFETCH(QString, engine);
        QFETCH(QString, print);
        QFETCH(bool, answer);
        QFETCH(QStringList, messages);
        QFETCH(int, printed);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 出租库 (条形码, 商品名称, 商品类型, py, 定价, 状态, 借出次数) "
                          "values ('B1', '三国', '普通', 'SG', 0, '待租', 0)"_s));
        QVERIFY(shop.exec(u"insert into 会员库 (会员卡号, 会员姓名, 会员类型, 卡内金额, 状态) "
                          "values ('M1', '张三', '散客', ?, '正常')"_s,
                          {yuan(u"12.5"_s).toVariant()}));
        // Deposit 10, rent 1 a day, booked exactly two days before the stopped clock, so the
        // return counts two days.
        QVERIFY(RentalBooking::book(shop.db(), {{{u"B1"_s, u"三国"_s, u"SG"_s, yuan(u"10"_s), yuan(u"1"_s)}},
                                                u"M1"_s, u"张三"_s, true, u"超级管理员"_s,
                                                Moment.addDays(-2)})
                    .ok());
        QVERIFY(Session::settings().setValue(u"receipt"_s, u"print"_s, print));
        QVERIFY(Session::settings().setValue(u"receipt"_s, u"printer"_s, u"POS-80"_s));

        StoppedClock clock(Moment);
        // Declared before the desk and so destroyed after it: the sink is in place for the desk's
        // whole life.
        PrintedSlips slips;
        MessageLog log;
        TReturnFm desk;
        enter(&desk, u"会员卡号"_s, u"M1"_s);
        desk.findChild<QComboBox *>(u"支付方式"_s)->setCurrentText(u"卡内扣除"_s);
        enter(&desk, u"条形码"_s, u"B1"_s);
        // The answer must be set before commit(), which asks its question while it runs.
        log.answer(answer);
        QVERIFY(desk.commit());
        QCOMPARE(log.texts(), messages);
        QCOMPARE(slips.slips.size(), printed);
        QVERIFY(desk.lastReceipt().lines().size() > 0);   // kept for 重印 whether printed or not
        // The button prints whatever the setting or the answer was: with "never" the count goes
        // from 0 to 1.
        button(&desk, u"重印"_s)->click();
        QCOMPARE(slips.slips.size(), printed + 1);
        const QStringList &slip = slips.slips.last();
        QCOMPARE(slip.first(), u"POS-80"_s);
        // Two days at 1 make the rent 2, the deposit returned is 10 - 2 = 8, and the card ends at
        // 12.5 - 2 = 10.5. The list compares whole entries, so each text must match a complete
        // line, blanks included.
        for (const QString &text : {u"归还单"_s, u"日期: 2026-12-01 18:05:09"_s, u"操作员: 超级管理员"_s,
                                    u"顾客: M1 张三"_s, u"B1 三国 2天 2"_s, u"租金合计 2"_s, u"退还押金 8"_s,
                                    u"支付方式: 卡内扣除"_s, u"卡内余额 10.5"_s})
            QVERIFY2(slip.contains(text), qPrintable(text + u" not in "_s + slip.join(u" | "_s)));
        TReturnFm reopened;   // the desk closed and opened again still has it
        button(&reopened, u"重印"_s)->click();
        QCOMPARE(slips.slips.size(), printed + 2);
        QCOMPARE(slips.slips.last(), slip);
    }

    // The rental desk's slip carries the order number the rental was booked under.
    void rentalDeskSlipHasTheOrderNumber_data() { TestShop::addEngineRows(); }
    void rentalDeskSlipHasTheOrderNumber()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 出租库 (条形码, 商品名称, 商品类型, py, 定价, 状态, 借出次数) "
                          "values ('B1', '三国', '普通', 'SG', 0, '待租', 0)"_s));
        // The stored number is the last one used: from 41 the next rental gets 42.
        QVERIFY(shop.exec(u"update 系统信息 set 出租单号 = '41'"_s));
        // Sets the deposit for every type. The item's own price is 0, so the 10 on the slip can
        // only come from here.
        QVERIFY(shop.exec(u"update 商品类型 set 押金 = ?"_s, {yuan(u"10"_s).toVariant()}));
        QVERIFY(Session::settings().setValue(u"receipt"_s, u"print"_s, u"always"_s));
        PrintedSlips slips;
        MessageLog log;
        TRentFm desk;
        enter(&desk, u"条形码"_s, u"B1"_s);
        log.answer(true);
        QVERIFY(desk.commit());
        QCOMPARE(slips.slips.size(), 1);
        QVERIFY2(slips.slips.first().contains(u"出租单  单号: 42"_s), qPrintable(slips.slips.first().join(u" | "_s)));
        QVERIFY(slips.slips.first().contains(u"B1 三国 10"_s));
        // No card was entered at the desk, so the slip names the walk-in customer, and just once.
        QVERIFY(slips.slips.first().contains(u"顾客: 散客"_s));
    }

    // The sales desk's slip: the order number, each line with its quantity, the total and the payment.
    void saleDeskSlipHasTheSale_data() { TestShop::addEngineRows(); }
    void saleDeskSlipHasTheSale()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 销售库 (条形码, 商品名称, 商品类型, 定价, 库存, 存放位置) "
                          "values ('S9', '笔记本', '普通', ?, 5, '默认位置')"_s,
                          {yuan(u"2.5"_s).toVariant()}));
        QVERIFY(Session::settings().setValue(u"receipt"_s, u"print"_s, u"always"_s));
        PrintedSlips slips;
        MessageLog log;
        TSaleFm desk;
        desk.show();
        enter(&desk, u"条形码"_s, u"S9"_s);
        log.answer(true);
        // One scan of the barcode sells one piece, hence ×1 and a total equal to the price of 2.5.
        // No payment was chosen, so the slip shows the desk's initial one, cash.
        QVERIFY(desk.sell());
        QCOMPARE(slips.slips.size(), 1);
        const QStringList &slip = slips.slips.first();
        for (const QString &text : {u"销售单  单号: 1"_s, u"S9 笔记本 ×1 2.5"_s, u"金额合计 2.5"_s, u"支付方式: 现金支付"_s})
            QVERIFY2(slip.contains(text), qPrintable(text + u" not in "_s + slip.join(u" | "_s)));
    }
};

// Supplies a main() with the application object that the windows need. The moc output is included
// after it because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestReceipt)
#include "tst_receipt.moc"
