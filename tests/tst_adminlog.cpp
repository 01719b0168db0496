// The administrator log: writing a row, and the window 管理员日志 with its sorting, filters,
// deletions, export and print, opened from the main window under its permission; on both engines.
#include "core/AdminLogRow.h"
#include "core/Schema.h"
#include "platform/DataGrid.h"
#include "platform/DmUt.h"
#include "platform/Spreadsheet.h"
#include "support/TestSupport.h"
#include "support/TextPrinter.h"
#include "support/Workbook.h"
#include "system/AdminLogUt.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QPaintEngine>
#include <QPrintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Sends entries through AdminLog::writeNote, then compares what TAdminLogFm shows, deletes,
// exports and prints with what SQL reads from the same table. Each test opens a TestShop for the
// engine its data row names, logs in and writes the same four Entries, so the expected counts, ids
// and orders below all follow from that list. The grid loads on its own time: after opening the
// window or changing the sort or filter, a test has to wait until it is ready before reading it.
// Dialogs are answered by recorders set up before a button is triggered.
enum Col { IdCol, EventCol, MomentCol, AdminCol, NoteCol };

// One row to write. The event is stored as it stands, while the code becomes the end of the note:
// A001 is written as 条形码:A001.
struct Entry
{
    QString event;
    QString code;
};

// Two entries share an event, so filtering by it leaves two of four. The codes are chosen so that
// sorting by note downwards (K0001, B-7, A002, A001) differs from the reverse of the writing order
// (K0001, A002, B-7, A001); a sort on the wrong column would show.
const QList<Entry> Entries = {{u"出租转销售"_s, u"A001"_s}, {u"修改库存"_s, u"B-7"_s},
                              {u"出租转销售"_s, u"A002"_s}, {u"修改会员卡内金额和积分"_s, u"K0001"_s}};

// Writes in list order, which the tests rely on when they expect A002 to have id 3. Stops at the
// first row that fails.
bool writeEntries()
{
    for (const Entry &e : Entries) {
        if (!AdminLog::writeNote(e.event, u"条形码:"_s + e.code))
            return false;
    }
    return true;
}

// Keeps the event loop running while the grid loads; false means it was still not ready after 20
// seconds.
bool waitReady(TAdminLogFm &window)
{
    return QTest::qWaitFor([&] { return window.grid()->isReady(); }, 20000);
}

// Finds a button by its exact label, or returns null. Callers trigger the result directly, so a
// label changed in the window must be changed here too.
QAction *tool(TAdminLogFm &window, const QString &text)
{
    for (QAction *a : window.findChild<QToolBar *>()->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// Reads through the view's model, so the values come in the order shown, with the sort and filter
// applied.
QStringList column(const DataGrid &grid, int col)
{
    QStringList values;
    for (int r = 0; r < grid.rowCount(); ++r)
        values.append(grid.view()->model()->index(r, col).data().toString());
    return values;
}

// The fields run from year to second with fixed widths, so comparing two of these texts as strings
// compares the times.
QString now()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
}

} // namespace

class TestAdminLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        isolateUserConfig();
    }

    void writesOneRow_data() { TestShop::addEngineRows(); }
    void writesOneRow()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The bounds are taken on either side of the writing. All three times are cut to whole
        // seconds and equality is allowed, so a row written within the same second as a bound
        // still passes.
        const QString before = now();
        QVERIFY(writeEntries());
        const QString after = now();

        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 事件, 日期, 管理员, 说明 from 管理员日志 order by id"_s));
        for (const Entry &e : Entries) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), e.event);
            const QString moment = q.value(1).toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
            QVERIFY2(moment >= before && moment <= after, qPrintable(moment));
            // writeNote is given no name, so this one has to come from the login.
            QCOMPARE(q.value(2).toString(), u"超级管理员"_s);
            QCOMPARE(q.value(3).toString(), u"条形码:"_s + e.code);
        }
        // Logging in must add no row of its own: the table holds the four entries and nothing
        // else.
        QVERIFY(!q.next());

        // An insert that fails is reported.
        QVERIFY(QSqlQuery(shop.db()).exec(u"drop table 管理员日志"_s));
        QString error;
        QVERIFY(!AdminLog::writeNote(u"修改库存"_s, u"条形码:A001"_s, &error));
        QVERIFY2(!error.isEmpty(), "the reason is given");
    }

    void windowListsSortsAndFilters_data() { TestShop::addEngineRows(); }
    void windowListsSortsAndFilters()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(writeEntries());
        TAdminLogFm window;
        QVERIFY(waitReady(window));

        QCOMPARE(window.windowTitle(), u"管理员日志"_s);
        QStringList tools;
        for (const QAction *a : window.findChild<QToolBar *>()->actions())
            tools.append(a->isSeparator() ? u"|"_s : a->text());
        QCOMPARE(tools, QStringList({u"删除当前"_s, u"全部删除"_s, u"导出Excel"_s, u"打印"_s, u"|"_s, u"退出"_s}));
        DataGrid *grid = window.grid();
        QStringList titles;
        for (int c = 0; c < 5; ++c)
            titles.append(grid->view()->model()->headerData(c, Qt::Horizontal).toString());
        QCOMPARE(titles, QStringList({u"id"_s, u"事件"_s, u"日期"_s, u"管理员"_s, u"说明"_s}));
        QCOMPARE(grid->rowCount(), 4);
        // The footer under id counts rows and does not add them up: ids 1 to 4 give 4, not 10.
        QCOMPARE(grid->footerText(IdCol), u"4"_s);
        QCOMPARE(column(*grid, NoteCol), QStringList({u"条形码:A001"_s, u"条形码:B-7"_s, u"条形码:A002"_s, u"条形码:K0001"_s}));
        QVERIFY(QDateTime::fromString(column(*grid, MomentCol).first(), u"yyyy-MM-dd hh:mm:ss"_s).isValid());

        // The grid keeps the window's width and its height less the tool bar and 40 pixels.
        window.resize(820, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Measured only once the window is on screen, when the tool bar has been laid out.
        const int bar = window.findChild<QToolBar *>()->height();
        QCOMPARE(grid->geometry(), QRect(0, bar, 820, 500 - bar - 40));

        grid->sortBy(NoteCol, Qt::DescendingOrder);
        QVERIFY(waitReady(window));
        QCOMPARE(column(*grid, NoteCol), QStringList({u"条形码:K0001"_s, u"条形码:B-7"_s, u"条形码:A002"_s, u"条形码:A001"_s}));
        // The sort set before must survive the filter: A002 still comes before A001.
        grid->setFilter(EventCol, u"出租转销售"_s);
        QVERIFY(waitReady(window));
        QCOMPARE(column(*grid, NoteCol), QStringList({u"条形码:A002"_s, u"条形码:A001"_s}));
        QCOMPARE(grid->footerText(IdCol), u"2"_s);
    }

    void deleteCurrent_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("yes");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            QTest::newRow(qPrintable(engine + u" yes"_s)) << engine << true;
            QTest::newRow(qPrintable(engine + u" no"_s)) << engine << false;
        }
    }
    void deleteCurrent()
    {
        QFETCH(QString, engine);
        QFETCH(bool, yes);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(writeEntries());
        TAdminLogFm window;
        QVERIFY(waitReady(window));
        window.grid()->setCurrentRow(1);
        // Kept before the deletion, because afterwards the current row holds another record.
        const QVariant id = window.grid()->currentRecord().value(u"id"_s);

        MessageLog messages;
        // The answer has to be set before the trigger, which asks the question.
        messages.answer(yes);
        tool(window, u"删除当前"_s)->trigger();
        QCOMPARE(messages.texts(), QStringList{u"您是否要删除"_s});
        QCOMPARE(messages.shown().first().kind, Messages::Kind::Question);
        QVERIFY(waitReady(window));
        const int left = yes ? 3 : 4;
        QCOMPARE(shop.scalar(u"select count(*) from 管理员日志"_s).toInt(), left);
        // The count alone would also fit if the wrong row had gone; this checks that it was the
        // chosen one.
        QCOMPARE(shop.scalar(u"select count(*) from 管理员日志 where id = ?"_s, {id}).toInt(), yes ? 0 : 1);
        QCOMPARE(window.grid()->rowCount(), left);
        QCOMPARE(window.grid()->footerText(IdCol), QString::number(left));
        // The position stays in both cases. After a yes, row 1 holds what was the third entry,
        // A002.
        QCOMPARE(window.grid()->currentRow(), 1);
    }

    void deleteAll_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("yes");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            QTest::newRow(qPrintable(engine + u" yes"_s)) << engine << true;
            QTest::newRow(qPrintable(engine + u" no"_s)) << engine << false;
        }
    }
    void deleteAll()
    {
        QFETCH(QString, engine);
        QFETCH(bool, yes);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(writeEntries());
        {
            // The inner block destroys this window before the next one opens, so the second has to
            // load the table afresh.
            TAdminLogFm window;
            QVERIFY(waitReady(window));
            MessageLog messages;
            messages.answer(yes);
            tool(window, u"全部删除"_s)->trigger();
            // A no ends with the question alone: no closing message, and all four rows still
            // there.
            if (!yes) {
                QCOMPARE(messages.texts(), QStringList{u"您是否要全部删除"_s});
                QCOMPARE(window.grid()->rowCount(), 4);
                QCOMPARE(shop.scalar(u"select count(*) from 管理员日志"_s).toInt(), 4);
                return;
            }
            QCOMPARE(messages.texts(), QStringList({u"您是否要全部删除"_s, u"删除完毕!"_s}));
            QCOMPARE(window.grid()->rowCount(), 0);
            QCOMPARE(window.grid()->footerText(IdCol), u"0"_s);
            QCOMPARE(shop.scalar(u"select count(*) from 管理员日志"_s).toInt(), 0);
        }
        TAdminLogFm reopened;
        QVERIFY(waitReady(reopened));
        QCOMPARE(reopened.grid()->rowCount(), 0);
    }

    void exportsTheShownRows_data() { TestShop::addEngineRows(); }
    void exportsTheShownRows()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(writeEntries());
        // Clears files of earlier runs, so the export also has to manage without an existing
        // folder.
        QDir(TDmFm::exportFolder()).removeRecursively();
        TDmFm dm(Schema::isMoneyColumn);
        // Has to exist before the export starts, since its list of opened files tells the test
        // which book was written.
        FakeSpreadsheet spreadsheet;
        TAdminLogFm window;
        QVERIFY(waitReady(window));
        window.grid()->setFilter(EventCol, u"出租转销售"_s);
        window.grid()->sortBy(IdCol, Qt::DescendingOrder);
        QVERIFY(waitReady(window));
        tool(window, u"导出Excel"_s)->trigger();

        QCOMPARE(spreadsheet.opened.size(), 1);
        QString error;
        const auto book = Workbook::read(spreadsheet.opened.first(), &error);
        QVERIFY2(book, qPrintable(error));
        QCOMPARE(book->row(1, 5), QStringList({u"id"_s, u"事件"_s, u"日期"_s, u"管理员"_s, u"说明"_s}));
        // The title row and the two filtered rows make three.
        QCOMPARE(book->lastRow(), 3);
        QCOMPARE(book->lastColumn(), 5);
        QCOMPARE(book->row(2, 2), QStringList({u"3"_s, u"出租转销售"_s}));
        // Leaves out the first three columns; the moment among them changes with each run.
        QCOMPARE(book->row(3, 5).mid(3), QStringList({u"超级管理员"_s, u"条形码:A001"_s}));
        // Ids and moments must arrive as real numbers and dates, not as text that looks like them.
        QCOMPARE(book->cell(u"A2"_s)->kind, Workbook::Kind::Number);
        QCOMPARE(book->cell(u"C2"_s)->kind, Workbook::Kind::Date);
    }

    void printsTheShownRows_data() { TestShop::addEngineRows(); }
    void printsTheShownRows()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(writeEntries());
        TAdminLogFm window;
        QVERIFY(waitReady(window));
        window.grid()->setFilter(EventCol, u"出租转销售"_s);
        window.grid()->sortBy(NoteCol, Qt::DescendingOrder);
        QVERIFY(waitReady(window));

        ModalLog modals;
        TextPrinter printer;
        // Plays the user at the preview: asks it to paint onto the text printer, then closes it.
        // Set before the trigger, because the dialog is modal and the test gets control back only
        // after it closes.
        modals.onNext([&](QDialog *dialog) {
            Q_EMIT static_cast<QPrintPreviewDialog *>(dialog)->paintRequested(&printer);
            return int(QDialog::Rejected);
        });
        tool(window, u"打印"_s)->trigger();
        QCOMPARE(modals.opened(), QStringList{u"ReportPreview"_s});

        // The five titles, then the rows the grid shows in its order, each with its five columns.
        const QStringList moments = column(*window.grid(), MomentCol);
        const QString expected = u"id事件日期管理员说明"_s
            + u"3出租转销售"_s + moments[0] + u"超级管理员条形码:A002"_s
            + u"1出租转销售"_s + moments[1] + u"超级管理员条形码:A001"_s;
        // The drawn texts are joined without separators and compared whole, so any extra text on
        // the page, or a column out of order, fails the test.
        QCOMPARE(printer.texts(), expected);
    }
};

QTEST_MAIN(TestAdminLog)
#include "tst_adminlog.moc"
