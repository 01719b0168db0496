// The import of a shop's existing lists: the CSV and workbook readers, the match of titles, the check
// of every row, the write of all accepted rows or none from the window and the command line, on both
// engines.
#include "app/CommandLine.h"
#include "bookings/ImportBooking.h"
#include "core/ImportRows.h"
#include "core/Session.h"
#include "platform/Money.h"
#include "platform/PasswordHash.h"
#include "platform/TableFile.h"
#include "support/TestSupport.h"
#include "support/Workbook.h"
#include "system/DataImportUt.h"

#include <QComboBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <xlsxwriter.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed day for the checks, the bookings and the stopped clock, so that expected dates do not
// depend on the day the tests run.
const QDateTime Noon(QDate(2026, 12, 15), QTime(12, 0));

// Gives an empty path when the file cannot be opened or takes fewer bytes than given. The file is
// closed on return, so a reader called with the result finds the content written out.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

// GBK is not one of Qt's built-in encodings; the lookup by name needs a Qt built with ICU.
QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

// A workbook as a spreadsheet program saves it: shared strings, numbers, a date cell, an empty row.
QString writeWorkbook(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"goods.xlsx"_s);
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "库存");
    // A workbook stores a date as a plain number; the number format on the cell is what marks it
    // as a day.
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    const QList<QByteArray> titles = {"条形码", "商品名称", "定价", "登记日期"};
    for (int c = 0; c < titles.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c].constData(), nullptr);
    worksheet_write_string(sheet, 1, 0, "B001", nullptr);
    worksheet_write_string(sheet, 1, 1, "三国演义", nullptr);
    worksheet_write_number(sheet, 1, 2, 12.3, nullptr);
    lxw_datetime day = {2024, 3, 5, 0, 0, 0};
    worksheet_write_datetime(sheet, 1, 3, &day, date);
    // The barcode is written as a number on purpose of the test below: it has to come back as the
    // text 1002, without decimals.
    worksheet_write_number(sheet, 3, 0, 1002, nullptr);
    worksheet_write_string(sheet, 3, 1, "红楼梦", nullptr);
    // Closing writes the file and frees the workbook with its sheet and format, so nothing of them
    // may be used afterwards. A failed write gives an empty path, which the reader test checks
    // for.
    return workbook_close(book) == LXW_NO_ERROR ? path : QString();
}

const QByteArray MembersCsv = "卡号,姓名,会员类型,性别,手机号,余额,有效期\n"
                              "M001,张三,普通卡,男,13800000001,12.5,2027-01-31\n"
                              "M002,李四,普通卡,,13800000002,,\n"
                              "M003,王五,钻石卡,女,13800000003,0,\n"
                              "M002,赵六,普通卡,男,,5,\n"
                              "M004,孙七,普通卡,女,,abc,2027-02-30\n";

