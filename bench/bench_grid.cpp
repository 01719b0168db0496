// The list grid on a million sales lines of an encrypted data file: first rows shown, footer, sort,
// value filter, the longest stall of the window while the database works, peak memory; the export of
// 100 000 rows; and the same statements on the raw sqlcipher tool.
//
//   bench_grid [--file FILE] [--rows N] [--runs N] [--server "host=H;port=P;user=U"]
//   (run under xvfb-run -a, or with QT_QPA_PLATFORM=offscreen)
//
// The data file is made on first use (deterministic rows) and kept for later runs.
#include "core/Installation.h"
#include "core/Schema.h"
#include "platform/Connection.h"
#include "platform/DataGrid.h"
#include "platform/DataGridModel.h"
#include "platform/DmUt.h"
#include "platform/Money.h"
#include "platform/Spreadsheet.h"
#include "support/BenchSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace {

const QString Key = u"bench-grid-key"_s;
const QString ServerDatabase = u"rentavo_bench_grid"_s;
const QString SalesColumns = u"id, 销售单号, 商品id, 条形码, 商品名称, 定价, 销售单价, 数量, 折扣, 合计, 会员卡号, 姓名, 日期, "
                             "支付方式, 管理员"_s;
const QString ConnectionName = u"AdoCs1"_s;
const QStringList Operators = {u"王伟"_s, u"李芳"_s, u"张娜"_s, u"刘敏"_s, u"陈静"_s,
                               u"杨强"_s, u"黄磊"_s, u"赵军"_s, u"吴洋"_s, u"周勇"_s};
const QStringList Words = {u"红楼"_s, u"西游"_s, u"三国"_s, u"水浒"_s, u"天龙"_s, u"射雕"_s, u"英雄"_s, u"故事"_s,
                           u"春天"_s, u"大海"_s, u"城市"_s, u"旅行"_s, u"秘密"_s, u"花园"_s, u"星空"_s, u"传奇"_s};

QTextStream out(stdout);

Installation::Settings shopSettings()
{
    Installation::Settings settings;
    settings.databasePassword = Key;
    settings.defaultAdminPassword = u"8888"_s;
    return settings;
}

