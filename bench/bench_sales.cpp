// The sales windows on a generated shop of 50 000 goods and 1 000 000 sales records: the sales stock
// list (first rows, a search on 商品名称), a restock commit, a barcode scan at the desk, the commit of
// a 10-line sale and the sales records window on all rows, each cold (first time in the process) and
// warm, beside the same statements on the raw sqlcipher tool. Then the multi-counter run: several
// processes selling the same few goods at once, checked afterwards from the database.
//
//   bench_sales [--folder DIR] [--sales-goods N] [--sales-records N]       the measurements
//   bench_sales --folder DIR --server "CONNECTION"                          the same on PostgreSQL
//   bench_sales [--folder DIR] --counters 4 --seconds 60                    the multi-counter run
//
// Run with QT_QPA_PLATFORM=offscreen or under xvfb-run -a. An embedded installation folder is made on
// first use (filled by generate_data, then set up) and kept; with --server the folder's de.ini is
// pointed at that PostgreSQL database, which generate_data --server has filled.
#include "app/Application.h"
#include "bookings/SaleBooking.h"
#include "core/Session.h"
#include "core/Installation.h"
#include "platform/Connection.h"
#include "platform/DataGrid.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/SqlLike.h"
#include "sales/PurchaseUt.h"
#include "sales/SaleDetailUt.h"
#include "sales/SaleKuUt.h"
#include "sales/SaleUt.h"
#include "support/BenchSupport.h"
#include "system/LgUt.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTextStream>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Drives the real sales windows and the booking code on a large shop, and times each step. main
// prepares the folder, logs in and then takes one of three paths: a single counter, the parent of
// several counter processes, or the measurements. All of them work through the session's
// connection, so none may run before the login. Measurements are gathered in lists and printed at
// the end, while counters report through a line on standard output that the parent parses before
// it checks the database.
QTextStream out(stdout);
// The generated file and the installation set up around it must use the same key; rawComparisons
// opens the file with it too.
const QString Password = u"864209753"_s;   // the data file key generate_data uses by default
const QString NamePart = u"三国"_s;
const QString ScannedBarcode = u"S00025000"_s;
const int LinesPerCounterSale = 3;

// Runs the action, then the event loop until done holds, and returns milliseconds for both
// together. Without a done the action counts as finished when it returns, which suits commits;
// windows that load their rows later need one. After a timeout the time waited is still returned,
// with a message printed.
double timed(const std::function<void()> &action, const std::function<bool()> &done = [] { return true; })
{
    QElapsedTimer clock;
    clock.start();
    action();
    if (!Bench::waitFor(done))
        out << "timed out" << Qt::endl;
    return clock.nsecsElapsed() / 1e6;
}

void report(const QString &name, double ms)
{
    // The field width stays in force on a QTextStream, so it is set back to 0 after the name;
    // otherwise the number and the unit would be padded to 60 as well.
    out << qSetFieldWidth(60) << Qt::left << name << qSetFieldWidth(0) << QString::number(ms, 'f', 2) << " ms"
        << Qt::endl;
}

QSqlDatabase shopDb() { return Session::db(); }

// A failed statement or one without a row gives an invalid QVariant, which the callers'
// toLongLong() turns into 0. The printed message is then the only sign that the 0 is not a real
// result.
QVariant scalar(const QString &statement)
{
    QSqlQuery q(shopDb());
    if (!q.exec(statement) || !q.next()) {
        out << "failed: " << statement << ": " << q.lastError().text() << Qt::endl;
        return {};
    }
    return q.value(0);
}

// The callers here go on after a failure, so the printed message is what tells of it.
bool exec(const QString &statement)
{
    QSqlQuery q(shopDb());
    if (q.exec(statement))
        return true;
    out << "failed: " << statement << ": " << q.lastError().text() << Qt::endl;
    return false;
}

