// The rental stock: its list with search, deletion, export, printouts and the copy into the sales
// stock; the entry of single items and whole sets, the edit window and the pictures; on both engines.
#include "app/MUt.h"
#include "bookings/RentalItemBooking.h"
#include "core/Schema.h"
#include "core/hs.h"
#include "platform/CheckedSave.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/DmUt.h"
#include "platform/Money.h"
#include "platform/Spreadsheet.h"
#include "rental/RentAddUt.h"
#include "rental/RentEditPicUt.h"
#include "rental/RentEditUt.h"
#include "rental/RentGoods.h"
#include "rental/RentKuUt.h"
#include "support/TestSupport.h"
#include "support/TextPrinter.h"
#include "support/WindowDriver.h"
#include "support/Workbook.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the rental stock's windows and its entry booking as a user at the counter would, then
// checks both what the screen shows and what the database holds. A test opens a shop on one
// engine, logs in, puts its rows in place and then creates the window, since lists and grid are
// filled from the database. Messages and modal dialogs are caught by logs that must exist before
// the action that raises them; a wanted dialog answer is queued first, because the press returns
// after the dialog has closed. Grid contents may be read once the grid reports ready. The helpers
// here find widgets by name or caption and read rows back through separate queries.
const QDateTime Noon(QDate(2026, 12, 15), QTime(12, 0));

QComboBox *combo(QWidget *w, const QString &name) { return w->findChild<QComboBox *>(name); }

QCheckBox *checkBox(QWidget *w, const QString &text)
{
    for (QCheckBox *box : w->findChildren<QCheckBox *>()) {
        if (box->text() == text)
            return box;
    }
    return nullptr;
}

// Takes the first button with this caption. A missing button marks the test as failed, but QFAIL
// leaves this helper alone, so the calling test runs on to its next check.
void click(QWidget *w, const QString &text)
{
    for (QPushButton *button : w->findChildren<QPushButton *>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable(u"no button "_s + text));
}

// The entry window filled with one item of type 小说 at the price 12.5.
void fillItem(TRentAddFm &add, const QString &barcode, const QString &title)
{
    box(&add, u"条形码"_s)->setText(barcode);
    box(&add, u"商品名称"_s)->setText(title);
    combo(&add, u"商品类型"_s)->setEditText(u"小说"_s);
    box(&add, u"定价"_s)->setText(u"12.5"_s);
}

// Switches set entry on before giving the count, as a user has to: the count box of a new window
// is disabled.
void setEntry(TRentAddFm &add, const QString &count)
{
    checkBox(&add, u"书籍成套录入/电视剧多集录入"_s)->setChecked(true);
    box(&add, u"册/集"_s)->setText(count);
}

// Keeps the event loop running until the grid has its rows, for 20 seconds at most. A timeout
// gives false, so callers wrap the call in QVERIFY instead of reading a half-filled grid.
bool waitReady(TRentKuFm &window)
{
    return QTest::qWaitFor([&] { return window.grid()->isReady(); }, 20000);
}

// Collects the first column of the grid and sorts it by character code, so comparisons do not
// depend on the order of the rows. Where a test uses an index of this list as a grid row, it
// relies on the grid listing its rows in the same order.
QStringList shownBarcodes(TRentKuFm &window)
{
    QStringList codes;
    const auto rows = window.grid()->shownRows(DataGridRows::Form::Stored);
    rows->forEachRow([&](const QVariantList &row) {
        codes.append(row.value(0).toString());
        return true;
    });
    codes.sort();
    return codes;
}

// Starts the search and returns without waiting. Call waitReady() before reading the rows, or the
// result may still be the list from before.
void search(TRentKuFm &window, const QString &column, const QString &text)
{
    combo(&window, u"字段"_s)->setCurrentText(column);
    box(&window, u"查找内容"_s)->setText(text);
    window.find();
}

// The table name goes straight into the SQL text, since a name cannot be a bound value; pass fixed
// names. The order is the database's own text order, which matters when the result is compared
// with a list sorted in Qt.
QStringList barcodes(TestShop &shop, const QString &table)
{
    QStringList codes;
    QSqlQuery q(shop.db());
    q.exec(u"select 条形码 from "_s + table + u" order by 条形码"_s);
    while (q.next())
        codes.append(q.value(0).toString());
    return codes;
}

// Gives the stored row as a copy that outlives the query, or an empty record when the barcode is
// not found. Reading a field of an empty record yields an empty text, so a test expecting an empty
// text should also check a filled column.
QSqlRecord item(TestShop &shop, const QString &barcode)
{
    QSqlQuery q(shop.db());
    q.prepare(u"select * from 出租库 where 条形码 = ?"_s);
    q.addBindValue(barcode);
    if (!q.exec() || !q.next())
        return {};
    return q.record();
}

// Puts items into the stock the way the entry window does, without the window.
bool stock(TestShop &shop, const QStringList &codes, const QString &title = u"三国演义"_s,
           const QVariant &picture = QVariant(QMetaType::fromType<QByteArray>()))
{
    // Rows are inserted one by one without a transaction: if one fails, those before it stay and
    // the result is false.
    for (const QString &code : codes) {
        // The search code is SGYY whatever title is passed, and the price is 25.5. With the
        // default picture, a null of byte array type is bound, so the column holds NULL and not an
        // empty value.
        if (!shop.exec(u"insert into 出租库 (条形码, 商品名称, 商品类型, py, 定价, 状态, 借出次数, 登记日期, "
                       "登记人, 介质, pic) values (?, ?, '小说', 'SGYY', ?, '待租', 0, ?, '超级管理员', '', ?)"_s,
                       {code, title, Money::parse(u"25.5"_s)->toVariant(), Noon, picture}))
            return false;
    }
    return true;
}

// A statement that changes the schema (not prepared: the server prepares no such statement).
bool ddl(TestShop &shop, const QString &sql)
{
    QSqlQuery q(shop.db());
    return q.exec(sql);
}

// From now on the database refuses to store an item with the barcode.
bool refuseInsertOf(TestShop &shop, const QString &barcode)
{
    // The barcode is written into the trigger text because a trigger body takes no bound values.
    // Here raise(abort) undoes the refused insert alone and leaves the transaction open with the
    // earlier rows in it, so a booking has to roll those back itself.
    if (!shop.isPostgres()) {
        return ddl(shop, u"create trigger refuse_item before insert on 出租库 when new.条形码 = '%1' "
                          "begin select raise(abort, 'refused'); end"_s.arg(barcode));
    }
    // PostgreSQL needs the function before the trigger that calls it, hence the order of the two
    // statements. Returning new lets the other rows through; a null from a before trigger would
    // silently skip them.
    return ddl(shop, u"create function refuse_item() returns trigger language plpgsql as $$ begin "
                     "if new.条形码 = '%1' then raise exception 'refused'; end if; return new; end $$"_s.arg(barcode))
           && ddl(shop, u"create trigger refuse_item before insert on 出租库 for each row execute function refuse_item()"_s);
}