// Sales lines shaped like the sales desk writes them, from a fixed seed.
bool generate(const QString &file, int rows)
{
    QString error;
    if (!Installation::createDataFile(file, shopSettings(), &error)) {
        out << "cannot create " << file << ": " << error << Qt::endl;
        return false;
    }
    auto db = Connection::open({Connection::Engine::Embedded, file, {}, {}, {}, Key}, u"generator"_s, {}, &error);
    if (!db)
        return false;
    std::mt19937_64 rng(20240501);
    auto pick = [&rng](int n) { return int(rng() % std::uint64_t(n)); };
    QSqlQuery q(*db);
    db->transaction();
    q.prepare(u"insert into 销售记录 (销售单号, 商品id, 条形码, 商品名称, 定价, 销售单价, 数量, 折扣, 合计, 会员卡号, "
              "姓名, 日期, 支付方式, 管理员) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s);
    const QDateTime start(QDate(2019, 1, 1), QTime(9, 0));
    for (int i = 0; i < rows; ++i) {
        const int goods = 1 + pick(50000);
        const Money price = Money::fromStored(qint64(10 + pick(190)) * Money::Scale / 2);
        const int count = 1 + pick(3);
        const double factor = pick(4) == 0 ? 0.9 : 1.0;
        const bool member = pick(3) != 0;
        const QVariantList values = {
            u"X%1"_s.arg(i / 2, 8, 10, QChar(u'0')), goods, u"978%1"_s.arg(goods, 10, 10, QChar(u'0')),
            Words[pick(16)] + Words[pick(16)], price.toVariant(), price.toVariant(), count, factor,
            price.times(std::int64_t(count))->times(factor)->toVariant(),
            member ? u"H%1"_s.arg(pick(100000), 7, 10, QChar(u'0')) : u"散客"_s,
            member ? Operators[pick(10)].left(1) + Words[pick(16)].left(1) : u"散客"_s,
            start.addSecs(qint64(i) * 150), pick(5) == 0 ? u"卡内扣除"_s : u"现金支付"_s, Operators[pick(10)]};
        for (int v = 0; v < values.size(); ++v)
            q.bindValue(v, values[v]);
        if (!q.exec()) {
            out << q.lastError().text() << Qt::endl;
            return false;
        }
    }
    db->commit();
    q.finish();
    Connection::close(u"generator"_s);
    return true;
}

// The data file's sales lines copied to the database rentavo_bench_grid of the server, made on first use.
bool copyToServer(const QString &file, const QString &server)
{
    QString error;
    const QString connection = Bench::serverConnection(server, ServerDatabase);
    if (Bench::runOn(connection, u"select 1 from 销售记录 limit 1"_s, &error))
        return true;
    if (!Bench::runOn(Bench::serverConnection(server, u"postgres"_s),
                      u"create database "_s + ServerDatabase + u" encoding 'UTF8' template template0"_s, &error)
        || !Installation::createServerDatabase(connection, shopSettings(), &error)) {
        out << error << Qt::endl;
        return false;
    }
    const QString csv = QFileInfo(file).absolutePath() + u"/sales.csv"_s;
    QProcess tool;
    tool.start(u"sqlcipher"_s, {file});
    tool.write((u"PRAGMA key='"_s + Key + u"';\n.mode csv\n.output "_s + csv + u"\nselect "_s + SalesColumns
                + u" from 销售记录;\n"_s).toUtf8());
    tool.closeWriteChannel();
    tool.waitForFinished(600000);
    out << Bench::psql(server, ServerDatabase, u"\\copy 销售记录 ("_s + SalesColumns + u") from '"_s + csv
                       + u"' with (format csv)\nanalyze 销售记录;\n"_s);
    QFile::remove(csv);
    return Bench::runOn(connection, u"select 1 from 销售记录 limit 1"_s, &error);
}

// Measures the longest gap between ticks of a 10 ms timer: how long the window did not answer.
class StallWatch : public QObject
{
public:
    StallWatch()
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_longest = qMax(m_longest, m_clock.restart());
        });
        m_timer.start();
        m_clock.start();
    }
    void reset()
    {
        m_longest = 0;
        m_clock.restart();
    }
    qint64 longestMs() const { return qMax(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

double seconds(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e9;
}

long statusMb(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    status.open(QIODevice::ReadOnly);
    const QRegularExpression line(QString::fromLatin1(field) + u":\\s+(\\d+) kB"_s);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLong() / 1024;
}

long residentMb()
{
    return statusMb("VmRSS");
}

// The peak resident memory since the last resetPeak() (the kernel keeps it; writing 5 to clear_refs
// sets it back to the present resident memory).
long peakMb()
{
    return statusMb("VmHWM");
}

void resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The statement with its values written in, for the raw tool.
QString inlined(const SqlStatement &s)
{
    QString text;
    int next = 0;
    for (const QChar c : s.text) {
        if (c != u'?') {
            text += c;
            continue;
        }
        const QVariant v = s.values.value(next++);
        if (v.typeId() == QMetaType::QString)
            text += u'\'' + v.toString().replace(u'\'', u"''"_s) + u'\'';
        else
            text += v.toString();
    }
    return text;
}

QList<DataGridColumn> salesColumns()
{
    using Kind = DataGridColumn::Kind;
    return {{u"id"_s, u"id"_s, Kind::Number},        {u"销售单号"_s, u"销售单号"_s},
            {u"条形码"_s, u"条形码"_s},                {u"商品名称"_s, u"商品名称"_s},
            {u"销售单价"_s, u"销售单价"_s, Kind::Money}, {u"数量"_s, u"数量"_s, Kind::Number},
            {u"合计"_s, u"合计"_s, Kind::Money},        {u"会员卡号"_s, u"会员卡号"_s},
            {u"日期"_s, u"日期"_s, Kind::DateTime},     {u"支付方式"_s, u"支付方式"_s},
            {u"管理员"_s, u"管理员"_s}};
}

enum Col { TotalCol = 6, NameCol = 3, OperatorCol = 10 };

struct Step
{
    QString name;
    QString reference;      // the raw statement it compares with, if any
    QList<double> seconds;  // one a run
    qint64 stallMs = 0;     // longest of the runs
    long peakMb = 0;        // highest of the runs
    long residentMb = 0;    // after the last run
};

} // namespace

int main(int argc, char *argv[])
{
    // As the program does: local dates read without a look at the zone file each time.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"rentavo-bench"_s);
    QCommandLineParser parser;
    parser.addOption({u"file"_s, u"data file"_s, u"FILE"_s, u"/tmp/rentavo-bench-grid/data.mdb"_s});
    parser.addOption({u"rows"_s, u"sales lines to generate"_s, u"N"_s, u"1000000"_s});
    parser.addOption({u"runs"_s, u"times each step is run (the median is shown)"_s, u"N"_s, u"1"_s});
    parser.addOption({u"server"_s, u"PostgreSQL server host=H;port=P;user=U: the same rows on its database "
                                   "rentavo_bench_grid, timed beside psql"_s, u"S"_s});
    parser.process(app);
    const QString file = parser.value(u"file"_s);

    if (!QFileInfo::exists(file)) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QElapsedTimer made;
        made.start();
        if (!generate(file, parser.value(u"rows"_s).toInt()))
            return 1;
        out << "generated " << parser.value(u"rows"_s) << " rows in " << seconds(made) << " s, file "
            << QFileInfo(file).size() / 1048576 << " MB" << Qt::endl;
    }
    const QString server = parser.value(u"server"_s);
    if (!server.isEmpty() && !copyToServer(file, server))
        return 1;
    QString error;
    auto db = server.isEmpty()
        ? Connection::open({Connection::Engine::Embedded, file, {}, {}, {}, Key}, ConnectionName, {}, &error)
        : Connection::open(*Connection::parse(Bench::serverConnection(server, ServerDatabase), {}), ConnectionName, {}, &error);
    if (!db) {
        out << error << Qt::endl;
        return 1;
    }

    int middle = 0;   // the row the grid is scrolled to in the middle of the list, once counted
    StallWatch stalls;
    QList<Step> steps;
    std::unique_ptr<DataGrid> grid;
    // done: the step is timed until it holds; settled: the work it started goes on until that holds
    // (counted in its peak memory, not in its time).
    auto measure = [&](const QString &name, const QString &reference, const std::function<void()> &action,
                       const std::function<bool()> &done, const std::function<bool()> &settled = {}) {
        auto step = std::find_if(steps.begin(), steps.end(), [&](const Step &s) { return s.name == name; });
        if (step == steps.end())
            step = steps.insert(steps.end(), Step{name, reference});
        resetPeak();
        stalls.reset();
        QElapsedTimer clock;
        clock.start();
        action();
        if (!Bench::waitFor(done))
            out << name << ": timed out" << Qt::endl;
        step->seconds.append(seconds(clock));
        if (settled)
            Bench::waitFor(settled);
        step->stallMs = qMax(step->stallMs, stalls.longestMs());
        step->peakMb = qMax(step->peakMb, peakMb());
        step->residentMb = residentMb();
    };
    auto ready = [&] { return grid->isReady(); };
    auto firstRowShown = [&] { return !grid->view()->model()->index(0, 0).data().toString().isEmpty(); };
    auto middleShown = [&] {
        return !grid->view()->model()->index(middle + 10, 0).data().toString().isEmpty();
    };
    auto scrollToMiddle = [&] {
        grid->view()->scrollTo(grid->view()->model()->index(middle, 0), QAbstractItemView::PositionAtTop);
    };
    // The same statements on the raw tool, run twice each after every run of the grid's steps (the
    // machine's speed drifts; each figure meets its reference at the same time).
    DataGridQuery query({u"select * from 销售记录"_s, {}}, !server.isEmpty());
    query.setKeyField(u"id"_s);
    query.setFooter({{u"id"_s, DataGridQuery::Aggregate::Count}, {u"数量"_s, DataGridQuery::Aggregate::Sum},
                     {u"合计"_s, DataGridQuery::Aggregate::Sum}});
    DataGridQuery sorted = query;
    sorted.setSort(DataGridQuery::Sort{u"合计"_s, Qt::DescendingOrder});
    DataGridQuery byName = query;
    byName.setSort(DataGridQuery::Sort{u"商品名称"_s, Qt::AscendingOrder});
    DataGridQuery filtered = byName;
    filtered.setFilter(u"管理员"_s, Operators[0]);
    QList<std::pair<QString, SqlStatement>> raw = {
        {u"first page"_s, query.page(0, 200)},
        {u"count and sums"_s, query.summary()},
        {u"page sorted by 合计"_s, sorted.page(0, 200)},
        {u"page sorted by 商品名称"_s, byName.page(0, 200)},
        {u"filtered count and sums"_s, filtered.summary()},
        {u"filtered sorted page"_s, filtered.page(0, 200)},
        // What the engine's own sort of a list's keys takes (the grid does not use it on the data file).
        {u"all keys sorted by 合计"_s, sorted.keys()},
        {u"all keys sorted by 商品名称"_s, byName.keys()},
    };
    QStringList texts;
    QList<QList<double>> rawTimes;   // by statement: every run of it
    const int runs = qMax(1, parser.value(u"runs"_s).toInt());
    int exportedRows = 0;
    bool progressShown = false;
    QString workbook;
    for (int run = 0; run < runs; ++run) {
        grid = std::make_unique<DataGrid>(*db);
        measure(u"first rows shown"_s, {}, [&] {
            grid->setColumns(salesColumns());
            grid->setKeyField(u"id"_s);
            grid->setFooter({{u"id"_s, DataGridQuery::Aggregate::Count}, {u"数量"_s, DataGridQuery::Aggregate::Sum},
                             {u"合计"_s, DataGridQuery::Aggregate::Sum}});
            grid->resize(1200, 700);
            grid->show();
            grid->setQuery(u"select * from 销售记录"_s);
        }, firstRowShown);
        measure(u"footer (first count and sums)"_s, u"count and sums"_s, [] {}, ready);
        if (run == 0) {
            out << "rows: " << grid->rowCount() << ", footer: " << grid->footerText(0) << " / " << grid->footerText(5)
                << " / " << grid->footerText(TotalCol) << Qt::endl;
            // The page shown in the middle, read by offset: one sort of the whole list.
            middle = grid->rowCount() / 2 - 100;
            const int middlePage = middle - middle % DataGridModel::PageSize;
            raw.insert(4, {u"middle page sorted by 合计"_s, sorted.page(middlePage, 200)});
            raw.insert(5, {u"middle page sorted by 商品名称"_s, byName.page(middlePage, 200)});
            for (const auto &r : raw)
                texts.append(inlined(r.second));
            rawTimes.resize(raw.size());
        }
        measure(u"footer again (refresh)"_s, u"count and sums"_s, [&] { grid->refresh(); }, ready);
        measure(u"sort by 合计 (descending)"_s, u"page sorted by 合计"_s,
                [&] { grid->sortBy(TotalCol, Qt::DescendingOrder); }, ready);
        measure(u"sort by 商品名称"_s, u"page sorted by 商品名称"_s, [&] { grid->sortBy(NameCol, Qt::AscendingOrder); }, ready);
        // On the server the keys for the next pages come after the page.
        measure(u"scroll to the middle (商品名称)"_s, u"middle page sorted by 商品名称"_s, scrollToMiddle, middleShown, ready);
        measure(u"scroll to the last rows (sorted)"_s, {}, [&] { grid->view()->scrollToBottom(); }, [&] {
            return ready() && !grid->view()->model()->index(grid->rowCount() - 1, 0).data().toString().isEmpty();
        });
        measure(u"value filter 管理员 = 王伟: first rows"_s, u"filtered sorted page"_s,
                [&] { grid->setFilter(OperatorCol, Operators[0]); }, firstRowShown);
        measure(u"  then its footer (after first rows)"_s, u"filtered count and sums"_s, [] {}, ready);

        // A search for the first 100 000 lines by date (as the record windows search), then their
        // export; the spreadsheet program is not started.
        const QDateTime firstLine(QDate(2019, 1, 1), QTime(9, 0));
        measure(u"search by date: 100 000 lines"_s, {}, [&] {
            grid->setQuery(u"select * from 销售记录 where 日期 < ?"_s, {firstLine.addSecs(100000LL * 150)});
        }, ready);
        exportedRows = grid->rowCount();
        TDmFm dm(Schema::isMoneyColumn);
        QTimer progressWatch;
        QObject::connect(&progressWatch, &QTimer::timeout, [&] {
            if (auto *p = grid->findChild<QProgressDialog *>(); p && p->isVisible())
                progressShown = true;
        });
        progressWatch.start(20);
        Spreadsheet::setProgram({[] { return true; }, [&](const QString &f) {
                                     workbook = f;
                                     return true;
                                 }});
        measure(u"export of the found lines"_s, {}, [&] {
            const auto rows = grid->shownRows(DataGridRows::Form::Stored);
            dm.ExportToExcel(*rows, 0, rows->fieldCount() - 1, grid.get());
        }, [] { return true; });
        progressWatch.stop();
        // The middle of a sorted million rows by a number, far from both ends.
        grid->setQuery(u"select * from 销售记录"_s);
        Bench::waitFor(ready);
        grid->sortBy(TotalCol, Qt::DescendingOrder);
        Bench::waitFor(ready);
        measure(u"scroll to the middle (合计)"_s, u"middle page sorted by 合计"_s, scrollToMiddle, middleShown, ready);
        grid.reset();
        const QList<double> times = server.isEmpty() ? Bench::rawToolSeconds(file, Key, texts, 2)
                                                     : Bench::rawPsqlSeconds(server, ServerDatabase, texts, 2);
        for (qsizetype i = 0; i < raw.size(); ++i)
            rawTimes[i] += times.mid(i * 2, 2);
    }
    out << Qt::left;
    // The raw tool's median run of each statement is the reference.
    QHash<QString, double> reference;
    out << "\n" << (server.isEmpty() ? "raw sqlcipher tool (same statements, cache_size -65536), " : "psql (same statements), ")
        << 2 * runs << " runs each\n"
        << qSetFieldWidth(40) << "statement" << qSetFieldWidth(12) << "first s" << "quickest s" << "median s"
        << qSetFieldWidth(0) << Qt::endl;
    for (int i = 0; i < raw.size(); ++i) {
        const QList<double> &own = rawTimes[i];
        reference.insert(raw[i].first, Bench::median(own));
        out << qSetFieldWidth(40) << raw[i].first << qSetFieldWidth(12) << QString::number(own.value(0), 'f', 3)
            << QString::number(own.isEmpty() ? 0 : *std::min_element(own.begin(), own.end()), 'f', 3)
            << QString::number(reference[raw[i].first], 'f', 3) << qSetFieldWidth(0) << Qt::endl;
    }

    out << "\nRentavo, median of " << runs << " run(s), beside the raw tool's median run of the same statement\n"
        << qSetFieldWidth(40) << "step" << qSetFieldWidth(10) << "seconds" << "raw s" << "ratio" << "stall ms"
        << "peak MB" << "resident" << qSetFieldWidth(0) << Qt::endl;
    long highest = 0;
    for (const Step &s : steps) {
        const double own = Bench::median(s.seconds);
        const double ref = reference.value(s.reference);
        out << qSetFieldWidth(40) << s.name << qSetFieldWidth(10) << QString::number(own, 'f', 3)
            << (ref > 0 ? QString::number(ref, 'f', 3) : u"-"_s) << (ref > 0 ? QString::number(own / ref, 'f', 2) : u"-"_s)
            << s.stallMs << s.peakMb << s.residentMb << qSetFieldWidth(0) << Qt::endl;
        highest = qMax(highest, s.peakMb);
    }
    out << "export: " << exportedRows << " rows, " << QFileInfo(workbook).size() / 1024 << " KB, progress shown: "
        << (progressShown ? "yes" : "no") << Qt::endl;
    out << "peak resident memory of any step: " << highest << " MB" << Qt::endl;
    return 0;
}