// A failed query gives -1, which cannot be mistaken for the 0 of an empty table.
qlonglong count(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

// Finds the column by its heading, so the tests do not depend on the order of the preview's
// columns. The callers use the result at once, so the heading must be one the preview shows and
// the cell must exist.
QTableWidgetItem *previewCell(TDataImportFm &window, int row, const QString &title)
{
    QTableWidget *t = window.preview();
    for (int c = 0; c < t->columnCount(); ++c) {
        if (t->horizontalHeaderItem(c)->text() == title)
            return t->item(row, c);
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot with the ending _data
// fills a table, and the slot of the same name without it runs once for each row of that table.
class TestImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Settings are redirected before any test opens a shop or a window, so the runs stay apart
    // from the user's own configuration.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        isolateUserConfig();
    }

    void readsCsvInEitherEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("format");
        // One text holds the hard cases together: a separator, a line break and doubled quotes
        // inside quoted cells, an empty line, and a last row with two of three cells.
        const QString text = u"条形码,商品名称,简介\r\nB1,\"红楼梦, 上\",\"一行\n两行 \"\"引号\"\"\"\r\n\r\nB2,西游记\r\n"_s;
        QTest::newRow("UTF-8") << text.toUtf8() << u"UTF-8"_s;
        QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << u"UTF-8"_s;
        QTest::newRow("GBK") << gbk(text) << u"GBK"_s;
        QString tabs = text;
        // Turning each comma into a tab also changes the one inside the quoted title, so that one
        // is put back. The expected cells are then the same for both separators.
        tabs.replace(u","_s, u"\t"_s).replace(u"红楼梦\t 上"_s, u"红楼梦, 上"_s);
        QTest::newRow("tab-separated") << tabs.toUtf8() << u"UTF-8"_s;
    }
    void readsCsvInEitherEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);
        QTemporaryDir dir;
        QString error;
        // The encodings and separators share these checks; apart from the format name, nothing in
        // the result may differ between them.
        const auto table = TableFile::read(writeFile(dir, u"goods.csv"_s, bytes), &error);
        QVERIFY2(table, qPrintable(error));
        QCOMPARE(table->format, format);
        QCOMPARE(table->titles, (QStringList{u"条形码"_s, u"商品名称"_s, u"简介"_s}));
        QCOMPARE(table->rows.size(), 2);
        QCOMPARE(table->rows[0].toList(), (QStringList{u"B1"_s, u"红楼梦, 上"_s, u"一行\n两行 \"引号\""_s}));
        // A short row reads empty in the cells it lacks; the empty line is left out.
        QCOMPARE(table->rows[1].toList(), (QStringList{u"B2"_s, u"西游记"_s}));
        QCOMPARE(table->rows[1].value(2), QString());
        // Numbers count records, not line breaks. The titles are 1, B1 is 2 although its last cell
        // spans two lines, the empty line is 3 and B2 is 4.
        QCOMPARE(table->lines, (QList<int>{2, 4}));
    }

    void readsTheFirstSheetOfAWorkbook()
    {
        QTemporaryDir dir;
        const QString path = writeWorkbook(dir);
        QVERIFY(!path.isEmpty());
        QString error;
        const auto table = TableFile::read(path, &error);
        QVERIFY2(table, qPrintable(error));
        QCOMPARE(table->format, u"xlsx"_s);
        QCOMPARE(table->titles, (QStringList{u"条形码"_s, u"商品名称"_s, u"定价"_s, u"登记日期"_s}));
        QCOMPARE(table->rows.size(), 2);
        // The date cell is left out of this comparison and tested through dateOf, which is what
        // turns the reader's text for it into a day.
        QCOMPARE(table->rows[0].toList().mid(0, 3), (QStringList{u"B001"_s, u"三国演义"_s, u"12.3"_s}));
        QCOMPARE(Import::dateOf(table->rows[0].value(3)), QDate(2024, 3, 5));
        // The row has two cells although there are four titles: cells missing at the end are not
        // filled up.
        QCOMPARE(table->rows[1].toList(), (QStringList{u"1002"_s, u"红楼梦"_s}));
        QCOMPARE(table->lines, (QList<int>{2, 4}));
    }

    void refusesWhatIsNoWorkbook_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("条形码,商品名称\n");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the bytes contain NULs; without it the array would end at
        // the first of them, after four bytes.
        QTest::newRow("zip without a sheet") << QByteArray("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    }
    void refusesWhatIsNoWorkbook()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QString error;
        QVERIFY(!TableFile::read(writeFile(dir, u"bad.xlsx"_s, bytes), &error));
        // Each of the three contents fails for its own reason, so the test asks only that the
        // message speaks of xlsx.
        QVERIFY(error.contains(u"xlsx"_s));
    }

    // Each file is refused as a whole, quickly, with the limit it passes named.
    void refusesFilesBeyondTheLimits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal");
        // Builds one title row with a valid first cell and a second cell at the given reference,
        // so the reference alone decides the outcome.
        const auto sheet = [](const QByteArray &ref) {
            return "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>条形码</t></is></c><c r=\"" + ref
                   + "\" t=\"inlineStr\"><is><t>标题</t></is></c></row>";
        };
        const auto beyondXfd = [](const QString &ref) {
            return u"xlsx 工作表中的单元格 %1 超出了工作表的范围（最多 16384 列，到 XFD 列），不能导入。"_s.arg(ref);
        };
        // Seven letters make a column number of 8,353,082,582, more than 32 bits hold, while the
        // five letters of the next case, 12,356,630, still fit. Both must be refused by the
        // sheet's width and not wrap around to a small column.
        QTest::newRow("cell ZZZZZZZ1") << u"book.xlsx"_s << sheet("ZZZZZZZ1") << beyondXfd(u"ZZZZZZZ1"_s);
        QTest::newRow("cell ZZZZZ1") << u"book.xlsx"_s << sheet("ZZZZZ1") << beyondXfd(u"ZZZZZ1"_s);
        // XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column of a sheet, so XFE is the first
        // one beyond it.
        QTest::newRow("cell XFE1") << u"book.xlsx"_s << sheet("XFE1") << beyondXfd(u"XFE1"_s);
        // A reference with the digit before the letter names no cell and gets the same refusal.
        QTest::newRow("reference of no cell") << u"book.xlsx"_s << sheet("1A") << beyondXfd(u"1A"_s);
        const QString tooWide = u"第 1 行（标题行）超过 100 列，超过导入的上限。"_s;
        // XFD exists in a sheet, so this passes the check of the reference and meets the import's
        // own limit of 100 columns instead.
        QTest::newRow("title in XFD") << u"book.xlsx"_s << sheet("XFD1") << tooWide;
        QByteArray titles = "t0";
        for (int c = 1; c < 100000; ++c)
            titles += ",t" + QByteArray::number(c);
        QTest::newRow("100 000 titles") << u"wide.csv"_s << titles + QByteArray("\nx").repeated(1000) << tooWide;
        // A hundred titles with a comma and one more without make 101, the smallest number over
        // the limit.
        QTest::newRow("101 titles") << u"wide.csv"_s << QByteArray("t,").repeated(100) + "t\nx\n" << tooWide;
        // Each repeat adds a filled and an empty line. The file has over 100,000 lines, but the
        // 50,001 filled ones are what passes the limit, by one.
        QTest::newRow("50 001 rows") << u"long.csv"_s << "t\n" + QByteArray("x\n\n").repeated(50001)
                                     << u"文件超过 50000 行（不算标题行和空行），超过导入的上限，请分成几个文件导入。"_s;
        // The text of 65 MB lies just above the 64 MB named in the refusal. The limit is on the
        // unpacked sheet, not on the size of the file.
        QTest::newRow("sheet unpacking beyond 64 MB")
            << u"bomb.xlsx"_s
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(65 * 1024 * 1024, 'a')
                   + "</t></is></c></row>"
            << u"xlsx 工作簿中的 xl/worksheets/sheet1.xml 解压后超过 64 MB，不能导入。"_s;
    }
    void refusesFilesBeyondTheLimits()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // For a workbook the bytes are the rows of a sheet, which the helper wraps into a file;
        // for CSV they are the whole file.
        QVERIFY(name.endsWith(u".xlsx"_s) ? Workbook::writeSheet(path, bytes) : !writeFile(dir, name, bytes).isEmpty());
        QString error;
        QVERIFY(!TableFile::read(path, &error));
        // The whole message is compared, so a file refused for another reason than the expected
        // limit fails the test.
        QCOMPARE(error, refusal);
    }

    // Rows keep the cells they have: a wide title row does not make every short row as wide.
    void rowsAtTheLimitsAreRead()
    {
        QTemporaryDir dir;
        QByteArray bytes = QByteArray("t,").repeated(99) + "t\n";
        // Fills the file to exactly MaxRows: short rows first, then one with 101 cells, a hundred
        // with a comma and one without.
        bytes += QByteArray("x\n").repeated(TableFile::MaxRows - 1) + QByteArray("y,").repeated(100) + "y\n";
        QString error;
        const auto table = TableFile::read(writeFile(dir, u"full.csv"_s, bytes), &error);
        QVERIFY2(table, qPrintable(error));
        QCOMPARE(table->titles.size(), TableFile::MaxColumns);
        QCOMPARE(table->rows.size(), TableFile::MaxRows);
        // A short row stays at one cell. Widening each to the titles would make five million cells
        // out of 50,000 rows.
        QCOMPARE(table->rows[0].size(), 1);
        // The last row was written with 101 cells and comes back with 100: a surplus cell in a
        // data row is dropped, whereas a surplus title refuses the file.
        QCOMPARE(table->rows.last().size(), TableFile::MaxColumns);
        QCOMPARE(table->lines.last(), TableFile::MaxRows + 1);
    }

    void readsRegularFilesOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        // The place marker stands for the full path, which is known only when the test has made
        // its folder.
        QTest::newRow("missing") << u"missing.csv"_s << u"文件 %1 不存在。"_s;
        QTest::newRow("link to /dev/zero") << u"zero.csv"_s << u"%1 不是普通文件，不能导入。"_s;
        QTest::newRow("pipe") << u"pipe.csv"_s << u"%1 不是普通文件，不能导入。"_s;
        QTest::newRow("folder") << u"folder.xlsx"_s << u"%1 不是普通文件，不能导入。"_s;
        // 20 MB is 20 * 1024 * 1024 = 20971520 bytes; the file is made one byte longer.
        QTest::newRow("beyond 20 MB") << u"large.csv"_s << u"文件 %1 有 20971521 字节，超过导入的上限（20 MB）。"_s;
    }
    void readsRegularFilesOnly()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // Reading from this device never ends, so the link has to be recognised by what it leads
        // to, before any content is read.
        QVERIFY(QFile::link(u"/dev/zero"_s, dir.filePath(u"zero.csv"_s)));
        // Opening a pipe for reading normally blocks until someone writes to it. Nobody does here,
        // so a reader that opened it first would hang the test instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"pipe.csv"_s)).constData(), 0600), 0);
        QVERIFY(QDir(dir.path()).mkdir(u"folder.xlsx"_s));
        QFile large(dir.filePath(u"large.csv"_s));
        // Growing the file sets its size without writing content, which is enough for a limit on
        // the size.
        QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(TableFile::MaxFileBytes + 1));
        large.close();
        QString error;
        QVERIFY(!TableFile::read(path, &error));
        QCOMPARE(error, refusal.arg(path));
    }

    void matchesTitlesByNameAndAlias()
    {
        // The titles cover blanks around a name, a blank inside one, and other names for a column:
        // 卡号 for 会员卡号 and 手机 for 联系方式.
        const QStringList titles = {u" 卡号 "_s, u"姓名"_s, u"备 注"_s, u"手机"_s, u"其他"_s};
        const QList<int> match = Import::matchTitles(Import::Kind::Members, titles);
        const QList<Import::Column> &columns = Import::columnsOf(Import::Kind::Members);
        // The match has one entry per column of the import, holding the index of the title or -1.
        // Keyed by column name, the test does not depend on the order of the columns.
        QHash<QString, int> byName;
        for (int c = 0; c < columns.size(); ++c)
            byName.insert(columns[c].name, match[c]);
        QCOMPARE(byName[u"会员卡号"_s], 0);
        QCOMPARE(byName[u"会员姓名"_s], 1);
        QCOMPARE(byName[u"备注"_s], 2);
        QCOMPARE(byName[u"联系方式"_s], 3);
        QCOMPARE(byName[u"会员类型"_s], -1);
    }

    // Each row alone against a shop that holds the key K0 and the types 普通卡 and 普通.
    void checkRefusesBadRows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("refusal");
        // The cells of a row below belong to these titles by position. A row may stop early; the
        // columns it does not reach are then empty.
        const QStringList member = {u"会员卡号"_s, u"会员姓名"_s, u"会员类型"_s, u"会员性别"_s, u"卡内金额"_s,
                                    u"会员积分"_s, u"有效期"_s, u"状态"_s};
        const QStringList rental = {u"条形码"_s, u"商品名称"_s, u"商品类型"_s, u"定价"_s, u"登记日期"_s};
        // The sales list has no type and its price may stay empty, in contrast to the rental list
        // above, whose price is required.
        const QStringList sales = {u"条形码"_s, u"商品名称"_s, u"定价"_s, u"库存"_s};
        const int m = int(Import::Kind::Members), r = int(Import::Kind::RentalGoods), s = int(Import::Kind::SalesGoods);
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        // Fills each column with a form that needs converting: a currency sign and a grouping
        // comma in the amount, and a day with slashes and a month of one digit.
        row("member accepted") << m << member
                               << QStringList{u"K1"_s, u"张三"_s, u"普通卡"_s, u"女"_s, u"¥1,234.5"_s, u"7"_s,
                                              u"2027/1/31"_s, u"停用"_s} << QString();
        // The five columns after the type are missing and the row is still accepted, so none of
        // them is required.
        row("member, defaults") << m << member << QStringList{u"K1"_s, u"张三"_s, u"普通卡"_s} << QString();
        // A cell of blanks counts as empty, not as a card number.
        row("card missing") << m << member << QStringList{u" "_s, u"张三"_s, u"普通卡"_s} << u"会员卡号 缺少必填项"_s;
        row("card in use") << m << member << QStringList{u"K0"_s, u"张三"_s, u"普通卡"_s} << u"会员卡号 K0 已经存在"_s;
        row("type unknown") << m << member << QStringList{u"K1"_s, u"张三"_s, u"金卡"_s} << u"会员类型 不存在: 金卡"_s;
        row("walk-in type") << m << member << QStringList{u"K1"_s, u"张三"_s, u"散客"_s}
                            << u"会员类型 散客 是散客（没有卡的顾客）的类型，不能给会员"_s;
        row("walk-in card") << m << member << QStringList{u"散客"_s, u"张三"_s, u"普通卡"_s}
                            << u"会员卡号 散客 是散客（没有卡的顾客）的卡号，不能给会员"_s;
        // Includes the wide blank U+3000. The blanks are stripped before the comparison, so they
        // cannot carry the reserved card past the check, and the message shows the stripped value.
        row("walk-in card in blanks") << m << member << QStringList{u"\u3000散客 "_s, u"张三"_s, u"普通卡"_s}
                                      << u"会员卡号 散客 是散客（没有卡的顾客）的卡号，不能给会员"_s;
        // The length of 3 is given so that the text keeps the NUL and the character after it; the
        // view would otherwise end at the NUL.
        row("NUL in a name") << m << member << QStringList{u"K1"_s, QStringView(u"张\0三", 3).toString(), u"普通卡"_s}
                             << u"会员姓名 含有控制字符 U+0000"_s;
        row("control character in a card") << m << member << QStringList{u"K\x01"_s, u"张三"_s, u"普通卡"_s}
                                           << u"会员卡号 含有控制字符 U+0001"_s;
        // Line breaks are exempt from the rule on control characters, because a quoted cell may
        // have several lines.
        row("line break in a name is text") << m << member << QStringList{u"K1"_s, u"张\n三"_s, u"普通卡"_s}
                                            << QString();
        row("sex") << m << member << QStringList{u"K1"_s, u"张三"_s, u"普通卡"_s, u"M"_s}
                   << u"会员性别 只能是 男 或 女: M"_s;
        row("amount") << m << member << QStringList{u"K1"_s, u"张三"_s, u"普通卡"_s, u"男"_s, u"12元"_s}
                      << u"卡内金额 不是金额: 12元"_s;
        // A comma counts as grouping only with three digits behind it. Reading 12,5 as 125 would
        // multiply the balance by ten without a word, so the amount is refused.
        row("comma as a decimal point") << m << member << QStringList{u"K1"_s, u"张三"_s, u"普通卡"_s, u"男"_s, u"12,5"_s}
                                        << u"卡内金额 不是金额: 12,5"_s;
        row("comma not grouping thousands") << m << member
                                            << QStringList{u"K1"_s, u"张三"_s, u"普通卡"_s, u"男"_s, u"1,2345.5"_s}
                                            << u"卡内金额 不是金额: 1,2345.5"_s;
        row("commas grouping thousands") << m << member
                                         << QStringList{u"K1"_s, u"张三"_s, u"普通卡"_s, u"男"_s, u"1,234,567.50"_s}
                                         << QString();
        row("negative balance") << m << member << QStringList{u"K1"_s, u"张三"_s, u"普通卡"_s, u"男"_s, u"-5"_s}
                                << u"卡内金额 不能是负数: -5"_s;
        row("five decimals") << m << member << QStringList{u"K1"_s, u"张三"_s, u"普通卡"_s, u"男"_s, u"0.00001"_s}
                             << u"卡内金额 不是金额: 0.00001"_s;
        row("points") << m << member << QStringList{u"K1"_s, u"张三"_s, u"普通卡"_s, u"男"_s, u"0"_s, u"1.5"_s}
                      << u"会员积分 不是整数: 1.5"_s;
        row("no such day") << m << member
                           << QStringList{u"K1"_s, u"张三"_s, u"普通卡"_s, u"男"_s, u"0"_s, u"0"_s, u"2027-02-30"_s}
                           << u"有效期 不是日期: 2027-02-30"_s;
        row("state") << m << member
                     << QStringList{u"K1"_s, u"张三"_s, u"普通卡"_s, u"男"_s, u"0"_s, u"0"_s, u""_s, u"冻结"_s}
                     << u"状态 只能是 正常 或 停用: 冻结"_s;
        // The faults are told in the order of the columns and joined by a full-width semicolon, so
        // the operator can mend a row in one go.
        row("two faults told together") << m << member << QStringList{u"K1"_s, u""_s, u"金卡"_s}
                                         << u"会员姓名 缺少必填项；会员类型 不存在: 金卡"_s;
        // The day is written without separators here; 20240305 is read as 5 March 2024.
        row("rental accepted") << r << rental
                               << QStringList{u"B1"_s, u"三国演义"_s, u"普通"_s, u"25"_s, u"20240305"_s} << QString();
        row("rental price required") << r << rental << QStringList{u"B1"_s, u"三国演义"_s, u"普通"_s, u""_s}
                                     << u"定价 缺少必填项"_s;
        row("rental barcode in use") << r << rental << QStringList{u"K0"_s, u"三国演义"_s, u"普通"_s, u"25"_s}
                                     << u"条形码 K0 已经存在"_s;
        row("rental negative price") << r << rental << QStringList{u"B1"_s, u"三国演义"_s, u"普通"_s, u"-25"_s}
                                     << u"定价 不能是负数: -25"_s;
        row("rental date") << r << rental
                           << QStringList{u"B1"_s, u"三国演义"_s, u"普通"_s, u"25"_s, u"昨天"_s}
                           << u"登记日期 不是日期: 昨天"_s;
        // The empty price passes, and so does a stock of -3: unlike amounts, the stock may be
        // negative.
        row("sales accepted, type free") << s << sales << QStringList{u"S1"_s, u"笔记本"_s, u""_s, u"-3"_s}
                                         << QString();
        row("sales stock") << s << sales << QStringList{u"S1"_s, u"笔记本"_s, u"5"_s, u"十"_s}
                           << u"库存 不是整数: 十"_s;
        row("sales barcode in use") << s << sales << QStringList{u"K0"_s, u"笔记本"_s} << u"条形码 K0 已经存在"_s;
    }
    void checkRefusesBadRows()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, row);
        QFETCH(QString, refusal);
        const auto k = Import::Kind(kind);
        // The first set holds the keys the shop has, the second its types. The same K0 serves as a
        // card number and as a barcode, depending on the kind checked.
        const Import::Known known{{u"K0"_s}, {u"普通卡"_s, u"普通"_s}};
        const QList<Import::CheckedRow> checked =
            Import::check(k, {row}, {2}, Import::matchTitles(k, titles), known, Noon.date());
        QCOMPARE(checked.size(), 1);
        // An accepted row has an empty refusal, so the accepted cases go through the same
        // comparison.
        QCOMPARE(checked[0].refusal, refusal);
        QCOMPARE(checked[0].line, 2);
    }

    void laterRowsWithAKeyOfTheFileAreRefused()
    {
        const QStringList titles = {u"条形码"_s, u"商品名称"_s};
        const QList<TableFile::Row> rows = {QStringList{u"S1"_s, u"甲"_s}, QStringList{u"S1"_s, u""_s}, QStringList{u"S1"_s, u"乙"_s}};
        const QList<Import::CheckedRow> checked =
            Import::check(Import::Kind::SalesGoods, rows, {2, 3, 4},
                          Import::matchTitles(Import::Kind::SalesGoods, titles), {}, Noon.date());
        QVERIFY(checked[0].accepted());
        // The missing name comes before the repeated key, since the comparison between rows adds
        // its fault to those the row has by itself.
        QCOMPARE(checked[1].refusal, u"商品名称 缺少必填项；条形码 S1 与第 2 行重复"_s);
        // A refused row does not hold the key: the third names the first, not the second.
        QCOMPARE(checked[2].refusal, u"条形码 S1 与第 2 行重复"_s);
    }

    // Yields the engines to test against, so the import has to give the same result on each of
    // them.
    void windowImportsMembers_data() { TestShop::addEngineRows(); }
    void windowImportsMembers()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 会员类型 (名称, 可借数量, 折扣, 开户费) values ('普通卡', 5, 1, 10)"_s));
        // The registration day of members without one is taken from the clock, so it has to stand
        // still for the comparison below.
        StoppedClock clock(Noon);
        QTemporaryDir dir;
        MessageLog messages;
        TDataImportFm window;
        QVERIFY(window.openFile(writeFile(dir, u"members.csv"_s, gbk(QString::fromUtf8(MembersCsv)))));
        // 手机号 is no title the window knows: the operator matches it.
        QCOMPARE(window.matchBox(u"联系方式"_s)->currentIndex(), 0);
        // Choosing a title in the box checks the rows again at once; the summary and the preview
        // below already show the new match.
        window.matchBox(u"联系方式"_s)->setCurrentText(u"手机号"_s);
        QCOMPARE(window.summary(), u"共 5 行：可导入 2 行，拒绝 3 行。"_s);
        QCOMPARE(previewCell(window, 0, u"联系方式"_s)->text(), u"13800000001"_s);
        QCOMPARE(previewCell(window, 2, u"说明"_s)->text(), u"会员类型 不存在: 钻石卡"_s);
        QCOMPARE(previewCell(window, 3, u"说明"_s)->text(), u"会员卡号 M002 与第 3 行重复"_s);
        QCOMPARE(previewCell(window, 4, u"说明"_s)->text(),
                 u"卡内金额 不是金额: abc；有效期 不是日期: 2027-02-30"_s);
        QCOMPARE(previewCell(window, 4, u"行"_s)->text(), u"6"_s);
        QVERIFY(previewCell(window, 4, u"行"_s)->background() != previewCell(window, 0, u"行"_s)->background());

        // Has to start before the import. It lets the test tell that no message waited for the
        // operator while a transaction was open, which would keep other counters waiting on its
        // locks.
        messages.watchTransactions(shop.db());
        // Set beforehand, because DaoRu asks for confirmation and goes on only with a yes.
        messages.answer(true);
        window.DaoRu();
        QCOMPARE(messages.last(), u"导入完成: 导入 2 行，拒绝 3 行。"_s);
        QVERIFY(messages.shownInTransaction().isEmpty());
        QCOMPARE(shop.scalar(u"select count(*) from 会员库"_s).toInt(), 2);
        QSqlQuery q(shop.db());
        // M002 left sex, balance and expiry empty, so this row shows the values the import puts
        // in: 男, zero, and the year 2500 for a card without an end.
        QVERIFY(q.exec(u"select 会员姓名, 会员性别, 联系方式, 卡内金额, 会员积分, 登记日期, 有效期, 状态, 登记人, 密码 "
                       "from 会员库 where 会员卡号 = 'M002'"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"李四"_s);
        QCOMPARE(q.value(1).toString(), u"男"_s);
        QCOMPARE(q.value(2).toString(), u"13800000002"_s);
        QCOMPARE(Money::fromStored(q.value(3)), Money());
        QCOMPARE(q.value(4).toInt(), 0);
        // The registration day is stored at midnight, although the clock stands at noon.
        QCOMPARE(q.value(5).toDateTime(), QDateTime(Noon.date(), QTime(0, 0)));
        QCOMPARE(q.value(6).toDateTime().date(), QDate(2500, 1, 1));
        QCOMPARE(q.value(7).toString(), u"正常"_s);
        QCOMPARE(q.value(8).toString(), u"超级管理员"_s);
        // The password is stored as a hash, so it is verified against the initial password instead
        // of compared as text.
        QVERIFY(PasswordHash::verify(q.value(9).toString(), Session::installation().initialMemberPassword));
        QCOMPARE(Money::fromStored(shop.scalar(u"select 卡内金额 from 会员库 where 会员卡号 = 'M001'"_s)),
                 *Money::parse(u"12.5"_s));
        // No registration fee is booked for members the shop had before.
        QCOMPARE(shop.scalar(u"select count(*) from 收入记录"_s).toInt(), 0);
        // The log names the file without its folder and keeps both counts, the refused rows
        // included.
        QCOMPARE(shop.scalar(u"select 说明 from 管理员日志 where 事件 = '数据导入'"_s).toString(),
                 u"会员: 导入 2 行，拒绝 3 行，文件 members.csv"_s);
        // The same file again: everything it holds is there now.
        QCOMPARE(window.summary(), u"共 5 行：可导入 0 行，拒绝 5 行。"_s);
        window.DaoRu();
        QCOMPARE(messages.last(), u"没有可导入的行!"_s);
    }

    // A NUL cut the value short on the data file and stopped the whole write on the server.
    void controlCharactersRefuseTheirRow_data() { TestShop::addEngineRows(); }
    void controlCharactersRefuseTheirRow()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 会员类型 (名称) values ('普通卡')"_s));
        QTemporaryDir dir;
        // The NUL is added as a single character, since a string literal handed over as a plain
        // pointer would end there and lose the rest of the file.
        const QByteArray csv = QByteArray("会员卡号,会员姓名,会员类型,住址\nK1,张") + '\0'
                               + "三,普通卡,\nK2,李四,普通卡,\"一行\n两行\"\n";
        MessageLog messages;
        TDataImportFm window;
        QVERIFY(window.openFile(writeFile(dir, u"members.csv"_s, csv)));
        QCOMPARE(window.summary(), u"共 2 行：可导入 1 行，拒绝 1 行。"_s);
        QCOMPARE(previewCell(window, 0, u"说明"_s)->text(), u"会员姓名 含有控制字符 U+0000"_s);
        messages.answer(true);
        window.DaoRu();
        QCOMPARE(messages.last(), u"导入完成: 导入 1 行，拒绝 1 行。"_s);
        // The queries name no row and rely on K2 being the one member stored. The address shows
        // that the line break of a quoted cell reaches the database unchanged.
        QCOMPARE(shop.scalar(u"select 会员卡号 from 会员库"_s).toString(), u"K2"_s);
        QCOMPARE(shop.scalar(u"select 住址 from 会员库"_s).toString(), u"一行\n两行"_s);
    }

    void goodsGetTheirSearchCode_data() { TestShop::addEngineRows(); }
    void goodsGetTheirSearchCode()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QTemporaryDir dir;
        QString error;
        const auto table = TableFile::read(writeWorkbook(dir), &error);
        QVERIFY2(table, qPrintable(error));
        // Both kinds read the same sheet. What is known is fetched for each, since existing keys
        // belong to the table of that kind.
        for (Import::Kind kind : {Import::Kind::RentalGoods, Import::Kind::SalesGoods}) {
            const auto known = ImportBooking::known(shop.db(), kind);
            QVERIFY(known.ok());
            const QList<Import::CheckedRow> rows = Import::check(
                kind, table->rows, table->lines, Import::matchTitles(kind, table->titles), known.value(), Noon.date());
            // For the rental goods no row was accepted, and the write still reports success:
            // nothing to write is not a failure here. Callers that want to tell the operator so
            // have to look at the rows first, as the window does.
            const auto written = ImportBooking::write(shop.db(), kind, rows, {u"店长"_s, Noon, {}, u"goods.xlsx"_s});
            QVERIFY2(written.ok(), qPrintable(written.failure().text));
        }
        // The rental goods need a type: the sheet has none. The sales goods take both rows.
        QCOMPARE(shop.scalar(u"select count(*) from 出租库"_s).toInt(), 0);
        QSqlQuery q(shop.db());
        // Sorted as text, 1002 comes before B001, so the first record is 红楼梦 and the second 三国演义.
        QVERIFY(q.exec(u"select 条形码, py, 定价, 库存 from 销售库 order by 条形码"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"1002"_s);
        // The search code is made of the first letters of the pinyin: hong lou meng gives HLM, and
        // san guo yan yi gives SGYY.
        QCOMPARE(q.value(1).toString(), u"HLM"_s);
        // The sheet has no column for the stock, which is then stored as 0.
        QCOMPARE(q.value(3).toInt(), 0);
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), u"SGYY"_s);
        QCOMPARE(Money::fromStored(q.value(2)), *Money::parse(u"12.3"_s));

        // A rental row with a type this time, so that the values the booking adds itself can be
        // seen: state, number of loans, search code and the person who registered it.
        const QList<TableFile::Row> rental = {QStringList{u"R1"_s, u"三国演义"_s, u"普通"_s, u"25"_s, u"2024-03-05"_s}};
        const auto known = ImportBooking::known(shop.db(), Import::Kind::RentalGoods);
        const QList<Import::CheckedRow> rows =
            Import::check(Import::Kind::RentalGoods, rental, {2},
                          Import::matchTitles(Import::Kind::RentalGoods,
                                              {u"条形码"_s, u"商品名称"_s, u"商品类型"_s, u"定价"_s, u"登记日期"_s}),
                          known.value(), Noon.date());
        QVERIFY(ImportBooking::write(shop.db(), Import::Kind::RentalGoods, rows, {u"店长"_s, Noon, {}, {}}).ok());
        QVERIFY(q.exec(u"select py, 状态, 借出次数, 登记人, 登记日期, 介质 from 出租库 where 条形码 = 'R1'"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"SGYY"_s);
        QCOMPARE(q.value(1).toString(), u"待租"_s);
        QCOMPARE(q.value(2).toInt(), 0);
        QCOMPARE(q.value(3).toString(), u"店长"_s);
        QCOMPARE(q.value(4).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        // The medium has no title in this list and stays empty instead of refusing the row.
        QCOMPARE(q.value(5).toString(), QString());
    }

    // A key that another counter stores between the check and the write: nothing of the file is
    // written, not even the rows before it.
    void keyTakenMeanwhileWritesNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("otherCounter");
        // Each engine is paired with both kinds, because the two conflicts are found in different
        // ways: by the database for members, by the booking's own look for sales goods.
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            QTest::newRow(qPrintable(engine + u" members"_s))
                << engine << int(Import::Kind::Members)
                << u"insert into 会员库 (会员卡号, 会员姓名, 会员类型) values ('K3', '他人', '普通卡')"_s;
            // The database guards no barcode of the sales stock: the booking looks itself.
            QTest::newRow(qPrintable(engine + u" sales goods"_s))
                << engine << int(Import::Kind::SalesGoods)
                << u"insert into 销售库 (条形码, 商品名称, 库存) values ('K3', '他人', 1)"_s;
        }
    }
    void keyTakenMeanwhileWritesNothing()
    {
        QFETCH(QString, engine);
        QFETCH(int, kind);
        QFETCH(QString, otherCounter);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 会员类型 (名称) values ('普通卡')"_s));
        const auto k = Import::Kind(kind);
        const QList<TableFile::Row> rows = {QStringList{u"K1"_s, u"甲"_s, u"普通卡"_s},
                                            QStringList{u"K2"_s, u"乙"_s, u"普通卡"_s},
                                            QStringList{u"K3"_s, u"丙"_s, u"普通卡"_s}};
        // Key and name are taken from the column list of the kind, so the same three rows serve as
        // members and as sales goods.
        const QStringList titles = {Import::columnsOf(k)[0].name, Import::columnsOf(k)[1].name, u"会员类型"_s};
        // Read before the other counter writes. The order is the point of the test: the check must
        // work on knowledge that is out of date by the time of the write.
        const auto known = ImportBooking::known(shop.db(), k);
        QVERIFY(known.ok());
        const QList<Import::CheckedRow> checked =
            Import::check(k, rows, {2, 3, 4}, Import::matchTitles(k, titles), known.value(), Noon.date());
        // K3 has to pass the check first; refused here, it would never reach the write and the
        // conflict would not be tested.
        QCOMPARE(checked[2].refusal, QString());
        QCOMPARE(writeAsAnotherCounter(shop, otherCounter), QString());

        const auto written = ImportBooking::write(shop.db(), k, checked, {u"店长"_s, Noon, u"x"_s, u"f.csv"_s});
        QVERIFY(!written.ok());
        QCOMPARE(written.failure().kind, Booking::FailureKind::Conflict);
        QCOMPARE(written.failure().text, Import::columnsOf(k)[0].name + u" K3 已经存在，没有导入任何数据!"_s);
        // The one record is that of the other counter. K1 and K2 came before K3 in the file and
        // must be gone again, which shows that the write is one transaction.
        QCOMPARE(shop.scalar(u"select count(*) from "_s + Import::tableOf(k)).toInt(), 1);
        // The log entry belongs to the same transaction, so a failed import leaves no trace of an
        // import there.
        QCOMPARE(shop.scalar(u"select count(*) from 管理员日志"_s).toInt(), 0);
    }

    void commandLineImports_data() { TestShop::addEngineRows(); }
    void commandLineImports()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.exec(u"insert into 会员类型 (名称) values ('普通卡')"_s));
        // A connection of its own reads the results, so the test sees what the command line has
        // really committed.
        SecondCounter counter(shop);
        QVERIFY2(counter.ok(), qPrintable(counter.error()));
        QTemporaryDir dir;
        const QString file = writeFile(dir, u"members.csv"_s, MembersCsv);
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        // Puts the program name in front, as in a real argument list, and clears both texts, so
        // each run is judged by its own output. The result is the exit code.
        const auto run = [&](const QStringList &args) {
            outText.clear();
            errText.clear();
            return runCommandLine(QStringList{u"Rentavo"_s} + args, shop.folder(), out, err).value();
        };
        // Refused rows do not make the run fail: with at least one row imported the code is 0. It
        // is 1 when nothing could be imported or the file is missing, and 2 for a kind of list the
        // program does not know.
        QCOMPARE(run({u"--import"_s, u"members"_s, file}), 0);
        out.flush();
        err.flush();
        QCOMPARE(outText, u"会员: 导入 2 行，拒绝 3 行。\n"_s);
        QVERIFY2(errText.contains(u"第 4 行不导入: 会员类型 不存在: 钻石卡\n"_s), qPrintable(errText));
        QCOMPARE(count(counter.db(), u"select count(*) from 会员库"_s), 2);
        // No one is logged in on the command line, so the log carries a fixed name in place of an
        // administrator's.
        QCOMPARE(count(counter.db(), u"select count(*) from 管理员日志 where 管理员 = '命令行'"_s), 1);
        // Again: every row is there now, nothing is written.
        QCOMPARE(run({u"--import"_s, u"members"_s, file}), 1);
        err.flush();
        QVERIFY(errText.endsWith(u"没有可导入的行。\n"_s));
        QCOMPARE(run({u"--import"_s, u"books"_s, file}), 2);
        QCOMPARE(run({u"--import"_s, u"members"_s, dir.filePath(u"missing.csv"_s)}), 1);
        err.flush();
        QCOMPARE(errText, u"文件 %1 不存在。\n"_s.arg(dir.filePath(u"missing.csv"_s)));
        // Still the one entry of the first run: the three runs that imported nothing have logged
        // nothing.
        QCOMPARE(count(counter.db(), u"select count(*) from 管理员日志"_s), 1);
    }
};

// Supplies the main function with the application object that the windows in these tests need. The
// generated file is included after it because the test class is declared in this source file and
// not in a header.
QTEST_MAIN(TestImport)
#include "tst_import.moc"