// generate_data writes 销售记录 in the ratio of one to four rental records.
bool makeShop(const QString &folder, int goods, int salesRecords)
{
    // An existing data.mdb is not generated again, so a folder that has the file but no de.ini
    // only goes through the set-up. With 1 000 000 sales records the generator is asked for 4 000
    // 000 rental records.
    QDir().mkpath(folder);
    if (!QFile::exists(folder + u"/data.mdb"_s)
        && !Bench::generateData({u"--file"_s, folder + u"/data.mdb"_s, u"--members"_s, u"1000"_s,
                                 u"--rental-items"_s, u"100"_s, u"--sales-goods"_s, QString::number(goods),
                                 u"--rental-records"_s, QString::number(salesRecords * 4), u"--years"_s, u"5"_s}))
        return false;
    return Bench::setUpInstallation(folder, Password);   // keeps the generated data file
}

// Writes the settings that lead the login to the server: abc is s here, and the connection string
// goes into csSql. The first write that fails ends the chain, and main then stops.
bool pointAtServer(const QString &folder, const QString &connection)
{
    QDir().mkpath(folder);
    IniFile ini(folder + u"/de.ini"_s);
    return ini.setValue(u"part1"_s, u"softname"_s, u"测试书店"_s) && ini.setValue(u"part1"_s, u"abc"_s, u"s"_s)
           && ini.setValue(u"part1"_s, u"csSql"_s, connection)
           && ini.setValue(u"install"_s, u"DefaultAdminPassword"_s, u"8888"_s);
}

// The generated records use order numbers from 1 up; the shop's counter continues after them.
void continueOrderNumbers()
{
    exec(u"update 系统信息 set 销售单号 = cast((select coalesce(max(cast(销售单号 as bigint)), 0) from 销售记录) "
         "as varchar(255))"_s);
}

// No box is shown: every question is answered Yes, and what went wrong is printed.
void answerEverything()
{
    Messages::setHandler([](const Messages::Shown &shown) {
        if (shown.kind == Messages::Kind::Error || shown.kind == Messages::Kind::Warning)
            out << "message: " << shown.text << Qt::endl;
        return true;
    });
}

// Asks for the text of the first cell, not for a row count, so a row whose data has not arrived
// does not count. On an empty list this stays false and the wait runs into its time limit.
bool firstRowShown(DataGrid *grid) { return !grid->view()->model()->index(0, 0).data().toString().isEmpty(); }

void measureStockList(QList<std::pair<QString, double>> &results)
{
    for (const QString &pass : {u"cold"_s, u"warm"_s}) {
        // The window starts listing every row as it is made.
        std::unique_ptr<TSaleKuFm> window;
        DataGrid *grid = nullptr;
        // window and grid live outside the lambda because the done condition reads grid after open
        // has set it, and the searches below go on using the same window.
        const auto open = [&] {
            window = std::make_unique<TSaleKuFm>();
            grid = window->grid();
            window->show();
        };
        results.append({u"stock list: first rows shown ("_s + pass + u")"_s,
                        timed(open, [&] { return firstRowShown(grid); })});
        TSaleKuFm &list = *window;
        // Lets the full listing finish first, so that its remaining work does not fall into the
        // time of the search.
        Bench::waitFor([&] { return grid->isReady(); });
        list.findChild<QComboBox *>(u"查找列"_s)->setCurrentText(u"商品名称"_s);
        list.findChild<QLineEdit *>(u"查找内容"_s)->setText(NamePart);
        results.append({u"search 商品名称 '"_s + NamePart + u"': rows, count, sum ("_s + pass + u")"_s,
                        timed([&] { list.find(); }, [&] { return grid->isReady(); })});
        results.append({u"search again in the same window ("_s + pass + u")"_s,
                        timed([&] { list.find(); }, [&] { return grid->isReady(); })});
        if (pass == u"cold"_s)
            out << "goods found by name: " << grid->rowCount() << Qt::endl;
    }
}