// A picture file of exactly the given size: a PNG padded at its end (readers stop at its last chunk).
QString pictureFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath(name);
    if (!image.save(path, "PNG"))
        return {};
    QFile file(path);
    // Padding can lengthen a file but not shorten it, so an image already larger than the wanted
    // size gives an empty path.
    if (!file.open(QIODevice::Append) || file.size() > size)
        return {};
    // Fills the gap with zero bytes: a PNG of 150 bytes asked to be 2000 gets 1850 more. The data
    // reaches the disk when the QFile closes on return, before the caller uses the path.
    file.write(QByteArray(size - file.size(), '\0'));
    return path;
}

// Prints the report of a preview window on the printer.
std::function<int(QDialog *)> renderTo(QPrinter *printer)
{
    // Builds an answer for the next modal dialog. It emits the signal with which a preview asks
    // for its pages, so the report draws on the given printer. The printer is held as a bare
    // pointer and must outlive the dialog. A dialog of another kind is rejected with nothing
    // printed.
    return [printer](QDialog *dialog) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(dialog);
        if (!preview)
            return int(QDialog::Rejected);
        Q_EMIT preview->paintRequested(printer);
        return int(QDialog::Rejected);
    };
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits up to two minutes. A program that cannot be started ends up here too, and the text
    // returned in place of the output then appears in the failed comparison.
    if (!process.waitForFinished(120000))
        return u"<"_s + program + u" did not finish>"_s;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The codes zbarimg reads from the pages of a PDF, sorted.
QStringList decodedLabels(const QString &pdf, const QTemporaryDir &dir)
{
    // Turns the pages into images named after the prefix page, which the loop below picks up by
    // pattern. Page images left in the folder by an earlier call would be read again, so give each
    // PDF its own folder.
    run(u"pdftoppm"_s, {u"-r"_s, u"200"_s, u"-gray"_s, u"-png"_s, pdf, dir.filePath(u"page"_s)});
    QStringList found;
    for (const QFileInfo &page : QDir(dir.path()).entryInfoList({u"page*.png"_s}))
        found += run(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, page.filePath()}).split(u'\n', Qt::SkipEmptyParts);
    // The order in which codes are found follows the scanner and not the labels, so the result is
    // sorted before it is compared.
    found.sort();
    return found;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and _data at its end. Tests
