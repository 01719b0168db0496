// 数据检查 (every check of ShopAudit, in one read snapshot) on a generated shop of 2 000 000 rental
// records, 500 000 sales and as many income rows, on the data file and on PostgreSQL: the time of each
// check and of the whole run, cold and warm, and what was found.
//
//   bench_shopaudit [--folder DIR] [--server "host=H;port=P;user=U"] [--rental-records N] [--runs N]
//
// The shops are made on first use and kept (DIR/file, DIR/server on the database
// rentavo_bench_shopaudit; the server defaults to RENTAVO_TEST_PG). The generated rows do not add up
// (order numbers shared by two rentals, items marked out with no record, stock that follows no
// record); they are settled first, as a shop whose books add up would hold them, so the run times the
// checks and not the listing of a million findings. A rental there is two items.
#include "core/Session.h"
#include "core/ShopAudit.h"
#include "platform/Connection.h"
#include "support/BenchSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);
const QString Password = u"864209753"_s;   // the data file key generate_data uses by default
const QString ServerDatabase = u"rentavo_bench_shopaudit"_s;

// The generator gives two rental records one number (two items rented at once) and each sale line a
// number of its own: the two records of a rental get one moment, the counters the last numbers, each
// item out one open record and the mark of it, and each goods row an opening stock-in record that its
// sales and returns leave at the stock it has.
const QStringList Settle = {
    u"update 出租记录 set 出租日期 = (select p.出租日期 from 出租记录 p where p.id = 出租记录.id - 1) "
    "where id > 1 and id % 2 = 1"_s,
    u"update 系统信息 set 出租单号 = (select cast(max(cast(出租单号 as bigint)) as varchar(20)) from 出租记录), "
    "销售单号 = (select cast(max(cast(销售单号 as bigint)) as varchar(20)) from 销售记录)"_s,
    u"update 出租记录 set 已还 = '是' where 已还 = '否' and id not in "
    "(select max(id) from 出租记录 where 已还 = '否' group by 条形码)"_s,
    u"update 出租库 set 状态 = case when 状态 = '停租' then '停租' else '待租' end"_s,
    u"update 出租库 set 状态 = (select r.会员卡号 from 出租记录 r where r.条形码 = 出租库.条形码 and r.已还 = '否') "
    "where 条形码 in (select 条形码 from 出租记录 where 已还 = '否')"_s,
    u"create temporary table bench_sold as select 商品id, sum(数量) as q from 销售记录 group by 商品id"_s,
    u"create temporary table bench_returned as select 商品id, sum(数量) as q from 退货记录 group by 商品id"_s,
    u"delete from 进货记录"_s,
    u"insert into 进货记录 (条形码, 商品名称, 商品类型, 定价, 进货单价, 进货数量, 折扣, 总金额, 进货日期, 供应商, "
    "管理员, 说明) select g.条形码, g.商品名称, g.商品类型, g.定价, g.定价, "
    "coalesce(g.库存, 0) + coalesce(s.q, 0) - coalesce(t.q, 0), 1, 0, '2021-12-01 00:00:00', '', '超级管理员', '' "
    "from 销售库 g left join bench_sold s on s.商品id = g.商品id left join bench_returned t on t.商品id = g.商品id"_s,
};

bool settle(const Connection::Target &target)
{
    out << "settling the generated shop ..." << Qt::endl;
    QString error;
    bool ok = false;
    {
        auto db = Connection::open(target, u"settle"_s, {}, &error);
        ok = db && db->transaction();
        QSqlQuery q(ok ? *db : QSqlDatabase());
        for (qsizetype i = 0; ok && i < Settle.size(); ++i) {
            ok = q.exec(Settle[i]);
            if (!ok)
                error = q.lastError().text();
        }
        q.finish();
        ok = ok && db->commit();
        // The updates left every row of the big tables twice on the server; a shop's tables are not so.
        if (ok && target.engine == Connection::Engine::Postgres)
            ok = q.exec(u"vacuum full analyze"_s);
    }
    Connection::close(u"settle"_s);
    if (!ok)
        out << "settling failed: " << error << Qt::endl;
    return ok;
}