// Returns the whole row, which TPurchaseFm takes as its goods. For an unknown barcode the record
// is empty and its 库存 reads as 0.
QSqlRecord goodsRow(const QString &barcode)
{
    QSqlQuery q(shopDb());
    q.prepare(u"select * from 销售库 where 条形码 = ?"_s);
    q.addBindValue(barcode);
    if (q.exec() && q.next())
        return q.record();
    return {};
}

// Takes the list by value, so sorting leaves the caller's order alone. With 20 times it gives the
// one at index 10, the upper of the two middle values. The list must not be empty.
QString median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return QString::number(times[times.size() / 2], 'f', 2) + u" ms (max "_s + QString::number(times.last(), 'f', 2)
           + u" ms, "_s + QString::number(times.size()) + u" commits)"_s;
}

void measureRestock(QList<std::pair<QString, double>> &results, QStringList &summaries)
{
    const QSqlRecord goods = goodsRow(u"S00020000"_s);
    QList<double> warm;
    // The first of the 21 rounds is the cold result and the other 20 go into the median. Each
    // round gets a new window, made and filled in before the clock starts, so the time is that of
    // QueDing alone.
    for (int i = 0; i < 21; ++i) {
        TPurchaseFm purchase(nullptr, goods);
        purchase.findChild<QLineEdit *>(u"进货单价"_s)->setText(u"12.5"_s);
        purchase.findChild<QLineEdit *>(u"进货数量"_s)->setText(u"10"_s);
        const double ms = timed([&] {
            if (!purchase.QueDing())
                out << "restock failed" << Qt::endl;
        });
        if (i == 0)
            results.append({u"restock commit (cold)"_s, ms});
        else
            warm.append(ms);
    }
    summaries.append(u"restock commit, warm median: "_s + median(warm));
}

// The quantity has to be in its field before SpFind runs, because that call looks up the barcode
// and puts the line into the cart.
void addLine(TSaleFm &desk, const QString &barcode, int quantity)
{
    desk.findChild<QLineEdit *>(u"数量"_s)->setText(QString::number(quantity));
    desk.findChild<QLineEdit *>(u"条形码"_s)->setText(barcode);
    desk.SpFind();
}

QString saleBarcode(int line) { return u"S%1"_s.arg(10001 + line, 8, 10, QChar(u'0')); }

// A full run takes 41 pieces of each of the ten goods: 21 sales at the desk and 20 direct
// bookings. Stock is topped up only below 1 000, so a run starts with plenty.
void measureDesk(QList<std::pair<QString, double>> &results, QStringList &summaries)
{
    // Enough stock that the goods stay offered however often the bench runs.
    exec(u"update 销售库 set 库存 = 库存 + 100000 where 条形码 >= 'S00010001' and 条形码 <= 'S00010010' and 库存 < 1000"_s);
    for (const QString &pass : {u"cold"_s, u"warm"_s}) {
        // A new desk for each pass keeps the cart at one line, which the check below relies on.
        // The scanned goods are not sold.
        TSaleFm desk;
        desk.show();
        results.append({u"desk: barcode scan "_s + ScannedBarcode + u" ("_s + pass + u")"_s,
                        timed([&] { addLine(desk, ScannedBarcode, 1); })});
        if (desk.cart().size() != 1)
            out << "the scan found no goods" << Qt::endl;
    }
    QList<double> warm;
    TSaleFm desk;
    desk.show();
    for (int sale = 0; sale < 21; ++sale) {
        for (int line = 0; line < 10; ++line)
            addLine(desk, saleBarcode(line), 1);
        // The same desk serves all 21 sales, so this also shows whether the last sale emptied the
        // cart; lines left over would make it more than 10.
        if (desk.cart().size() != 10)
            out << "the cart holds " << desk.cart().size() << " lines" << Qt::endl;
        const double ms = timed([&] {
            if (!desk.sell())
                out << "sale failed" << Qt::endl;
        });
        if (sale == 0)
            results.append({u"10-line sale, the desk's 销售 (cold)"_s, ms});
        else
            warm.append(ms);
    }
    summaries.append(u"10-line sale, the desk's 销售 (commit and desk reset), warm median: "_s + median(warm));

    // The transaction alone, without the desk's questions, number look-up and redrawing.
    for (int line = 0; line < 10; ++line)
        addLine(desk, saleBarcode(line), 1);
    // The desk only supplies the cart here and does not sell it. The same sale is then booked 20
    // times, each time as a transaction of its own.
    const SaleBooking::Sale sale{desk.cart(), TSaleFm::WalkIn, TSaleFm::WalkIn, SaleBooking::CashPayment,
                                Session::operatorName(), QDateTime::currentDateTime()};
    QList<double> writes;
    for (int i = 0; i < 20; ++i) {
        writes.append(timed([&] {
            const auto sold = SaleBooking::book(shopDb(), sale);
            if (!sold.ok())
                out << "sale failed: " << sold.failure().text << Qt::endl;
        }));
    }
    summaries.append(u"10-line sale, the transaction alone, warm median: "_s + median(writes));
}

