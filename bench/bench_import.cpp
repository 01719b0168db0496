// The import of a shop's member list: a CSV file of 50 000 members (UTF-8, as many rows as the import
// takes) read, checked and written in one booking into a fresh data file, each step timed; then the
// same for GBK.
//
//   bench_import [--folder DIR] [--members N]
//
// The installation folder (with its empty data file) is made anew for each encoding.
#include "bookings/ImportBooking.h"
#include "core/ImportRows.h"
#include "core/Session.h"
#include "platform/Clock.h"
#include "platform/PasswordHash.h"
#include "platform/TableFile.h"
#include "support/BenchSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// Builds the CSV text once in memory and sends it, encoded two ways, down the same path: a fresh
// shop, the file on disk, then reading, checking and writing. freshShop leaves the shop open in
// Session; run works on that connection and ends the session before it prints its line of times.
// Making the shop and storing the CSV come before the clocks start, so they are in none of the
// times.
QTextStream out(stdout);
const QString Password = u"864209753"_s;

// Row 1234 gets card H0001234, name 王小34, 女, phone 13800001234, amount 234.5 and 34 号. The
// seven-digit padding keeps the card numbers distinct and of equal length.
QString membersCsv(int members)
{
    QString text = u"会员卡号,会员姓名,会员类型,性别,联系方式,卡内金额,有效期,住址\n"_s;
    for (int i = 0; i < members; ++i) {
        // The address holds a comma, so it needs its quotes: without them a row would have nine
        // fields under eight titles.
        text += u"H%1,王小%2,普通卡,%3,1380%4,%5.5,2030-12-31,\"北京市海淀区, %6 号\"\n"_s
                    .arg(i, 7, 10, QChar(u'0'))
                    .arg(i % 100)
                    .arg(i % 2 ? u"男"_s : u"女"_s)
                    .arg(i, 7, 10, QChar(u'0'))
                    .arg(i % 500)
                    .arg(i % 300);
    }
    return text;
}

// Deletes the folder with all it contains, so it must hold nothing worth keeping. On success the
// session stays open for the caller.
bool freshShop(const QString &folder)
{
    QDir(folder).removeRecursively();
    if (!Bench::setUpInstallation(folder, Password))
        return false;
    Session::begin(folder + u"/de.ini"_s);
    Session::readSettings();
    if (!Session::open()) {
        out << "no shop: " << Session::failureReason() << Qt::endl;
        return false;
    }
    QSqlQuery q(Session::db());
    // Each row of the CSV names this member type, so it has to exist before the rows are checked.
    return q.exec(u"insert into 会员类型 (名称) values ('普通卡')"_s);
}

// Restarts the clock, so successive calls give adjacent steps and not running sums.
double msSince(QElapsedTimer &clock)
{
    const double ms = clock.nsecsElapsed() / 1e6;
    clock.restart();
    return ms;
}

bool run(const QString &folder, const QString &encoding, const QByteArray &bytes)
{
    if (!freshShop(folder))
        return false;
    const QString file = folder + u"/members.csv"_s;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    // Closing flushes what QFile still buffers; otherwise the reader could find a shortened file.
    f.close();

    QElapsedTimer clock, total;
    clock.start();
    total.start();
    QString error;
    const auto table = TableFile::read(file, &error);
    const double read = msSince(clock);
    if (!table) {
        out << "refused: " << error << Qt::endl;
        Session::end();
        return false;
    }
    const auto kind = Import::Kind::Members;
    // Loading what the shop already knows counts towards the check time.
    const auto known = ImportBooking::known(Session::db(), kind);
    const QList<Import::CheckedRow> rows = Import::check(kind, table->rows, table->lines,
                                                         Import::matchTitles(kind, table->titles), known.value(),
                                                         Clock::now().date());
    const double checked = msSince(clock);
    // The password is hashed once for the whole import, and that cost falls into the write time.
    const ImportBooking::Stamp stamp{u"bench"_s, Clock::now(), PasswordHash::hash(u"8888"_s), file};
    const auto written = ImportBooking::write(Session::db(), kind, rows, stamp);
    const double write = msSince(clock);
    const double all = total.nsecsElapsed() / 1e6;
    Session::end();
    if (!written.ok()) {
        out << "failed: " << written.failure().text << Qt::endl;
        return false;
    }
    out << encoding << ": " << written.value().written << " rows (" << table->format << ")  read " << read
        << " ms  check " << checked << " ms  write " << write << " ms  total " << all << " ms" << Qt::endl;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"folder"_s, u"installation folder (made anew)"_s, u"DIR"_s, u"/tmp/rentavo-bench-import"_s});
    parser.addOption({u"members"_s, u"rows of the file"_s, u"N"_s, QString::number(TableFile::MaxRows)});
    parser.process(app);
    const QString folder = parser.value(u"folder"_s);
    const QString text = membersCsv(parser.value(u"members"_s).toInt());
    QStringEncoder toGbk("GBK");
    // GBK is tried only after UTF-8 has succeeded.
    const bool ok = run(folder, u"UTF-8"_s, text.toUtf8()) && run(folder, u"GBK"_s, toGbk.encode(text));
    return ok ? 0 : 1;
}
