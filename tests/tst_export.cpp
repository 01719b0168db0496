// The spreadsheet export: the workbook's header, cell kinds, empty cells, widths and field range,
// the missing spreadsheet program and the workbook saved as a file instead, the progress dialog and
// its cancel button, and rows of a grid on both engines.
#include "core/Schema.h"
#include "platform/BandReport.h"
#include "platform/DataGrid.h"
#include "platform/DmUt.h"
#include "platform/Spreadsheet.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"
#include "support/Workbook.h"

#include <QDir>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Rows made by the test; onRow runs before each row is handed on.
class ListRows : public ReportRows
{
public:
    // The object holds its own fields and rows, so it can be returned by value or passed to an
    // export as a temporary.
    ListRows(QStringList fields, QList<QVariantList> rows) : m_fields(std::move(fields)), m_rows(std::move(rows)) {}

    int fieldCount() const override { return int(m_fields.size()); }
    QString fieldName(int field) const override { return m_fields.value(field); }
    // Hands the rows on in order until the visitor returns false, which is how the receiver stops
    // early. The hook gets the row's index, counted from 0, and is skipped when none is set.
    void forEachRow(const std::function<bool(const QVariantList &)> &visit) const override
    {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (onRow)
                onRow(i);
            if (!visit(m_rows[i]))
                return;
        }
    }

    std::function<void(int)> onRow;

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
};

// The desktop's spreadsheet program, as the test wants it.
QStringList exportedFiles()
{
    // A folder that does not exist lists as empty, so this also works right after init() has
    // removed it.
    return QDir(TDmFm::exportFolder()).entryList(QDir::Files);
}

// Gives the moment as a spreadsheet stores it: days since 30 December 1899, with the time as a
// fraction of a day. For 2024-03-05 14:30:15 that is 45356 + 52215 / 86400, about 45356.60434.
double excelSerial(const QDateTime &moment)
{
    return QDate(1899, 12, 30).daysTo(moment.date()) + moment.time().msecsSinceStartOfDay() / 86400000.0;
}

// The order fixes the cell references used below: field 0 is column A, 合计 is D, 日期 is E and 免押金 is
// I.
const QStringList Fields = {u"条形码"_s, u"数量"_s, u"折扣"_s, u"合计"_s, u"日期"_s,
                            u"出生日期"_s, u"备注"_s, u"说明"_s, u"免押金"_s};
const QDateTime Moment(QDate(2024, 3, 5), QTime(14, 30, 15));
const QString LongText = QString(30, QChar(u'长'));

// Two rows that cover the kinds of value between them: text, numbers, money, moments, a date at
// midnight, booleans, null and empty text. Under the header they become sheet rows 2 and 3.
ListRows sampleRows()
{
    return ListRows(Fields, {
        {u"A001"_s, 3, 0.9, qlonglong(125000), Moment, QDateTime(QDate(1990, 7, 1), QTime(0, 0)), QVariant(), u""_s, true},
        {LongText, 12, 1.0, qlonglong(-1), QVariant(), QVariant(), u"备注"_s, u"说明"_s, false},
    });
}

// Reads the workbook handed to the spreadsheet program, provided exactly one was. Otherwise, or
// when the file can't be read, the result is empty; a read error is also printed as a warning.
std::optional<Workbook> readOnly(const QStringList &opened)
{
    if (opened.size() != 1)
        return std::nullopt;
    QString error;
    auto book = Workbook::read(opened.first(), &error);
    if (!book)
        qWarning("%s", qPrintable(error));
    return book;
}

} // namespace