// A list window's grid reads through connections of its own; opening one (on the data file: deriving
// the key) is part of every new window's first rows.
void measureConnectionOpen(QList<std::pair<QString, double>> &results)
{
    results.append({u"a new connection: open and first statement"_s, timed([] {
                         // The statement belongs to the measurement, because SQLite does not read
                         // the file until a statement needs it. probe is local to the lambda, so
                         // its handle is gone before removeDatabase, which must not run while a
                         // connection is in use.
                         QSqlDatabase probe = QSqlDatabase::cloneDatabase(shopDb(), u"bench-probe"_s);
                         if (!probe.open() || !QSqlQuery(probe).exec(u"select count(*) from 销售库 where 商品id = 1"_s))
                             out << "probe connection failed" << Qt::endl;
                     })});
    QSqlDatabase::removeDatabase(u"bench-probe"_s);
}

void measureRecords(QList<std::pair<QString, double>> &results)
{
    for (const QString &pass : {u"cold"_s, u"warm"_s}) {
        // One clock covers both stops, so the footer time includes the first rows. It starts
        // before the window is made, so construction counts too.
        QElapsedTimer clock;
        clock.start();
        TSaleDetailFm records;
        records.show();
        DataGrid *grid = records.grid();
        Bench::waitFor([&] { return firstRowShown(grid); });
        results.append({u"sales records, all rows: first rows ("_s + pass + u")"_s, clock.nsecsElapsed() / 1e6});
        Bench::waitFor([&] { return grid->isReady(); });
        results.append({u"sales records, all rows: footer ("_s + pass + u")"_s, clock.nsecsElapsed() / 1e6});
        if (pass == u"cold"_s)
            out << "sales records: " << grid->rowCount() << ", footer " << grid->footerText(0) << " / "
                << grid->footerText(6) << " / " << grid->footerText(8) << Qt::endl;
    }
}