// share no shop: each one that needs a database builds its own, and many compare the whole table,
// so they count on the stock holding nothing but what they put there.
class TestRentStock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. Test mode moves the standard paths to separate folders, so
    // the settings of the person running the tests are not touched.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        isolateUserConfig();
    }

    // The code takes the title in units of two bytes, with a Chinese character filling one unit
    // and an ASCII character half of one. A unit that is no Chinese character gives a space and a
    // single byte left at the end gives nothing. So the five bytes of abcde give two spaces, and
    // in a三国 the leading letter shifts the cut into the middle of both characters, which again
    // leaves two spaces.
    void searchCode_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("code");
        QTest::newRow("Chinese") << u"三国演义"_s << u"SGYY"_s;
        QTest::newRow("ASCII: a space per two bytes") << u"abcde"_s << u"  "_s;
        QTest::newRow("even ASCII before Chinese") << u"ab三国"_s << u" SG"_s;
        QTest::newRow("odd ASCII shifts the pairs") << u"a三国"_s << u"  "_s;
        QTest::newRow("digits after Chinese") << u"西游记2"_s << u"XYJ"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void searchCode()
    {
        QFETCH(QString, title);
        QFETCH(QString, code);
        QCOMPARE(PinyinCode(title), code);
    }

    void entersOneItem_data() { TestShop::addEngineRows(); }
    void entersOneItem()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 商品类型 (名称, 每日租金, 押金) values ('小说', 5000, 100000)"_s));
        // The places must be stored before the window is created, which fills its list from them;
        // the check on B架 below finds it as the last entry.
        QVERIFY(shop.exec(u"insert into 存放位置 (名称) values ('A架'), ('B架')"_s));
        // The clock stands at noon so that the check on the registration date can tell a stored
        // midnight from a stored time of day.
        StoppedClock clock(Noon);
        MessageLog messages;
        TRentAddFm add;
        QCOMPARE(add.windowTitle(), u"新增商品-出租库"_s);
        QCOMPARE(box(&add, u"定价"_s)->text(), u"0"_s);
        QCOMPARE(combo(&add, u"存放位置"_s)->findText(u"B架"_s), combo(&add, u"存放位置"_s)->count() - 1);
        QVERIFY(!box(&add, u"册/集"_s)->isEnabled());

        // The four bold boxes are required.
        box(&add, u"条形码"_s)->setText(u" A001 "_s);
        // With the barcode alone filled in, saving is refused and nothing is stored; the same
        // window is then completed and saved below.
        QVERIFY(!add.save());
        QCOMPARE(messages.texts(), QStringList{u"字体加重的项目必须填写!"_s});

        // The title is typed key by key here, and the search code has to be there at once, before
        // any save.
        keys(box(&add, u"商品名称"_s), u"三国演义"_s);
        QCOMPARE(add.searchCode(), u"SGYY"_s);
        combo(&add, u"商品类型"_s)->setEditText(u"小说"_s);
        box(&add, u"定价"_s)->setText(u"25.5"_s);
        combo(&add, u"存放位置"_s)->setEditText(u"C架"_s);   // typed, not in the list: stored as typed
        box(&add, u"作者"_s)->setText(u" 罗贯中 "_s);
        add.findChild<QPlainTextEdit *>(u"简介"_s)->setPlainText(u" 四大名著 "_s);
        messages.clear();
        QVERIFY(add.save());
        QCOMPARE(messages.texts(), QStringList{u"保存成功!"_s});

        // The row is looked up without the spaces typed around the barcode. Barcode and author are
        // stored trimmed, while the description further down keeps its outer spaces.
        const QSqlRecord row = item(shop, u"A001"_s);
        QVERIFY(!row.isEmpty());
        QCOMPARE(row.value(u"商品名称"_s).toString(), u"三国演义"_s);
        QCOMPARE(row.value(u"商品类型"_s).toString(), u"小说"_s);
        QCOMPARE(row.value(u"py"_s).toString(), u"SGYY"_s);
        QCOMPARE(Money::fromStored(row.value(u"定价"_s)).toString(), u"25.5"_s);
        QCOMPARE(row.value(u"作者"_s).toString(), u"罗贯中"_s);
        QCOMPARE(row.value(u"存放位置"_s).toString(), u"C架"_s);
        QCOMPARE(row.value(u"简介"_s).toString(), u" 四大名著 "_s);
        QCOMPARE(row.value(u"状态"_s).toString(), u"待租"_s);
        QCOMPARE(row.value(u"借出次数"_s).toInt(), 0);
        // Only the day is kept: noon on the stopped clock is stored as midnight of the same date.
        QCOMPARE(row.value(u"登记日期"_s).toDateTime(), Clock::midnight(Noon.date()));
        QCOMPARE(row.value(u"登记人"_s).toString(), u"超级管理员"_s);
        QCOMPARE(row.value(u"介质"_s).toString(), QString());
        // An item without a picture holds NULL, which is what the lists and the edit window have
        // to cope with.
        QVERIFY(row.value(u"pic"_s).isNull());

        // Without 保存完成后清空 every box keeps its value; a second save is a duplicate and refused.
        QCOMPARE(box(&add, u"条形码"_s)->text(), u" A001 "_s);
        messages.clear();
        QVERIFY(!add.save());
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().kind, Messages::Kind::Error);
        QVERIFY(messages.last().contains(u"A001"_s));
        // The refused duplicate has neither replaced the first item nor added a second row.
        QCOMPARE(barcodes(shop, u"出租库"_s), QStringList{u"A001"_s});
    }

    void clearAfterSavingKeepsPictureAndLists_data() { TestShop::addEngineRows(); }
    void clearAfterSavingKeepsPictureAndLists()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The publisher is stored before the window opens so that the list has one entry, which
        // must still be there after clearing.
        QVERIFY(shop.exec(u"insert into 出版社 (名称) values ('中华书局')"_s));
        QTemporaryDir dir;
        const QString png = pictureFile(dir, u"cover.png"_s, 2000);
        MessageLog messages;
        ModalLog modals;
        TRentAddFm add;
        // The choice is queued before the click, because the click does not return until the file
        // dialog is closed.
        modals.onNext(chooseFile(png));
        click(&add, u"选择图片"_s);
        fillItem(add, u"A001"_s, u"水浒传"_s);
        combo(&add, u"出版社"_s)->setEditText(u"中华书局"_s);
        checkBox(&add, u"保存完成后清空"_s)->setChecked(true);
        QVERIFY(add.save());

        for (const QString &name : {u"条形码"_s, u"商品名称"_s, u"作者"_s})
            QCOMPARE(box(&add, name)->text(), QString());
        // The price goes back to its starting text of 0 and not to an empty box, just as in a new
        // window.
        QCOMPARE(box(&add, u"定价"_s)->text(), u"0"_s);
        QCOMPARE(combo(&add, u"出版社"_s)->currentText(), QString());
        // Clearing empties the text of the box but keeps its one list entry.
        QCOMPARE(combo(&add, u"出版社"_s)->count(), 1);
        QVERIFY(checkBox(&add, u"保存完成后清空"_s)->isChecked());
        QCOMPARE(add.searchCode(), QString());

        // The picture stays in the box and goes into the next item; it was stored as a bitmap.
        fillItem(add, u"A002"_s, u"红楼梦"_s);
        QVERIFY(add.save());
        const QByteArray first = item(shop, u"A001"_s).value(u"pic"_s).toByteArray();
        // BM is the signature at the start of a bitmap file, so the chosen PNG was converted
        // before it was stored.
        QVERIFY(first.startsWith("BM"));
        QCOMPARE(item(shop, u"A002"_s).value(u"pic"_s).toByteArray(), first);
        // The publisher was emptied after the first save and not filled in again, so it must not
        // carry over to the second item as the picture does.
        QCOMPARE(item(shop, u"A002"_s).value(u"出版社"_s).toString(), QString());
        QCOMPARE(messages.texts(), (QStringList{u"保存成功!"_s, u"保存成功!"_s}));
        // The conversion must leave no temporary file in the working folder.
        QVERIFY(!QFile::exists(u"temp.bmp"_s));
    }

    void entersASet_data() { TestShop::addEngineRows(); }
    void entersASet()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        TRentAddFm add;
        fillItem(add, u"B01"_s, u"射雕英雄传"_s);
        // A set needs at least two volumes. No count, 1 and 0 are refused one after the other with
        // the same text, which makes the three messages compared below.
        for (const QString &count : {QString(), u"1"_s, u"0"_s}) {
            setEntry(add, count);
            QVERIFY(!add.save());
        }
        QCOMPARE(messages.texts(), QStringList(3, u"请确保填写册/集的数量并且要大于1 "_s));
        QVERIFY(barcodes(shop, u"出租库"_s).isEmpty());

        messages.clear();
        setEntry(add, u"12"_s);
        QVERIFY(add.save());
        QCOMPARE(messages.texts(), QStringList{u"保存成功!"_s});
        // Volumes are numbered from 1 without leading zeros. Both sides are in text order, so
        // B01-10, B01-11 and B01-12 come between B01-1 and B01-2.
        QStringList expected;
        for (int n = 1; n <= 12; ++n)
            expected.append(u"B01-%1"_s.arg(n));
        expected.sort();
        QCOMPARE(barcodes(shop, u"出租库"_s), expected);
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select count(distinct 商品名称), count(distinct py), count(distinct 定价) from 出租库"_s));
        QVERIFY(q.next());
        // One title, one search code and one price across the twelve volumes add up to 3; a volume
        // with a differing value would raise the sum.
        QCOMPARE(q.value(0).toInt() + q.value(1).toInt() + q.value(2).toInt(), 3);
    }

    void setWithATakenBarcodeLeavesNothing_data() { TestShop::addEngineRows(); }
    void setWithATakenBarcodeLeavesNothing()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The taken barcode lies in the middle of the set B02-1 to B02-5, so volumes that come
        // before it would be left behind if the set were not stored as a whole or not at all.
        QVERIFY(stock(shop, {u"B02-3"_s}));
        MessageLog messages;
        TRentAddFm add;
        fillItem(add, u"B02"_s, u"天龙八部"_s);
        setEntry(add, u"5"_s);
        QVERIFY(!add.save());
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().kind, Messages::Kind::Error);
        QVERIFY2(messages.last().contains(u"B02-3"_s), qPrintable(messages.last()));
        QCOMPARE(barcodes(shop, u"出租库"_s), QStringList{u"B02-3"_s});

        // The window is still usable: the next save on the same connection goes through.
        messages.clear();
        box(&add, u"条形码"_s)->setText(u"B03"_s);
        QVERIFY(add.save());
        // Set entry with five volumes is still switched on, so the one old row and B03-1 to B03-5
        // make six. PostgreSQL refuses further statements in a failed transaction until it is
        // rolled back, so this save also shows that the failed one was ended.
        QCOMPARE(barcodes(shop, u"出租库"_s).size(), 6);
    }

    // The entry booking on its own: every volume of a set with the operator and the day it is given,
    // or none of them when one barcode is taken or the database refuses one part-way; why in Chinese.
    void entryBooking_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("taken");      // a barcode in the stock before
        QTest::addColumn<QString>("refused");    // a barcode the database refuses
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("failure");    // the text, or its start; empty when booked
        // The engines are listed here because each is combined with three cases, and the further
        // columns have to follow the engine in the same row.
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            // Returns the new row by reference with the engine already in it, so that the caller
            // can append the remaining columns in their declared order.
            auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(engine + u' ' + QLatin1StringView(name))) << engine; };
            // The kind of -1 is a filler: a case with no failure text is expected to be booked,
            // and its kind is not compared.
            row("booked") << QString() << QString() << -1 << QString();
            row("barcode taken") << u"S-2"_s << QString() << int(Booking::FailureKind::Conflict)
                                 << u"条形码 S-2 已经存在，没有保存任何商品!"_s;
            row("refused part-way") << QString() << u"S-3"_s << int(Booking::FailureKind::Failed)
                                    << u"数据库操作失败: "_s;
        }
    }
    void entryBooking()
    {
        QFETCH(QString, engine);
        QFETCH(QString, taken);
        QFETCH(QString, refused);
        QFETCH(int, kind);
        QFETCH(QString, failure);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        if (!taken.isEmpty())
            QVERIFY(stock(shop, {taken}));
        // S-3 is the last of the three volumes, so the refusal strikes after S-1 and S-2 have been
        // given, and both have to disappear again.
        if (!refused.isEmpty())
            QVERIFY(refuseInsertOf(shop, refused));
        // A time with hours, minutes and seconds, so that the stored date can be seen to have lost
        // them.
        const QDateTime moment(QDate(2026, 3, 4), QTime(15, 16, 17));
        // One set of fields shared by three barcodes. The booking takes the search code as given,
        // and the spaces around the description are part of the data and must survive.
        const RentalItemBooking::Goods goods{{u"S-1"_s, u"S-2"_s, u"S-3"_s}, u"天龙八部"_s, u"小说"_s, u"TLBB"_s,
                                             *Money::parse(u"25.5"_s), u"金庸"_s, u"A架"_s, u"三联书店"_s,
                                             u"新华书店"_s, u" 武侠 "_s, QByteArray("BM picture")};
        const auto booked = RentalItemBooking::enter(shop.db(), goods, u"店员甲"_s, moment);
        // An empty failure text marks the case that succeeds. The other cases end inside this
        // branch.
        if (!failure.isEmpty()) {
            QVERIFY(!booked.ok());
            QCOMPARE(int(booked.failure().kind), kind);
            // Compares the start only, because after the fixed Chinese words comes the database's
            // own message, which differs between the engines.
            QVERIFY2(booked.failure().text.startsWith(failure), qPrintable(booked.failure().text));
            // What was in the stock before must be all that is there now: the one taken barcode,
            // or nothing.
            QCOMPARE(barcodes(shop, u"出租库"_s), taken.isEmpty() ? QStringList() : QStringList{taken});
            return;
        }
        QVERIFY(booked.ok());
        QCOMPARE(barcodes(shop, u"出租库"_s), (QStringList{u"S-1"_s, u"S-2"_s, u"S-3"_s}));
        // Reads the last volume, to show that the shared fields reach the end of the set and not
        // just its first row.
        const QSqlRecord row = item(shop, u"S-3"_s);
        const QList<std::pair<QString, QString>> texts = {
            {u"商品名称"_s, u"天龙八部"_s}, {u"商品类型"_s, u"小说"_s}, {u"py"_s, u"TLBB"_s}, {u"作者"_s, u"金庸"_s},
            {u"存放位置"_s, u"A架"_s}, {u"出版社"_s, u"三联书店"_s}, {u"供应商"_s, u"新华书店"_s},
            {u"简介"_s, u" 武侠 "_s}, {u"状态"_s, u"待租"_s}, {u"登记人"_s, u"店员甲"_s}, {u"介质"_s, QString()}};
        for (const auto &[column, value] : texts)
            QCOMPARE(row.value(column).toString(), value);
        QCOMPARE(Money::fromStored(row.value(u"定价"_s)).toString(), u"25.5"_s);
        QCOMPARE(row.value(u"借出次数"_s).toInt(), 0);
        QCOMPARE(row.value(u"登记日期"_s).toDateTime(), QDateTime(moment.date(), QTime(0, 0)));
        QCOMPARE(row.value(u"pic"_s).toByteArray(), QByteArray("BM picture"));
    }

    void pictureSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("refusal");
        // The limit itself is still accepted: 2 × 1048576 = 2097152 bytes pass and 2097153 are
        // refused. The refusal shows the size rounded to two places, so one byte too many reads as
        // 2.00MB.
        QTest::newRow("exactly 2 MB") << qint64(2 * 1048576) << QString();
        QTest::newRow("one byte more") << qint64(2 * 1048576 + 1)
                                       << u"添加失败:图片文件不能超过2MB,您选择的文件大小为:2.00MB"_s;
        QTest::newRow("3.5 MB") << qint64(3.5 * 1048576)
                                << u"添加失败:图片文件不能超过2MB,您选择的文件大小为:3.50MB"_s;
    }
    void pictureSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(QString, refusal);
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QTemporaryDir dir;
        const QString small = pictureFile(dir, u"small.png"_s, 1000);
        const QString file = pictureFile(dir, u"big.png"_s, size);
        QVERIFY(!file.isEmpty());
        MessageLog messages;
        ModalLog modals;
        TRentAddFm add;
        auto *picture = add.findChild<PictureBox *>(u"pic"_s);
        // A click on the picture takes the file as it is; the button converts it to a bitmap.
        modals.onNext(chooseFile(small));
        Q_EMIT picture->clicked();
        QVERIFY(picture->picture().startsWith("\x89PNG"));
        const QByteArray before = picture->picture();

        // An answer serves one dialog, so the file is queued once for the button and once more for
        // the click on the picture.
        modals.onNext(chooseFile(file));
        click(&add, u"选择图片"_s);
        modals.onNext(chooseFile(file));
        Q_EMIT picture->clicked();
        if (refusal.isEmpty()) {
            QVERIFY(messages.shown().isEmpty());
            // The click came last, so the box holds its file with the padding and has exactly the
            // size of the file on disk.
            QCOMPARE(picture->picture().size(), size);   // the click's file, unchanged
        } else {
            // Two texts, one for each way of choosing; the small picture from before stays in the
            // box.
            QCOMPARE(messages.texts(), QStringList(2, refusal));
            QCOMPARE(picture->picture(), before);
        }

        // A cancelled dialog changes nothing.
        const QByteArray kept = picture->picture();
        // No choice is queued for this dialog, so it comes back as cancelled.
        click(&add, u"选择图片"_s);
        QCOMPARE(picture->picture(), kept);
    }

    void refusesAFileThatIsNoPicture()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QTemporaryDir dir;
        QFile notes(dir.filePath(u"notes.png"_s));
        // The name ends in png but the content is plain text, so the refusal has to come from
        // reading the file and not from its name.
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("just text, no picture") > 0);
        notes.close();
        MessageLog messages;
        ModalLog modals;
        TRentAddFm add;
        modals.onNext(chooseFile(notes.fileName()));
        click(&add, u"选择图片"_s);
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().kind, Messages::Kind::Error);
        QVERIFY(add.findChild<PictureBox *>(u"pic"_s)->picture().isEmpty());
        fillItem(add, u"A001"_s, u"三国演义"_s);
        // The refused file does not block the entry: the item is saved without a picture and its
        // column stays NULL.
        QVERIFY(add.save());
        QVERIFY(item(shop, u"A001"_s).value(u"pic"_s).isNull());
    }

    void editsTheCurrentRow_data() { TestShop::addEngineRows(); }
    void editsTheCurrentRow()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        // The user holds this one permission, which must be enough to edit.
        QVERIFY(shop.logInWith({u"出租库修改"_s}));
        QVERIFY(stock(shop, {u"A001"_s, u"A002"_s}));
        QTemporaryDir dir;
        const QString png = pictureFile(dir, u"cover.png"_s, 3000);
        MessageLog messages;
        ModalLog modals;
        TRentKuFm window;
        QVERIFY(waitReady(window));
        // The sorted index, 1 for A002, serves as the row number. The next line confirms that the
        // right row was hit before anything is changed.
        window.grid()->setCurrentRow(shownBarcodes(window).indexOf(u"A002"_s));
        QCOMPARE(window.grid()->currentRecord().value(u"条形码"_s).toString(), u"A002"_s);

        // Runs while the edit window is open. The file dialog and the viewer open from within it,
        // so their answers are queued here, right before the click that needs them.
        modals.onNext([&](QDialog *dialog) {
            auto *edit = qobject_cast<TRentEditFm *>(dialog);
            if (!edit)
                return int(QDialog::Rejected);
            // The check macros leave the function with a plain return, which a function returning
            // int does not allow, so they sit in an inner lambda without a result. A failed check
            // ends that inner part, and the steps after it still run.
            [&] {
                QCOMPARE(edit->windowTitle(), u"编辑"_s);
                QVERIFY(!edit->windowFlags().testFlag(Qt::WindowCloseButtonHint));
                QCOMPARE(box(edit, u"py"_s)->text(), u"SGYY"_s);
                QVERIFY(!box(edit, u"py"_s)->isEnabled());
                QCOMPARE(box(edit, u"定价"_s)->text(), u"25.5"_s);
                QCOMPARE(combo(edit, u"状态"_s)->currentText(), u"待租"_s);
                box(edit, u"商品名称"_s)->setText(u"红楼梦"_s);
                box(edit, u"定价"_s)->setText(u"30"_s);
                combo(edit, u"状态"_s)->setCurrentText(u"停租"_s);
            }();
            modals.onNext(chooseFile(png));
            click(edit, u"更改图片"_s);
            // 放大 shows the pending picture.
            modals.onNext([&](QDialog *viewer) {
                auto *pic = qobject_cast<TRentEditPicFm *>(viewer);
                return pic && pic->pictureBox()->picture().startsWith("BM") ? int(QDialog::Accepted)
                                                                             : int(QDialog::Rejected);
            });
            click(edit, u"放大"_s);
            edit->save();
            // Hands back the result the window has after saving, so the list behind it learns
            // whether the row was changed.
            return edit->result();
        });
        press(&window, u"编辑"_s);
        QCOMPARE(modals.opened(), (QStringList{u"TRentEditFm"_s, u"QFileDialog"_s, u"TRentEditPicFm"_s}));
        // Unlike the entry window, the edit window reports no success; a message here would be an
        // error.
        QVERIFY(messages.shown().isEmpty());

        const QSqlRecord row = item(shop, u"A002"_s);
        QCOMPARE(row.value(u"商品名称"_s).toString(), u"红楼梦"_s);
        QCOMPARE(row.value(u"py"_s).toString(), u"SGYY"_s);   // never rebuilt here
        QCOMPARE(Money::fromStored(row.value(u"定价"_s)).toString(), u"30"_s);
        QCOMPARE(row.value(u"状态"_s).toString(), u"停租"_s);
        QVERIFY(row.value(u"pic"_s).toByteArray().startsWith("BM"));
        QCOMPARE(item(shop, u"A001"_s).value(u"商品名称"_s).toString(), u"三国演义"_s);
        // The list shows the change.
        QVERIFY(waitReady(window));
        // After the list has been read again the edited item is still the current row, with its
        // new title.
        QCOMPARE(window.grid()->currentRecord().value(u"商品名称"_s).toString(), u"红楼梦"_s);
        // The list shows a short text in place of the picture's bytes.
        QCOMPARE(window.grid()->currentRecord().value(u"pic"_s).toString(), u"有图片"_s);
    }

    void editNoticesAnotherCounter_data() { TestShop::addEngineRows(); }
    void editNoticesAnotherCounter()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(stock(shop, {u"A001"_s, u"A002"_s}));
        MessageLog messages;
        // The window is given the row as it was read at this moment. The update further down then
        // changes the stored row behind its back, which the save has to notice.
        TRentEditFm edit(nullptr, item(shop, u"A001"_s));
        box(&edit, u"作者"_s)->setText(u"曹雪芹"_s);
        // Another counter rents the item out meanwhile.
        QVERIFY(shop.exec(u"update 出租库 set 状态 = 'K0001', 借出次数 = 1 where 条形码 = 'A001'"_s));

        // The whole save is refused, although the other counter changed different columns from the
        // one edited here. The typed author stays in the box but does not reach the database.
        QVERIFY(!edit.save());
        QCOMPARE(messages.texts(), QStringList{CheckedSave::changedElsewhereText()});
        QCOMPARE(box(&edit, u"作者"_s)->text(), u"曹雪芹"_s);
        QCOMPARE(item(shop, u"A001"_s).value(u"作者"_s).toString(), QString());
        QCOMPARE(item(shop, u"A001"_s).value(u"状态"_s).toString(), u"K0001"_s);

        // 重新读取 shows the row as stored now; saved then, the other counter's change stays.
        click(&edit, u"重新读取"_s);
        QCOMPARE(combo(&edit, u"状态"_s)->currentText(), u"K0001"_s);
        // Reading again also drops what was typed, so the author has to be entered a second time
        // before saving.
        QCOMPARE(box(&edit, u"作者"_s)->text(), QString());
        box(&edit, u"作者"_s)->setText(u"曹雪芹"_s);
        QVERIFY(edit.save());
        QCOMPARE(item(shop, u"A001"_s).value(u"作者"_s).toString(), u"曹雪芹"_s);
        QCOMPARE(item(shop, u"A001"_s).value(u"状态"_s).toString(), u"K0001"_s);
    }

    void editShowsWhyTheDatabaseRefused_data() { TestShop::addEngineRows(); }
    void editShowsWhyTheDatabaseRefused()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(stock(shop, {u"A001"_s, u"A002"_s}));
        MessageLog messages;
        TRentEditFm edit(nullptr, item(shop, u"A001"_s));
        // A002 belongs to the other item, so the database refuses the new barcode, and the title
        // changed along with it must not be stored either.
        box(&edit, u"条形码"_s)->setText(u"A002"_s);
        box(&edit, u"商品名称"_s)->setText(u"西游记"_s);
        QVERIFY(!edit.save());
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().kind, Messages::Kind::Error);
        QCOMPARE(box(&edit, u"条形码"_s)->text(), u"A002"_s);
        QCOMPARE(item(shop, u"A001"_s).value(u"商品名称"_s).toString(), u"三国演义"_s);

        // Changing the barcode to a free one renames the item.
        box(&edit, u"条形码"_s)->setText(u"A003"_s);
        // The window still finds its row by the barcode it was opened with, A001, not by the text
        // in the box. So A001 becomes A003 and no further row appears.
        QVERIFY(edit.save());
        QCOMPARE(barcodes(shop, u"出租库"_s), (QStringList{u"A002"_s, u"A003"_s}));
        QCOMPARE(item(shop, u"A003"_s).value(u"商品名称"_s).toString(), u"西游记"_s);
    }

    void copiesIntoTheSalesStock_data() { TestShop::addEngineRows(); }
    void copiesIntoTheSalesStock()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logInWith({u"销售出租互转"_s}));
        QVERIFY(stock(shop, {u"A001"_s}));
        // The item is not in the state 待租, which must neither stop the copy nor be changed by it.
        QVERIFY(shop.exec(u"update 出租库 set 状态 = 'K0001' where 条形码 = 'A001'"_s));
        MessageLog messages;
        TRentKuFm window;
        QVERIFY(waitReady(window));

        press(&window, u"转入销售库"_s);   // answered No
        QCOMPARE(messages.texts(), QStringList{u"您是否要把条形码: A001,的商品转移到销售库?"_s});
        QCOMPARE(shop.scalar(u"select count(*) from 销售库"_s).toInt(), 0);

        // Twice: a barcode the sales stock holds already is copied again as a further row.
        for (int copy = 1; copy <= 2; ++copy) {
            messages.clear();
            messages.answer(true);
            press(&window, u"转入销售库"_s);
            QCOMPARE(messages.last(), u"转移成功,请自行根据需要删除本库的记录!"_s);
        }
        QSqlQuery q(shop.db());
        // No order is given, as both copies are expected to be alike.
        QVERIFY(q.exec(u"select 条形码, 商品名称, py, 商品类型, 定价, 库存, 存放位置 from 销售库"_s));
        for (int copy = 1; copy <= 2; ++copy) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), u"A001"_s);
            QCOMPARE(q.value(1).toString(), u"三国演义"_s);
            QCOMPARE(q.value(2).toString(), u"SGYY"_s);
            QCOMPARE(q.value(3).toString(), u"小说"_s);
            QCOMPARE(Money::fromStored(q.value(4)).toString(), u"25.5"_s);
            QCOMPARE(q.value(5).toInt(), 1);
            // stock() gives the item no place, so the copy has none either.
            QVERIFY(q.value(6).isNull());
        }
        QVERIFY(!q.next());
        QVERIFY(q.exec(u"select 事件, 管理员, 说明 from 管理员日志"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"出租转销售"_s);
        // The log names the user who is logged in; the restricted login appears as 店员, the
        // unrestricted one as 超级管理员 in the entry test.
        QCOMPARE(q.value(1).toString(), u"店员"_s);
        QCOMPARE(q.value(2).toString(), u"条形码:A001"_s);
        // One log entry for each of the two copies; the press answered No wrote none.
        QCOMPARE(shop.scalar(u"select count(*) from 管理员日志"_s).toInt(), 2);
        // The rental item stays as it was.
        QCOMPARE(item(shop, u"A001"_s).value(u"状态"_s).toString(), u"K0001"_s);
    }

    void refusedCopyWritesNoLog_data() { TestShop::addEngineRows(); }
    void refusedCopyWritesNoLog()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(stock(shop, {u"A001"_s}));
        MessageLog messages;
        TRentKuFm window;
        QVERIFY(waitReady(window));
        // The log cannot be written: the copy into the sales stock is undone with it.
        QVERIFY(ddl(shop, u"drop table 管理员日志"_s));
        messages.answer(true);
        press(&window, u"转入销售库"_s);
        // Two messages: the question, answered Yes, and then the error. A success text would make
        // it three.
        QCOMPARE(messages.shown().size(), 2);
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Error);
        QCOMPARE(shop.scalar(u"select count(*) from 销售库"_s).toInt(), 0);

        // The sales stock refuses the row: no log entry, no success message.
        QVERIFY(ddl(shop, u"create table 管理员日志 (id integer, 事件 varchar(255), 日期 timestamp, "
                          "管理员 varchar(255), 说明 varchar(255))"_s));
        // Now the other way round: the log table is back and the sales stock is gone. The rental
        // item is not involved in either failure.
        QVERIFY(ddl(shop, u"drop table 销售库"_s));
        messages.clear();
        messages.answer(true);
        press(&window, u"转入销售库"_s);
        QCOMPARE(messages.shown().size(), 2);
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Error);
        QCOMPARE(shop.scalar(u"select count(*) from 管理员日志"_s).toInt(), 0);
    }

    void refusesWithoutPermission_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("permission");
        QTest::newRow("编辑") << u"编辑"_s << u"出租库修改"_s;
        QTest::newRow("删除") << u"删除"_s << u"出租库删除"_s;
        QTest::newRow("转入销售库") << u"转入销售库"_s << u"销售出租互转"_s;
    }
    void refusesWithoutPermission()
    {
        QFETCH(QString, command);
        QFETCH(QString, permission);
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QStringList others = {u"出租库查看"_s, u"出租库修改"_s, u"出租库删除"_s, u"销售出租互转"_s};
        // The user has the other three permissions, so the refusal can come only from the one
        // taken away.
        others.removeAll(permission);
        QVERIFY(shop.logInWith(others));
        QVERIFY(stock(shop, {u"A001"_s}));
        MessageLog messages;
        ModalLog modals;
        TRentKuFm window;
        QVERIFY(waitReady(window));
        // A Yes is ready in case a question is asked, so a command that skipped its permission
        // check would go through and show up in the checks below. The single message also shows
        // that the refusal comes before any question.
        messages.answer(true);
        press(&window, command);
        QCOMPARE(messages.texts(), QStringList{u"没有权限!"_s});
        QVERIFY(modals.opened().isEmpty());
        QCOMPARE(barcodes(shop, u"出租库"_s), QStringList{u"A001"_s});
        QCOMPARE(shop.scalar(u"select count(*) from 销售库"_s).toInt(), 0);
    }

    // Opened from the main window, the list fills the screen (the refusal without 出租库查看 is in
    // the main window's table of commands).
    void opensMaximisedFromTheMainWindow()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logInWith({u"出租库查看"_s}));
        TMFm main;
        ModalLog modals;
        bool maximised = false;
        // The window state is read while the dialog is being opened; the dialog is then closed at
        // once as rejected.
        modals.onNext([&](QDialog *dialog) {
            maximised = dialog->windowState().testFlag(Qt::WindowMaximized);
            return int(QDialog::Rejected);
        });
        main.action(u"出租库"_s)->trigger();
        QCOMPARE(modals.opened(), QStringList{u"TRentKuFm"_s});
        QVERIFY(maximised);
    }

    void searchesWithWildcardsAsText_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QStringList all = {u"A_1"_s, u"AB1"_s, u"B01-1"_s, u"B01-2"_s, u"B011"_s};
        // Sorted like shownBarcodes(): by character code AB1 comes before A_1, and B01-2 before
        // B011.
        all.sort();
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            // Returns a pointer so that the rows below can write the columns with a leading star.
            // The engine in the name keeps the names apart.
            auto row = [&](const char *name) { return &QTest::newRow(qPrintable(engine + u": "_s + QString::fromUtf8(name))); };
            *row("set base") << engine << u"条形码"_s << u"B01-"_s << QStringList{u"B01-1"_s, u"B01-2"_s};
            *row("letter case aside") << engine << u"条形码"_s << u"b01-"_s << QStringList{u"B01-1"_s, u"B01-2"_s};
            *row("underscore") << engine << u"条形码"_s << u"A_1"_s << QStringList{u"A_1"_s};
            *row("percent") << engine << u"商品名称"_s << u"50%"_s << QStringList{u"AB1"_s};
            *row("backslash") << engine << u"商品名称"_s << u"\\"_s << QStringList{u"B011"_s};
            *row("word in title") << engine << u"商品名称"_s << u" 国演 "_s << QStringList{u"A_1"_s, u"B01-1"_s, u"B01-2"_s};
            *row("type") << engine << u"商品类型"_s << u"小"_s << all;
            *row("empty: all") << engine << u"商品名称"_s << u"  "_s << all;
        }
    }
    void searchesWithWildcardsAsText()
    {
        QFETCH(QString, engine);
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The rows are picked so that a wildcard would give itself away: A_1 read as a pattern
        // would find AB1 too. B011 must stay out of the search for B01-, and the titles with a
        // percent sign and a backslash are found by those very characters.
        QVERIFY(stock(shop, {u"A_1"_s, u"B01-1"_s, u"B01-2"_s}));
        QVERIFY(stock(shop, {u"AB1"_s}, u"50%折扣"_s));
        QVERIFY(stock(shop, {u"B011"_s}, u"C:\\书"_s));
        TRentKuFm window;
        // A new window searches by title unless another column is chosen.
        QCOMPARE(combo(&window, u"字段"_s)->currentText(), u"商品名称"_s);
        search(window, column, text);
        QVERIFY(waitReady(window));
        QCOMPARE(shownBarcodes(window), found);
    }

    void printsLabelsOfASet_data() { TestShop::addEngineRows(); }
    void printsLabelsOfASet()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        TRentAddFm add;
        fillItem(add, u"B01"_s, u"射雕英雄传"_s);
        setEntry(add, u"3"_s);
        QVERIFY(add.save());
        // This item does not match the search, so its label must be missing from the printout:
        // labels are printed for the rows listed, not for the whole stock.
        QVERIFY(stock(shop, {u"C01"_s}));

        TRentKuFm window;
        search(window, u"条形码"_s, u"B01"_s);
        QVERIFY(waitReady(window));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(u"labels.pdf"_s);
        ModalLog modals;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        modals.onNext(renderTo(&printer));
        press(&window, u"打印条码"_s);
        QCOMPARE(modals.opened(), QStringList{u"ReportPreview"_s});
        QCOMPARE(decodedLabels(pdf, dir), (QStringList{u"B01-1"_s, u"B01-2"_s, u"B01-3"_s}));
        // Printed a second time on a printer that records texts, since the scanner reads the
        // barcodes but not the titles beside them.
        TextPrinter names;
        modals.onNext(renderTo(&names));
        press(&window, u"打印条码"_s);
        QCOMPARE(names.texts().count(u"射雕英雄传"_s), 3);
    }

    void printsTheList_data() { TestShop::addEngineRows(); }
    void printsTheList()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(stock(shop, {u"A001"_s}));
        // The author is filled in to show that the printed list leaves it out, while the place is
        // printed.
        QVERIFY(shop.exec(u"update 出租库 set 存放位置 = 'A架', 作者 = '罗贯中' where 条形码 = 'A001'"_s));
        TRentKuFm window;
        QVERIFY(waitReady(window));
        ModalLog modals;
        TextPrinter printer;
        modals.onNext(renderTo(&printer));
        press(&window, u"打印"_s);
        QCOMPARE(modals.opened(), QStringList{u"ReportPreview"_s});
        // The recorded texts are joined without separators: first the six column titles, then the
        // six values of the single row.
        QCOMPARE(printer.texts(), u"条形码商品名称商品类型存放位置定价状态"_s + u"A001三国演义小说A架25.5待租"_s);
    }

    void exportsEveryColumnWithoutPictureBytes_data() { TestShop::addEngineRows(); }
    void exportsEveryColumnWithoutPictureBytes()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The bytes are no real image on purpose: listing and exporting must get along without
        // decoding the picture.
        QVERIFY(stock(shop, {u"A001"_s}, u"三国演义"_s, QByteArray("BM-not-really-a-bitmap")));
        // Removes what earlier exports left, so the workbook read below comes from this run.
        QDir(TDmFm::exportFolder()).removeRecursively();
        // Created before the export and told which columns hold money, so that the price arrives
        // in E2 as a number and not as text.
        TDmFm dm(Schema::isMoneyColumn);
        FakeSpreadsheet spreadsheet;
        TRentKuFm window;
        QVERIFY(waitReady(window));
        QCOMPARE(window.grid()->currentRecord().value(u"pic"_s).toString(), u"有图片"_s);
        press(&window, u"EXCEL"_s);
        QCOMPARE(spreadsheet.opened.size(), 1);
        QString error;
        const auto book = Workbook::read(spreadsheet.opened.first(), &error);
        QVERIFY2(book, qPrintable(error));
        QCOMPARE(book->row(1, 16),
                 (QStringList{u"条形码"_s, u"商品名称"_s, u"商品类型"_s, u"py"_s, u"定价"_s, u"作者"_s, u"存放位置"_s,
                              u"出版社"_s, u"供应商"_s, u"简介"_s, u"状态"_s, u"借出次数"_s, u"登记日期"_s, u"登记人"_s,
                              u"介质"_s, u"pic"_s}));
        // The titles in row 1 and the one item in row 2.
        QCOMPARE(book->lastRow(), 2);
        QCOMPARE(book->row(2, 5), (QStringList{u"A001"_s, u"三国演义"_s, u"小说"_s, u"SGYY"_s, u"25.5"_s}));
        QCOMPARE(book->cell(u"E2"_s)->kind, Workbook::Kind::Number);
        // P is the sixteenth column, pic. The cell is absent altogether, holding neither the bytes
        // nor the text the list shows.
        QVERIFY(!book->cell(u"P2"_s));
    }

    void deletesAfterTheQuestion_data() { TestShop::addEngineRows(); }
    void deletesAfterTheQuestion()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(stock(shop, {u"A001"_s}));
        QVERIFY(stock(shop, {u"A002"_s}, u"水浒传"_s));
        MessageLog messages;
        TRentKuFm window;
        QVERIFY(waitReady(window));
        // Moves away from the first row, so that a deletion taking the wrong row would be noticed.
        window.grid()->setCurrentRow(shownBarcodes(window).indexOf(u"A002"_s));
        press(&window, u"删除"_s);   // answered No
        // The question names the title of the current row, and after a No both items are still
        // there.
        QCOMPARE(messages.texts(), QStringList{u"您是否要删除\" 水浒传\""_s});
        QCOMPARE(barcodes(shop, u"出租库"_s).size(), 2);
        messages.answer(true);
        press(&window, u"删除"_s);
        QCOMPARE(barcodes(shop, u"出租库"_s), QStringList{u"A001"_s});
        QVERIFY(waitReady(window));
        QCOMPARE(window.grid()->rowCount(), 1);

        // New items are listed after 显示全部, not before.
        QVERIFY(stock(shop, {u"A003"_s}));
        // The list keeps what it last read; a row added behind its back does not appear by itself.
        QCOMPARE(window.grid()->rowCount(), 1);
        press(&window, u"显示全部"_s);
        QVERIFY(waitReady(window));
        // A001, which was not deleted, and the new A003.
        QCOMPARE(window.grid()->rowCount(), 2);
    }

    void showsThePictureLarge()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer out(&bytes);
        QVERIFY(out.open(QIODevice::WriteOnly) && image.save(&out, "BMP"));
        QVERIFY(stock(shop, {u"A001"_s}, u"三国演义"_s, bytes));
        ModalLog modals;
        TRentKuFm window;
        QVERIFY(waitReady(window));
        bool closedByClick = false;
        modals.onNext([&](QDialog *dialog) {
            auto *viewer = qobject_cast<TRentEditPicFm *>(dialog);
            // The viewer must hold exactly the stored bytes; otherwise the handler gives up and
            // closedByClick stays false.
            if (!viewer || viewer->pictureBox()->picture() != bytes)
                return int(QDialog::Rejected);
            viewer->resize(300, 240);
            viewer->show();
            // In a window of 300 by 240 the picture takes the full width and the top 200 pixels,
            // which leaves a strip of 40 below it. The geometry is taken before the click, which
            // closes the viewer.
            const bool fits = viewer->pictureBox()->geometry() == QRect(0, 0, 300, 200);
            QTest::mouseClick(viewer->pictureBox(), Qt::LeftButton);
            closedByClick = fits && viewer->result() == QDialog::Accepted;
            return viewer->result();
        });
        // Returns after the handler above has run, so the flag it sets through its reference can
        // be checked right away.
        press(&window, u"显示图片"_s);
        QCOMPARE(modals.opened(), QStringList{u"TRentEditPicFm"_s});
        QVERIFY(closedByClick);
    }
};

// Provides main() with an application object and runs the slots. The moc output is included after
// it because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestRentStock)
#include "tst_rentstock.moc"