QStringList generatorArguments(const QString &rentalRecords)
{
    return {u"--members"_s, u"100000"_s, u"--rental-items"_s, u"200000"_s, u"--sales-goods"_s, u"50000"_s,
            u"--rental-records"_s, rentalRecords, u"--years"_s, u"5"_s};
}

bool makeFileShop(const QString &folder, const QString &rentalRecords)
{
    if (QFile::exists(folder + u"/de.ini"_s))
        return true;
    QDir().mkpath(folder);
    const QString file = folder + u"/data.mdb"_s;
    QFile::remove(file);
    out << "generating " << file << " ..." << Qt::endl;
    return Bench::generateData(QStringList{u"--file"_s, file} + generatorArguments(rentalRecords))
           && settle({Connection::Engine::Embedded, file, {}, {}, {}, Password})
           && Bench::setUpInstallation(folder, Password);
}

bool makeServerShop(const QString &folder, const QString &server, const QString &rentalRecords)
{
    return Bench::makeServerShop(folder, server, ServerDatabase, [&](const QString &connection) {
        out << "generating the database " << ServerDatabase << " ..." << Qt::endl;
        return Bench::generateData(QStringList{u"--server"_s, connection} + generatorArguments(rentalRecords))
               && settle(*Connection::parse(connection, {}));
    });
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void printFindings(const ShopAudit::Report &report)
{
    QMap<QString, int> byKind;
    for (const ShopAudit::Finding &f : report.findings)
        ++byKind[ShopAudit::kindName(f.kind)];
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        out << "  " << it.value() << " x " << it.key() << Qt::endl;
    if (!report.ran())
        out << "  did not run to its end: " << report.failure << Qt::endl;
}

// One run: the time to each check's start, then the whole, in wall-clock and this process's CPU time
// (on the server most of the work is the server's).
void timeRun(int run)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuSeconds();
    QList<std::pair<double, double>> marks;   // wall-clock and CPU seconds at each check's start
    const ShopAudit::Report report = ShopAudit::run(Session::db(), [&](int, int) {
        marks.append({clock.nsecsElapsed() / 1e9, cpuSeconds() - cpuBefore});
    });
    out << "run " << run << ": " << QString::number(clock.nsecsElapsed() / 1e9, 'f', 2) << " s (CPU of this process "
        << QString::number(cpuSeconds() - cpuBefore, 'f', 2) << " s); each check, s (CPU s):";
    for (qsizetype i = 1; i < marks.size(); ++i) {
        out << ' ' << QString::number(marks[i].first - marks[i - 1].first, 'f', 2) << " ("
            << QString::number(marks[i].second - marks[i - 1].second, 'f', 2) << ')';
    }
    out << Qt::endl;
    if (run == 1)
        printFindings(report);
}

void benchShop(const QString &name, const QString &ini, int runs)
{
    Session::begin(ini);
    Session::readSettings();
    if (!Session::open()) {
        out << name << ": " << Session::failureReason() << Qt::endl;
        return;
    }
    out << "\n" << name << Qt::endl;
    for (int run = 1; run <= runs; ++run)
        timeRun(run);
    Session::end();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"folder"_s, u"where the shops are kept"_s, u"DIR"_s, u"/tmp/rentavo-bench-shopaudit"_s});
    parser.addOption({u"server"_s, u"PostgreSQL server: host=H;port=P;user=U"_s, u"S"_s,
                      qEnvironmentVariable("RENTAVO_TEST_PG")});
    parser.addOption({u"rental-records"_s, u"rental records"_s, u"N"_s, u"2000000"_s});
    parser.addOption({u"runs"_s, u"runs per shop (the first is cold)"_s, u"N"_s, u"3"_s});
    parser.process(app);
    const QString folder = parser.value(u"folder"_s);
    const QString records = parser.value(u"rental-records"_s);
    const int runs = parser.value(u"runs"_s).toInt();
    if (makeFileShop(folder + u"/file"_s, records))
        benchShop(u"data file"_s, folder + u"/file/de.ini"_s, runs);
    if (parser.value(u"server"_s).isEmpty())
        out << "no PostgreSQL server given (--server or RENTAVO_TEST_PG): skipped" << Qt::endl;
    else if (makeServerShop(folder + u"/server"_s, parser.value(u"server"_s), records))
        benchShop(u"PostgreSQL"_s, folder + u"/server/de.ini"_s, runs);
    return 0;
}