void rawComparisons(const QString &file)
{
    constexpr auto File = Connection::Engine::Embedded;
    // The raw tool gets plain text without bound values, so each ? of the condition is replaced by
    // a quoted literal. The search text is case-folded to fit the condition. Neither constant
    // contains a quote, which would end the literal early.
    const QString nameLike = SqlLike::condition(u"商品名称"_s, File)
                                 .replace(u"?"_s, u"'%"_s + SqlLike::foldCase(NamePart) + u"%'"_s);
    const QString codeLike = SqlLike::condition(u"条形码"_s, File)
                                 .replace(u"?"_s, u"'%"_s + SqlLike::foldCase(ScannedBarcode) + u"%'"_s);
    // names below labels these statements by position, so both lists must keep the same order and
    // length. The barcode query puts an exact match ahead of barcodes that merely contain the
    // text.
    const QStringList statements = {
        u"select * from (select * from 销售库) as g limit 200"_s,
        u"select count(*), count(*), sum(库存) from (select * from 销售库 where "_s + nameLike + u") as g"_s,
        u"select * from (select * from 销售库 where "_s + nameLike + u") as g limit 200"_s,
        u"select 商品id, 条形码, 商品名称, 商品类型, 定价, 库存, 存放位置 from 销售库 where 库存 > 0 and "_s + codeLike
            + u" order by case when 条形码 = '"_s + ScannedBarcode + u"' then 0 else 1 end, 条形码, 商品id"_s,
        u"select * from (select * from 销售记录) as g limit 200"_s,
        u"select count(*), count(*), sum(数量), sum(合计) from (select * from 销售记录) as g"_s};
    const QStringList names = {u"stock list: first 200 rows"_s, u"search: count and sum"_s,
                               u"search: first 200 rows"_s, u"barcode like query"_s,
                               u"sales records: first 200 rows"_s, u"sales records: count and sums"_s};
    // Turns the flat list of times into a cold and warm pair for each statement, in seconds; the
    // output below multiplies by 1 000.
    const auto times = Bench::coldAndWarm(Bench::rawToolSeconds(file, Password, statements, 2));
    out << "\nraw sqlcipher tool (cold ms / warm ms)" << Qt::endl;
    for (int i = 0; i < times.size(); ++i)
        out << qSetFieldWidth(60) << Qt::left << names[i] << qSetFieldWidth(0)
            << QString::number(times[i].first * 1000, 'f', 2) << " / " << QString::number(times[i].second * 1000, 'f', 2)
            << Qt::endl;
}

// One counter of the multi-counter run: sells LinesPerCounterSale lines of the given goods, one sale
// after another, until the time is up; prints how many sales were stored and how many failed.
int runCounter(const QStringList &barcodes, int seconds)
{
    int sold = 0;
    int failed = 0;
    QElapsedTimer clock;
    clock.start();
    // The time is checked only between sales, so one that has begun is finished even when it runs
    // past the end.
    while (clock.elapsed() < seconds * 1000) {
        TSaleFm desk;
        desk.show();
        // Goods are drawn at random with 1 to 3 pieces each, so the same barcode can come up twice
        // in a sale. It still has to make three cart lines, or the sale is counted as failed.
        for (int line = 0; line < LinesPerCounterSale; ++line)
            addLine(desk, barcodes[QRandomGenerator::global()->bounded(int(barcodes.size()))],
                    1 + QRandomGenerator::global()->bounded(3));
        if (desk.cart().size() == LinesPerCounterSale && desk.sell())
            ++sold;
        else
            ++failed;
    }
    // runCounters reads this line with a regular expression, so its wording must change in both
    // places. Failed sales do not alter the exit code.
    out << "counter sold " << sold << " failed " << failed << Qt::endl;
    return 0;
}

// The state before the counters start. Records with an id above lastRecordId are taken as theirs,
// so nothing else may sell in this shop during the run.
struct Snapshot
{
    qint64 lastRecordId = 0;
    qint64 stockSum = 0;
    QMap<QString, qint64> stock;
};

Snapshot snapshot(const QStringList &barcodes)
{
    Snapshot s;
    s.lastRecordId = scalar(u"select coalesce(max(id), 0) from 销售记录"_s).toLongLong();
    s.stockSum = scalar(u"select coalesce(sum(库存), 0) from 销售库"_s).toLongLong();
    for (const QString &barcode : barcodes)
        s.stock.insert(barcode, goodsRow(barcode).value(u"库存"_s).toLongLong());
    return s;
}