// Exports rows through TDmFm::ExportToExcel and reads the resulting workbook back to check it. A
// fake spreadsheet program records which files it was asked to open, and message and dialog logs
// stand in for the operator. Most tests feed in rows made here; the last one takes them from a
// grid over a real table.
class TestExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. Test mode moves Qt's standard locations away from the user's own
    // folders.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        isolateUserConfig();
    }
    // Runs before every test and every data row, so the counts of exported files start from none.
    void init() { QDir(TDmFm::exportFolder()).removeRecursively(); }

    void writesHeaderKindsAndEmptyCells()
    {
        // The export is given a function that tells which columns hold money. It is what makes
        // 125000 under 合计 come out as 12.5 while 数量 stays 3.
        TDmFm dm(Schema::isMoneyColumn);
        FakeSpreadsheet spreadsheet(true);
        MessageLog messages;
        QWidget window;
        // The last field is included in the range, hence the size less one.
        dm.ExportToExcel(sampleRows(), 0, int(Fields.size()) - 1, &window);
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.last()));

        // A fresh file of the operator's only, in the exports folder, handed to the spreadsheet program.
        QCOMPARE(exportedFiles().size(), 1);
        // value(0) gives an empty text when nothing was opened, so the checks below fail cleanly
        // instead of reading past the list.
        const QString file = spreadsheet.opened.value(0);
        QCOMPARE(QFileInfo(file).absolutePath(), QDir(TDmFm::exportFolder()).absolutePath());
        QVERIFY(file.endsWith(u".xlsx"_s));
        const QFile::Permissions mode = QFile::permissions(file);
        QVERIFY(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        // The mask must come out as zero: a single one of these bits, for the group or for others,
        // is enough to fail.
        QVERIFY(!(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));

        const auto book = readOnly(spreadsheet.opened);
        QVERIFY(book);
        QCOMPARE(book->row(1, int(Fields.size())), Fields);
        QCOMPARE(book->cell(u"A1"_s)->kind, Workbook::Kind::Text);
        QCOMPARE(book->lastRow(), 3);

        using K = Workbook::Kind;
        const QList<std::pair<QString, K>> kinds = {{u"A2"_s, K::Text}, {u"B2"_s, K::Number}, {u"C2"_s, K::Number},
                                                    {u"D2"_s, K::Number}, {u"E2"_s, K::Date}, {u"F2"_s, K::Date},
                                                    {u"I2"_s, K::Boolean}, {u"D3"_s, K::Number}, {u"I3"_s, K::Boolean}};
        for (const auto &[ref, kind] : kinds) {
            // A cell that was not written comes back as null, so its presence is checked before
            // its kind is read.
            QVERIFY2(book->cell(ref), qPrintable(ref));
            QVERIFY2(book->cell(ref)->kind == kind, qPrintable(ref));
        }
        QCOMPARE(book->row(2, 4), QStringList({u"A001"_s, u"3"_s, u"0.9"_s, u"12.5"_s}));   // money as its amount
        // The smallest amount below zero: -1 ten-thousandth is written as -0.0001, neither rounded
        // away nor in exponent form.
        QCOMPARE(book->cell(u"D3"_s)->value, u"-0.0001"_s);
        // The time of day is a fraction that may be rounded in the file. A millionth of a day,
        // under a tenth of a second, is allowed; the midnight date below is a whole number and
        // must match exactly.
        QVERIFY(qAbs(book->cell(u"E2"_s)->value.toDouble() - excelSerial(Moment)) < 1e-6);
        QCOMPARE(book->cell(u"F2"_s)->value.toDouble(), excelSerial(QDateTime(QDate(1990, 7, 1), QTime(0, 0))));
        QCOMPARE(book->cell(u"I2"_s)->value, u"1"_s);
        // Null and empty values leave their cells empty.
        for (const QString &ref : {u"G2"_s, u"H2"_s, u"E3"_s, u"F3"_s})
            QVERIFY2(!book->cell(ref), qPrintable(ref));
        // Widths follow the contents: the long text of wide characters, the short numbers.
        QVERIFY(book->width(1) >= LongText.size() * 2);
        // The upper limit shows that the long text in column A does not widen its neighbours.
        QVERIFY(book->width(2) > 0 && book->width(2) < 12);
    }

    void honoursTheFieldRange_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("firstValue");   // of the first row, in column A
        QTest::newRow("all") << 0 << int(Fields.size()) - 1 << u"A001"_s;
        QTest::newRow("all but the last") << 0 << int(Fields.size()) - 2 << u"A001"_s;
        // Fields 2 to 4 give three columns, and 折扣 moves into column A with its 0.9.
        QTest::newRow("middle") << 2 << 4 << u"0.9"_s;
        // With 合计 alone in column A the amount must still read 12.5: the money rule follows the
        // field and not its place in the sheet.
        QTest::newRow("one") << 3 << 3 << u"12.5"_s;
    }
    void honoursTheFieldRange()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, firstValue);
        TDmFm dm(Schema::isMoneyColumn);
        FakeSpreadsheet spreadsheet(true);
        QWidget window;
        dm.ExportToExcel(sampleRows(), first, last, &window);
        const auto book = readOnly(spreadsheet.opened);
        QVERIFY(book);
        // Both ends count, so 2 to 4 makes three columns and 3 to 3 makes one.
        const int count = last - first + 1;
        QCOMPARE(book->lastColumn(), count);
        QCOMPARE(book->row(1, count), Fields.mid(first, count));
        QCOMPARE(book->row(2, 1), QStringList{firstValue});
    }

    // Without a spreadsheet program the operator is told so, and then may save the workbook as a
    // file to open on another computer; declined, nothing is written.
    void withoutSpreadsheetProgramOffersAFile_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::newRow("declined") << false;
        QTest::newRow("saved") << true;
    }
    void withoutSpreadsheetProgramOffersAFile()
    {
        QFETCH(bool, wanted);
        TDmFm dm(Schema::isMoneyColumn);
        FakeSpreadsheet spreadsheet(false);
        MessageLog messages;
        ModalLog modals;
        QTemporaryDir away;
        const QString chosen = away.filePath(u"会员名单.xlsx"_s);
        // The answer to the question and the file to choose are set up beforehand, because both
        // dialogs open and close inside the export call.
        messages.answer(wanted);
        modals.onNext(chooseFile(chosen));
        QWidget window;
        dm.ExportToExcel(sampleRows(), 0, int(Fields.size()) - 1, &window);
        QCOMPARE(messages.shown().first().text, u"系统没excel，不能导出Excel！"_s);
        QCOMPARE(messages.shown().first().caption, u"错误"_s);
        // The error comes first and the offer to save second.
        QCOMPARE(messages.shown().at(1).kind, Messages::Kind::Question);
        QVERIFY(spreadsheet.opened.isEmpty());
        // In both cases nothing is left in the exports folder: a saved workbook goes only to the
        // chosen path.
        QVERIFY(exportedFiles().isEmpty());
        QCOMPARE(QFile::exists(chosen), wanted);
        if (!wanted) {
            // Declined, the error and the question are all there is: no file dialog opens and no
            // further message follows.
            QCOMPARE(messages.shown().size(), 2);
            QVERIFY(modals.opened().isEmpty());
            return;
        }
        // After saving, the last message names the file that was written.
        QCOMPARE(messages.last(), u"已导出到 "_s + chosen);
        QString error;
        const auto book = Workbook::read(chosen, &error);
        QVERIFY2(book, qPrintable(error));
        QCOMPARE(book->row(1, int(Fields.size())), Fields);
        QCOMPARE(book->lastRow(), 3);
        QCOMPARE(book->row(2, 1), QStringList{u"A001"_s});
    }

    void everyExportIsANewWorkbook()
    {
        TDmFm dm(Schema::isMoneyColumn);
        FakeSpreadsheet spreadsheet(true);
        QWidget window;
        dm.ExportToExcel(sampleRows(), 0, 1, &window);
        dm.ExportToExcel(ListRows(Fields, {}), 0, 1, &window);
        QCOMPARE(spreadsheet.opened.size(), 2);
        // Two exports in quick succession must still get different names, so the second does not
        // overwrite the first.
        QVERIFY(spreadsheet.opened[0] != spreadsheet.opened[1]);
        QCOMPARE(exportedFiles().size(), 2);
        // No rows: the header alone.
        QString error;
        const auto empty = Workbook::read(spreadsheet.opened[1], &error);
        QVERIFY2(empty, qPrintable(error));
        QCOMPARE(empty->lastRow(), 1);
        QCOMPARE(empty->row(1, 2), Fields.mid(0, 2));
    }

    void showsProgressAndCancels_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("to the end") << false;
        QTest::newRow("cancelled") << true;
    }
    void showsProgressAndCancels()
    {
        QFETCH(bool, cancel);
        TDmFm dm(Schema::isMoneyColumn);
        FakeSpreadsheet spreadsheet(true);
        MessageLog messages;
        QWidget window;
        // Enough rows for the export to be still under way when the hook acts at row 1000.
        QList<QVariantList> lines;
        for (int i = 0; i < 3000; ++i)
            lines.append({u"X%1"_s.arg(i), i});
        ListRows rows({u"条形码"_s, u"数量"_s}, lines);
        bool progressShown = false;
        // The hook runs inside the export, between rows, so it can watch the progress dialog and
        // press its cancel button while the call below has not returned.
        rows.onRow = [&](int row) {
            if (row == 300)
                QThread::msleep(600);   // an export that takes more than a moment
            // The dialog is looked up as a child of the window passed to the export, so it has to
            // be created with that window as its parent.
            auto *progress = window.findChild<QProgressDialog *>();
            if (row == 1000 && progress && progress->isVisible()) {
                progressShown = true;
                if (cancel)
                    progress->cancel();
            }
        };
        dm.ExportToExcel(rows, 0, 1, &window);
        // Checked in both cases: if the dialog had not been visible at row 1000, nothing would
        // have been cancelled either.
        QVERIFY(progressShown);
        QVERIFY(messages.shown().isEmpty());
        if (cancel) {
            // A cancelled export ends silently: nothing is opened, no message appears and no
            // partly written file stays behind.
            QVERIFY(spreadsheet.opened.isEmpty());
            QVERIFY(exportedFiles().isEmpty());
            return;
        }
        const auto book = readOnly(spreadsheet.opened);
        QVERIFY(book);
        // The header and 3000 rows make 3001, so the last row, X2999, stands in sheet row 3001.
        QCOMPARE(book->lastRow(), 3001);
        QCOMPARE(book->row(3001, 2), QStringList({u"X2999"_s, u"2999"_s}));
    }

    void exportsTheRowsAGridShows_data() { TestShop::addEngineRows(); }
    void exportsTheRowsAGridShows()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        const QString insert = u"insert into 销售记录 (销售单号, 条形码, 数量, 折扣, 合计, 会员卡号, 日期) values (?, ?, ?, ?, ?, ?, ?)"_s;
        QVERIFY(shop.exec(insert, {u"1"_s, u"B1"_s, 2, 0.9, qlonglong(125000), u"K9"_s, Moment}));
        // This sale has no card number. The null is given the type of a text, like the values it
        // stands in for.
        QVERIFY(shop.exec(insert, {u"2"_s, u"B2"_s, 1, 1.0, qlonglong(30000), QVariant(QMetaType::fromType<QString>()), Moment.addDays(1)}));
        QVERIFY(shop.exec(insert, {u"3"_s, u"B3"_s, 5, 1.0, qlonglong(1), u"K1"_s, Moment}));
        DataGrid grid(shop.db());
        // The grid shows just two columns, yet the export below carries all fifteen fields of the
        // query.
        grid.setColumns({{u"id"_s, u"id"_s}, {u"数量"_s, u"数量"_s, DataGridColumn::Kind::Number}});
        grid.setKeyField(u"id"_s);
        // The sale with a quantity of 5 is filtered out; those with 2 and 1 remain.
        grid.setQuery(u"select * from 销售记录 where 数量 < ?"_s, {3});
        // Column 1 is 数量, so sale 2 with its quantity of 1 comes before sale 1 with 2, the reverse
        // of the order of entry.
        grid.sortBy(1, Qt::AscendingOrder);
        // The rows must have arrived before they are exported, so the test lets events run until
        // the grid reports ready, for at most 20 seconds.
        QVERIFY(QTest::qWaitFor([&] { return grid.isReady(); }, 20000));

        TDmFm dm(Schema::isMoneyColumn);
        FakeSpreadsheet spreadsheet(true);
        MessageLog messages;
        // The rows are taken in their stored form, which leaves money as whole numbers for the
        // export to convert: 30000 becomes 3 and 125000 becomes 12.5.
        const auto rows = grid.shownRows(DataGridRows::Form::Stored);
        dm.ExportToExcel(*rows, 0, rows->fieldCount() - 1, &grid);
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.last()));
        const auto book = readOnly(spreadsheet.opened);
        QVERIFY(book);
        const QStringList header = {u"id"_s, u"销售单号"_s, u"商品id"_s, u"条形码"_s, u"商品名称"_s, u"定价"_s, u"销售单价"_s,
                                    u"数量"_s, u"折扣"_s, u"合计"_s, u"会员卡号"_s, u"姓名"_s, u"日期"_s, u"支付方式"_s, u"管理员"_s};
        QCOMPARE(book->row(1, 15), header);
        // The header and the two sales that pass the filter.
        QCOMPARE(book->lastRow(), 3);
        // The grid's order and filter; money as its amount, a moment as a date, null as an empty cell.
        QCOMPARE(book->row(2, 4), QStringList({u"2"_s, u"2"_s, QString(), u"B2"_s}));
        QCOMPARE(book->cell(u"J2"_s)->value, u"3"_s);
        QCOMPARE(book->cell(u"J3"_s)->value, u"12.5"_s);
        QCOMPARE(book->cell(u"J3"_s)->kind, Workbook::Kind::Number);
        QCOMPARE(book->cell(u"H3"_s)->kind, Workbook::Kind::Number);
        QCOMPARE(book->cell(u"I3"_s)->value, u"0.9"_s);
        QCOMPARE(book->cell(u"M3"_s)->kind, Workbook::Kind::Date);
        QVERIFY(qAbs(book->cell(u"M3"_s)->value.toDouble() - excelSerial(Moment)) < 1e-6);
        // Column K is 会员卡号: sale 2 was stored without a card, so K2 is not written at all, while
        // K3 holds the card of sale 1.
        QVERIFY(!book->cell(u"K2"_s));
        QCOMPARE(book->cell(u"K3"_s)->value, u"K9"_s);
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
