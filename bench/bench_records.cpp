// The income statistics and the stock-taking summary on a generated shop with five years of bookings:
// the statistics window listing every income row (first rows, then the footer's count and sum) and the
// summary of one year, beside the same statements on the raw sqlcipher tool.
//
//   bench_records [--folder DIR] [--rental-records N]   (run with QT_QPA_PLATFORM=offscreen or under xvfb-run -a)
//
// The installation folder is made on first use (set up, then filled by generate_data) and kept.
#include "app/Application.h"
#include "cashbook/InComeStatUt.h"
#include "core/Installation.h"
#include "platform/DataGrid.h"
#include "support/BenchSupport.h"
#include "system/DataCheckUt.h"
#include "system/LgUt.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);
const QString Password = u"864209753"_s;   // the data file key generate_data uses by default

bool makeShop(const QString &folder, int rentalRecords)
{
    if (!Bench::setUpInstallation(folder, Password))
        return false;
    QFile::remove(folder + u"/data.mdb"_s);
    return Bench::generateData({u"--file"_s, folder + u"/data.mdb"_s, u"--members"_s, u"20000"_s,
                                u"--rental-items"_s, u"40000"_s, u"--sales-goods"_s, u"10000"_s,
                                u"--rental-records"_s, QString::number(rentalRecords), u"--years"_s, u"5"_s});
}

// Each statement once in one sqlcipher process, cold; the times the tool reports, in ms.
QList<double> rawTimes(const QString &file, const QStringList &statements)
{
    QList<double> times = Bench::rawToolSeconds(file, Password, statements, 1);
    for (double &t : times)
        t *= 1000;
    return times;
}
double sinceMs(const QElapsedTimer &clock) { return clock.nsecsElapsed() / 1e6; }

void report(const QString &name, double ms)
{
    out << qSetFieldWidth(56) << Qt::left << name << qSetFieldWidth(0) << QString::number(ms, 'f', 1) << " ms"
        << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    prepareApplication(app);
    QCommandLineParser parser;
    parser.addOption({u"folder"_s, u"installation folder"_s, u"DIR"_s, u"/tmp/rentavo-bench-records"_s});
    parser.addOption({u"rental-records"_s, u"rental records to generate"_s, u"N"_s, u"400000"_s});
    parser.process(app);
    const QString folder = parser.value(u"folder"_s);
    if (!QFile::exists(folder + u"/data.mdb"_s) && !makeShop(folder, parser.value(u"rental-records"_s).toInt()))
        return 1;

    TLgFm login(folder + u"/de.ini"_s);
    login.startUp();
    login.FormShow();
    if (!login.login())
        return 1;

    // Every income row: the date range from 2000-1-1 to tomorrow.
    TInComeStatFm income;
    income.show();
    Bench::waitFor([&] { return income.grid()->isReady(); });
    const QDate tomorrow = QDate::currentDate().addDays(1);
    income.dateCheck(0)->setChecked(true);
    income.fromDate(0)->setDate(QDate(2000, 1, 1));
    income.toDate(0)->setDate(tomorrow);
    QElapsedTimer clock;
    clock.start();
    income.search();
    Bench::waitFor([&] { return !income.grid()->view()->model()->index(0, 0).data().toString().isEmpty(); });
    report(u"income statistics, all rows: first rows"_s, sinceMs(clock));
    Bench::waitFor([&] { return income.grid()->isReady(); });
    report(u"income statistics, all rows: footer count and sum"_s, sinceMs(clock));
    out << "income rows: " << income.grid()->rowCount() << ", sum " << income.grid()->footerText(1) << Qt::endl;

    TDataCheckFm summary;
    summary.fromDate()->setDate(tomorrow.addYears(-1));
    summary.toDate()->setDate(tomorrow);
    clock.restart();
    summary.ChaXun();
    report(u"stock-taking summary, one year"_s, sinceMs(clock));

    const QString to = tomorrow.toString(u"yyyy-MM-dd"_s);
    const QString from = tomorrow.addYears(-1).toString(u"yyyy-MM-dd"_s);
    auto period = [&](const QString &what, const QString &table, const QString &column) {
        return u"select "_s + what + u" from "_s + table + u" where "_s + column + u" >= '"_s + from
               + u"' and "_s + column + u" <= '"_s + to + u"'"_s;
    };
    const QStringList yearSums = {
        period(u"count(*), sum(实收租金)"_s, u"出租记录"_s, u"出租日期"_s),
        period(u"count(*), sum(数量), sum(合计)"_s, u"销售记录"_s, u"日期"_s),
        period(u"count(*), sum(进货数量), sum(总金额)"_s, u"进货记录"_s, u"进货日期"_s),
        period(u"count(*), sum(数量), sum(退还金额)"_s, u"退货记录"_s, u"日期"_s),
        period(u"count(*), sum(金额)"_s, u"收入记录"_s, u"日期"_s),
        period(u"count(*), sum(金额)"_s, u"支出记录"_s, u"日期"_s)};
    const QString all = u"select * from 收入记录 where 日期 >= '2000-01-01' and 日期 <= '"_s + to + u"'"_s;
    const QList<double> raw = rawTimes(folder + u"/data.mdb"_s,
                                       QStringList{all + u" limit 200"_s,
                                                   u"select count(*), sum(金额) from ("_s + all + u")"_s}
                                           + yearSums);
    if (raw.size() == 2 + yearSums.size()) {
        out << "\nraw sqlcipher tool, cold" << Qt::endl;
        report(u"income, all rows: first 200"_s, raw[0]);
        report(u"income, all rows: count and sum"_s, raw[1]);
        double year = 0;
        for (int i = 2; i < raw.size(); ++i)
            year += raw[i];
        report(u"one year: the summary's period sums"_s, year);
    }
    return 0;
}