// Compares the records written with the stock that is left: from a start of 1 000 000 with 250
// sold, exactly 999 750 must remain. The sum over all goods also catches a change to goods the
// counters did not sell. The result is gathered in sound instead of returning early, so each
// barcode gets its line.
bool checkAfterCounters(const Snapshot &before, const QStringList &barcodes, int reportedSales)
{
    // A fragment starting with a blank, which the queries below put after their select list and
    // extend with further conditions.
    const QString newRows = u" from 销售记录 where id > "_s + QString::number(before.lastRecordId);
    bool sound = true;
    for (const QString &barcode : barcodes) {
        const qint64 sold = scalar(u"select coalesce(sum(数量), 0)"_s + newRows + u" and 条形码 = '"_s + barcode + u"'"_s)
                                .toLongLong();
        const qint64 now = goodsRow(barcode).value(u"库存"_s).toLongLong();
        out << barcode << ": start " << before.stock[barcode] << ", sold " << sold << ", now " << now
            << (now == before.stock[barcode] - sold ? " ok" : " WRONG") << Qt::endl;
        sound = sound && now == before.stock[barcode] - sold;
    }
    const qint64 soldAll = scalar(u"select coalesce(sum(数量), 0)"_s + newRows).toLongLong();
    const qint64 stockSum = scalar(u"select coalesce(sum(库存), 0) from 销售库"_s).toLongLong();
    out << "all goods: stock sum " << before.stockSum << " - sold " << soldAll << " = " << stockSum
        << (stockSum == before.stockSum - soldAll ? " ok" : " WRONG") << Qt::endl;
    sound = sound && stockSum == before.stockSum - soldAll;

    // A number two sales shared would hold the lines of both; one used before the run, older rows.
    const qint64 numbers = scalar(u"select count(distinct 销售单号)"_s + newRows).toLongLong();
    // Counts new order numbers with more or fewer than three records. If two sales got the same
    // number, it would hold six lines and be counted here, and numbers would be one short of the
    // reported sales.
    const qint64 oddNumbers = scalar(u"select count(*) from (select 销售单号"_s + newRows
                                     + u" group by 销售单号 having count(*) <> "_s
                                     + QString::number(LinesPerCounterSale) + u") as n"_s)
                                  .toLongLong();
    const qint64 reused = scalar(u"select count(*) from 销售记录 where id <= "_s + QString::number(before.lastRecordId)
                                 + u" and 销售单号 in (select 销售单号"_s + newRows + u")"_s)
                              .toLongLong();
    out << "sales reported by the counters " << reportedSales << ", order numbers written " << numbers
        << ", numbers not holding exactly " << LinesPerCounterSale << " lines " << oddNumbers
        << ", older rows with a new number " << reused << Qt::endl;
    // Equal counts mean that no reported sale is missing from the records and no stored one went
    // unreported.
    return sound && numbers == reportedSales && oddNumbers == 0 && reused == 0;
}

int runCounters(const QStringList &arguments, int counters, int seconds)
{
    const QStringList barcodes = {u"S00000001"_s, u"S00000002"_s, u"S00000003"_s};
    exec(u"update 销售库 set 库存 = 库存 + 1000000 where 条形码 in ('S00000001', 'S00000002', 'S00000003') "
         "and 库存 < 100000"_s);
    // Taken after the stock was raised and before the first counter starts; in any other order the
    // sums would not add up.
    const Snapshot before = snapshot(barcodes);
    QList<QProcess *> processes;
    for (int i = 0; i < counters; ++i) {
        auto *counter = new QProcess;
        // Only standard error goes straight to the terminal. Standard output stays with the
        // parent, which needs it for the count of sales.
        counter->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        counter->start(QCoreApplication::applicationFilePath(),
                       arguments + QStringList{u"--worker"_s, u"--seconds"_s, QString::number(seconds),
                                               u"--goods"_s, barcodes.join(u',')});
        processes.append(counter);
    }
    int reportedSales = 0;
    static const QRegularExpression soldLine(u"counter sold (\\d+) failed (\\d+)"_s);
    for (QProcess *counter : processes) {
        // The limit is ten minutes beyond the selling time, to leave room for start-up, login and
        // the last sale: 660 000 ms for a run of 60 seconds.
        counter->waitForFinished(seconds * 1000 + 600000);
        const QString text = QString::fromUtf8(counter->readAllStandardOutput());
        out << text;
        const auto match = soldLine.match(text);
        // A counter that printed no result line adds 0, so any sales it did store make the check
        // fail.
        reportedSales += match.hasMatch() ? match.captured(1).toInt() : 0;
        delete counter;
    }
    const bool sound = checkAfterCounters(before, barcodes, reportedSales);
    out << (sound ? "multi-counter run: consistent" : "multi-counter run: INCONSISTENT") << Qt::endl;
    return sound ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    prepareApplication(app);
    QCommandLineParser parser;
    parser.addOption({u"folder"_s, u"installation folder"_s, u"DIR"_s, u"/tmp/rentavo-bench-sales"_s});
    parser.addOption({u"server"_s, u"PostgreSQL connection string (filled by generate_data --server)"_s, u"CS"_s});
    parser.addOption({u"sales-goods"_s, u"goods to generate"_s, u"N"_s, u"50000"_s});
    parser.addOption({u"sales-records"_s, u"sales records to generate"_s, u"N"_s, u"1000000"_s});
    parser.addOption({u"counters"_s, u"counter processes of the multi-counter run"_s, u"N"_s});
    parser.addOption({u"seconds"_s, u"length of the multi-counter run"_s, u"S"_s, u"60"_s});
    parser.addOption({u"worker"_s, u"run as one counter"_s});
    parser.addOption({u"goods"_s, u"barcodes a counter sells"_s, u"LIST"_s});
    parser.process(app);
    const QString folder = parser.value(u"folder"_s);
    const bool server = parser.isSet(u"server"_s);
    const bool worker = parser.isSet(u"worker"_s);
    // Read before the shop is made, because the functions below create de.ini. It also decides
    // whether the order numbers are continued. --server and the two generator sizes have an effect
    // only on a fresh folder.
    const bool fresh = !QFile::exists(folder + u"/de.ini"_s);
    if (fresh && server && !pointAtServer(folder, parser.value(u"server"_s)))
        return 1;
    if (fresh && !server
        && !makeShop(folder, parser.value(u"sales-goods"_s).toInt(), parser.value(u"sales-records"_s).toInt()))
        return 1;

    // Set before the login so that its messages are printed too, instead of waiting for someone to
    // answer.
    answerEverything();
    TLgFm login(folder + u"/de.ini"_s);
    login.startUp();
    login.FormShow();
    if (!login.login())
        return 1;
    if (fresh)
        continueOrderNumbers();

    const int seconds = parser.value(u"seconds"_s).toInt();
    // Counter processes leave here. Their parent has already made the folder and its de.ini, so
    // they neither generate data nor touch the order counter on the way.
    if (worker)
        return runCounter(parser.value(u"goods"_s).split(u','), seconds);
    if (parser.isSet(u"counters"_s))
        return runCounters({u"--folder"_s, folder}, parser.value(u"counters"_s).toInt(), seconds);

    QList<std::pair<QString, double>> results;
    QStringList summaries;
    // Cold means first in this process, so the order matters: a step that opens the same window or
    // reads the same tables earlier would warm up a later one.
    measureStockList(results);
    measureDesk(results, summaries);
    measureRestock(results, summaries);
    measureRecords(results);
    measureConnectionOpen(results);
    const bool embedded = Connection::engineOf(shopDb()) == Connection::Engine::Embedded;
    out << "\nengine: " << (embedded ? "embedded" : "PostgreSQL") << Qt::endl;
    for (const auto &[name, ms] : results)
        report(name, ms);
    for (const QString &summary : summaries)
        out << summary << Qt::endl;
    // The raw tool works on the data file, so there is nothing to compare it with on PostgreSQL.
    if (embedded)
        rawComparisons(folder + u"/data.mdb"_s);
    return 0;
}
