// The rental and return desks on a generated shop, on the embedded file and on PostgreSQL: the card
// read with its unreturned and overdue counts, the "rented before" look-up, a barcode scan, the commit
// of 10 items, and the windows 逾期未还 and the rental records opened on every unreturned row, cold
// (first time in the process) and warm, beside the same statements on the raw sqlcipher tool. Then
// four counters (this program started four times as workers, each with its own connection) rent and
// return at random over a small pool of items for a while, and the database is checked afterwards for
// duplicate order numbers, items rented twice and records closed twice.
//
//   bench_rentdesk [--folder DIR] [--server "host=H;port=P;user=U"] [--members N] [--rental-items N]
//                  [--rental-records N] [--years N] [--seconds N]     (run with QT_QPA_PLATFORM=offscreen)
//
// The shops are made on first use and kept: DIR/file (an installation with its data file) and DIR/server
// (an installation on the database rentavo_bench_rentdesk of the server, which defaults to RENTAVO_TEST_PG).
#include "app/Application.h"
#include "bookings/ReturnBooking.h"
#include "core/DueDates.h"
#include "core/Session.h"
#include "core/Installation.h"
#include "platform/Connection.h"
#include "platform/DataGrid.h"
#include "platform/Messages.h"
#include "platform/SqlLike.h"
#include "rental/OverdueUt.h"
#include "rental/RentDetailUt.h"
#include "rental/RentUt.h"
#include "rental/ReturnUt.h"
#include "support/BenchSupport.h"
#include "system/LgUt.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>
#include <QTreeWidget>

#include <random>

using namespace Qt::StringLiterals;

namespace {

// One program plays two parts. Normally it makes the shops, logs in, drives the desks through
// their widgets under a clock, and then starts itself as the counters; with --counter it only logs
// in, works on the pool and prints one RESULT line, which multiCounter parses. The SQL helpers use
// the process's Session connection, so a login must come before them. The final checks rest on
// preparePool having run first and on the note "counter N" that the counters leave on their
// returns.
QTextStream out(stdout);
const QString Password = u"864209753"_s;   // the data file key generate_data uses by default
const QString ServerDatabase = u"rentavo_bench_rentdesk"_s;
const int PoolFirst = 1000;                  // the counters race for items R00001000 ... R00001299
const int PoolSize = 300;

// The zero padding makes text order equal to number order, which the range conditions on 条形码 need:
// R00001299 sorts before R00001300, whereas unpadded R999 would sort after R1000.
QString barcode(int i) { return u"R%1"_s.arg(i, 8, 10, QChar(u'0')); }
QString card(int i) { return u"H%1"_s.arg(i, 7, 10, QChar(u'0')); }

struct Scale
{
    int members, items, records, years;
};

// Suits only actions that are finished when they return. Windows that fill after show() are timed
// with their own clock and Bench::waitFor.
double timed(const std::function<void()> &action)
{
    QElapsedTimer clock;
    clock.start();
    action();
    return clock.nsecsElapsed() / 1e6;
}

// target is the option and value that name the destination, a file or a server connection; the
// sizes are appended to it.
bool generate(const QStringList &target, const Scale &s)
{
    out << "generating " << target.join(u' ') << " ..." << Qt::endl;
    return Bench::generateData(target + QStringList{u"--members"_s, QString::number(s.members), u"--rental-items"_s,
                                                    QString::number(s.items), u"--sales-goods"_s, u"20000"_s,
                                                    u"--rental-records"_s, QString::number(s.records), u"--years"_s,
                                                    QString::number(s.years)});
}

// The data file and de.ini are tested separately, so only what is absent gets made. A kept shop is
// used as it is, even if the size options now differ; delete the folder to get another size.
bool makeFileShop(const QString &folder, const Scale &s)
{
    QDir().mkpath(folder);
    if (!QFile::exists(folder + u"/data.mdb"_s) && !generate({u"--file"_s, folder + u"/data.mdb"_s}, s))
        return false;
    // The set-up keeps the generated data file.
    return QFile::exists(folder + u"/de.ini"_s) || Bench::setUpInstallation(folder, Password);
}

bool makeServerShop(const QString &folder, const QString &settings, const Scale &s)
{
    return Bench::makeServerShop(folder, settings, ServerDatabase,
                                 [&s](const QString &connection) { return generate({u"--server"_s, connection}, s); });
}

// The boxes are filled after startUp and FormShow, so that these values are the ones login()
// finds. They are looked up by type alone: a further combo box or line edit in the login window
// could change which one is filled.
bool logIn(TLgFm &login)
{
    login.startUp();
    login.FormShow();
    login.findChild<QComboBox *>()->setEditText(u"超级管理员"_s);
    login.findChild<QLineEdit *>()->setText(u"8888"_s);
    return login.login();
}

// Answers every question with Yes; counts what the desks said.
QHash<QString, int> said;
void answerEverything()
{
    Messages::setHandler([](const Messages::Shown &shown) {
        // The key is the first 24 characters, so messages that differ only further on, for example
        // in a number at the end, are counted as one.
        said[shown.text.left(24)]++;
        return true;
    });
}

// Values are bound by position, in the order of the question marks. A failed statement is printed
// and its query still returned; next() on it is false, so callers see a failure as no rows.
QSqlQuery run(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(Session::db());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        out << sql << ": " << q.lastError().text() << Qt::endl;
    return q;
}

// Takes the first column only. The list is empty both when nothing matches and when the statement
// fails.
QStringList column(const QString &sql, const QVariantList &values = {})
{
    QStringList found;
    for (QSqlQuery q = run(sql, values); q.next();)
        found.append(q.value(0).toString());
    return found;
}

// A field width stays set on the stream, so it is put back to 0 before the number; otherwise the
// number and the unit would be padded too.
void line(const QString &name, double ms)
{
    out << qSetFieldWidth(64) << Qt::left << name << qSetFieldWidth(0) << QString::number(ms, 'f', 2) << " ms" << Qt::endl;
}

// Members with open rentals, and available items outside the counters' pool.
QStringList cardsWithOpenRentals()
{
    // The cards with most open rentals come first, so the cold reading takes the heaviest count;
    // the card number settles ties and keeps the order repeatable. 散客 stands for customers without
    // a card, so there is nothing to read for it.
    return column(u"select 会员卡号 from 出租记录 where 已还 = '否' and 会员卡号 <> '散客' group by 会员卡号 "
                  "order by count(*) desc, 会员卡号 limit 60"_s);
}

QStringList cardsWithOverdueRentals()
{
    return column(u"select 会员卡号 from 出租记录 where 已还 = '否' and 应还日期 < ? and 会员卡号 <> '散客' "
                  "group by 会员卡号 order by 会员卡号 limit 60"_s,
                  {QDateTime::currentDateTime()});
}

// A member's card and a title of his rentals, for the "rented before" look-up.
QList<std::pair<QString, QString>> rentedTitles(int count)
{
    QList<std::pair<QString, QString>> pairs;
    // Taking ids 997, 1994, 2991 and so on spreads the sample instead of picking neighbouring
    // records. A shop whose ids stay below 997 yields no pairs, and the measurement is then left
    // out.
    for (QSqlQuery q = run(u"select 会员卡号, 商品名称 from 出租记录 where 会员卡号 <> '散客' and id % 997 = 0 limit ?"_s,
                           {count});
         q.next();)
        pairs.append({q.value(0).toString(), q.value(1).toString()});
    return pairs;
}

QStringList availableItems(int count)
{
    // Starts above R00001300, so the items rented while measuring are never those the counters
    // compete for.
    return column(u"select 条形码 from 出租库 where 状态 = '待租' and 条形码 > ? order by 条形码 limit ?"_s,
                  {barcode(PoolFirst + PoolSize), count});
}

void measureRentedBefore(const QString &engine)
{
    // One pair for the cold look-up and up to 50 for the warm mean.
    const QList<std::pair<QString, QString>> pairs = rentedTitles(51);
    if (pairs.isEmpty())
        return;
    QString error;
    const auto lookUp = [&](const std::pair<QString, QString> &pair) {
        return timed([&] { DueDates::lastRented(Session::db(), pair.first, pair.second, &error); });
    };
    line(engine + u": \"rented before\" look-up (cold)"_s, lookUp(pairs[0]));
    double sum = 0;
    for (qsizetype i = 1; i < pairs.size(); ++i)
        sum += lookUp(pairs[i]);
    // With a single pair there are no others; the divisor is then held at 1 and the mean is 0, not
    // a division by zero.
    line(engine + u": \"rented before\" look-up, mean of %1 others (warm)"_s.arg(pairs.size() - 1),
         sum / std::max<qsizetype>(pairs.size() - 1, 1));
}

void measureOverdueList(const QString &engine)
{
    for (const QString &pass : {u"cold"_s, u"warm"_s}) {
        // A new window for each pass, so warm means a process that has already opened the list
        // once, not a window that still holds its rows.
        TOverdueFm overdue;
        QElapsedTimer clock;
        clock.start();
        overdue.show();
        // Rows arrive after show(), and an empty first cell means none is there yet. The
        // measurement therefore needs at least one overdue row.
        Bench::waitFor([&] { return !overdue.grid()->view()->model()->index(0, 0).data().toString().isEmpty(); });
        line(engine + u": 逾期未还: first rows ("_s + pass + u")"_s, clock.nsecsElapsed() / 1e6);
        Bench::waitFor([&] { return overdue.grid()->isReady(); });
        // The clock is not restarted, so this time includes the wait for the first rows.
        line(engine + u": 逾期未还: count and sum ("_s + pass + u")"_s, clock.nsecsElapsed() / 1e6);
        if (pass == u"cold"_s)
            out << "  (overdue rows listed: " << overdue.grid()->rowCount() << ")" << Qt::endl;
    }
}

// Needs a logged-in session. Cards are read first, then the desk is reset for a walk-in customer,
// whose scans and commits follow; the list windows come last and so also see the rentals just
// booked.
void measureDesks(const QString &engine)
{
    const QStringList cards = cardsWithOpenRentals();
    // 60 items cover one cold commit and five warm ones of 10 items each.
    const QStringList items = availableItems(60);
    // Two cards are the least that gives a cold reading and one other card, so the divisor of the
    // mean below is at least 1.
    if (cards.size() < 2 || items.size() < 60) {
        out << "not enough open rentals or available items" << Qt::endl;
        return;
    }
    auto *desk = new TRentFm;
    auto *cardBox = desk->findChild<QLineEdit *>(u"会员卡号"_s);
    auto *barcodeBox = desk->findChild<QLineEdit *>(u"条形码"_s);
    // The text is set outside the clock, so only the look-up itself is timed.
    const auto readCard = [&](const QString &number) {
        cardBox->setText(number);
        return timed([&] { desk->readCard(); });
    };
    line(engine + u": card read with unreturned and overdue counts (cold)"_s, readCard(cards[0]));
    line(engine + u": the same card again (warm)"_s, readCard(cards[0]));
    // 60 cards give 50 others, 20 cards give 19.
    const int others = std::min(50, int(cards.size()) - 1);
    double sum = 0;
    for (int i = 1; i <= others; ++i)
        sum += readCard(cards[i]);
    line(engine + u": card read, mean of %1 other cards (warm)"_s.arg(others), sum / others);
    out << "  (card " << cards[0] << ": 未还数量 " << desk->findChild<QLineEdit *>(u"未还数量"_s)->text() << ")" << Qt::endl;
    const QStringList late = cardsWithOverdueRentals();
    sum = 0;
    for (const QString &number : late)
        sum += readCard(number);
    // No member may be overdue; the divisor is then 1 and the mean 0.
    line(engine + u": card read of a member with overdue items, mean of %1 (warm)"_s.arg(late.size()),
         sum / std::max<qsizetype>(late.size(), 1));
    out << "  (card " << late.value(0) << ": " << desk->findChild<QLabel *>(u"逾期"_s)->text() << ")" << Qt::endl;
    measureRentedBefore(engine);

    // A walk-in customer may rent any number of items.
    desk->IniData();
    const auto scan = [&](const QString &code) {
        barcodeBox->setText(code);
        return timed([&] { desk->SpFind(); });
    };
    line(engine + u": barcode scan (cold)"_s, scan(items[0]));
    sum = 0;
    for (int i = 1; i < 10; ++i)
        sum += scan(items[i]);
    line(engine + u": barcode scan, mean of the next 9 (warm)"_s, sum / 9);
    line(engine + u": commit of 10 items (cold)"_s, timed([&] { desk->commit(); }));
    QList<double> warm;
    for (int round = 1; round < 6; ++round) {
        // Round 1 scans items 10 to 19 and round 5 items 50 to 59. Each item is used once, because
        // after a commit it is no longer available.
        for (int i = 0; i < 10; ++i)
            scan(items[round * 10 + i]);
        // Only the commit is timed; the ten scans before it are left out.
        warm.append(timed([&] { desk->commit(); }));
    }
    // Once sorted, index 2 of the five times is the median and the last one the slowest.
    std::sort(warm.begin(), warm.end());
    line(engine + u": commit of 10 items, median of 5 (warm)"_s, warm[2]);
    line(engine + u": commit of 10 items, slowest of 5 (warm)"_s, warm.last());
    desk->close();

    measureOverdueList(engine);
    for (const QString &pass : {u"cold"_s, u"warm"_s}) {
        // No condition is set here, so what is timed is the selection the window opens with.
        TRentDetailFm records;
        QElapsedTimer clock;
        clock.start();
        records.show();
        Bench::waitFor([&] { return !records.grid()->view()->model()->index(0, 0).data().toString().isEmpty(); });
        line(engine + u": rental records, all unreturned: first rows ("_s + pass + u")"_s, clock.nsecsElapsed() / 1e6);
        Bench::waitFor([&] { return records.grid()->isReady(); });
        line(engine + u": rental records, all unreturned: count and sum ("_s + pass + u")"_s, clock.nsecsElapsed() / 1e6);
        if (pass == u"cold"_s)
            out << "  (unreturned rows listed: " << records.grid()->rowCount() << ")" << Qt::endl;
    }
}

// Each statement twice in one sqlcipher process: cold, then warm; the times the tool reports, in ms.
void rawTimes(const QString &file, const QStringList &names, const QStringList &statements)
{
    // The tool reports seconds, and each statement's two runs are folded into a pair of cold and
    // warm.
    const auto times = Bench::coldAndWarm(Bench::rawToolSeconds(file, Password, statements, 2));
    out << "\nraw sqlcipher tool (cold ms / warm ms)" << Qt::endl;
    // Bounded by both lists, so if the tool returns fewer times than there are names, only the
    // rows with a time are printed.
    for (int i = 0; i < names.size() && i < times.size(); ++i)
        out << qSetFieldWidth(64) << Qt::left << names[i] << qSetFieldWidth(0)
            << QString::number(times[i].first * 1000, 'f', 2) << " / " << QString::number(times[i].second * 1000, 'f', 2)
            << Qt::endl;
}

// The tool gets plain statements without bound values, so each question mark in a condition is
// replaced by the quoted, case-folded text.
void rawFileTimes(const QString &file, const QString &cardNumber, const QString &item)
{
    constexpr auto File = Connection::Engine::Embedded;
    const QString pattern = u"'%"_s + SqlLike::foldCase(item) + u"%'"_s;
    const QString like = SqlLike::condition(u"条形码"_s, File).replace(u"?"_s, pattern);
    // Names and statements are matched by position; a new entry must go to the same place in both
    // lists.
    rawTimes(file,
             {u"card read: member row"_s, u"card read: unreturned count"_s, u"barcode scan: like, available"_s,
              u"barcode scan: like on the barcodes, state by key"_s,
              u"rental records: first 200 unreturned"_s, u"rental records: count and sum of unreturned"_s},
             {u"select 会员卡号, 会员姓名, 会员类型, 卡内金额, 会员积分, 有效期 from 会员库 where "_s
                  + SqlLike::equals(u"会员卡号"_s, File).replace(u"?"_s, u"'"_s + SqlLike::foldCase(cardNumber) + u"'"_s)
                  + u" order by case when 会员卡号 = '"_s + cardNumber + u"' then 0 else 1 end"_s,
              u"select count(*) from 出租记录 where 会员卡号 = '"_s + cardNumber + u"' and 已还 = '否'"_s,
              u"select 条形码 from 出租库 where "_s + like + u" and 状态 = '待租' limit 2"_s,
              u"select k.条形码 from 出租库 k where "_s
                  + SqlLike::condition(u"k.条形码"_s, File).replace(u"?"_s, pattern)
                  + u" and exists (select 1 from 出租库 s where s.条形码 = k.条形码 and s.状态 = '待租') limit 2"_s,
              u"select * from 出租记录 where 已还 = '否' limit 200"_s,
              u"select count(出租单号), sum(实收租金) from 出租记录 where 已还 = '否'"_s});
}

// ---- the counters ----

struct CounterResult
{
    // Serves for one counter and for the sum over all of them. refused counts the commits that
    // returned false.
    int commits = 0, refused = 0, rentedItems = 0, returnedItems = 0, scans = 0;
    // Milliseconds. total covers refused commits as well, so a mean has to divide by commits plus
    // refused.
    double slowest = 0, total = 0, scanning = 0;
};

// One counter: for the given time, rents 1 to 3 items of the pool to a random member, or returns an
// item of the pool that is out, at random.
CounterResult counter(int number, int members, int seconds)
{
    // The number in the seed gives each counter its own repeatable draws; with one common seed all
    // would ask for the same cards and items. The outcome still varies with the timing between the
    // processes.
    std::mt19937 rng(4711 + number);
    CounterResult r;
    auto *rent = new TRentFm;
    auto *giveBack = new TReturnFm;
    // The checks in multiCounter find the returns of this run by this note, so its wording must
    // keep matching 'counter %'.
    giveBack->findChild<QLineEdit *>(u"归还说明"_s)->setText(u"counter %1"_s.arg(number));
    // Works for both desks and gives back the number of items, or 0 if the commit was refused. The
    // caller's count is evaluated before the call, so it holds even if the commit empties the
    // list.
    const auto commit = [&](auto *desk, int items) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = desk->commit();
        const double ms = clock.nsecsElapsed() / 1e6;
        r.slowest = std::max(r.slowest, ms);
        r.total += ms;
        ok ? ++r.commits : ++r.refused;
        return ok ? items : 0;
    };
    QElapsedTimer clock;
    clock.start();
    // The long long factor keeps the product out of int range. Time is checked only between
    // operations, so the last one may run past the limit.
    while (clock.elapsed() < seconds * 1000LL) {
        if (rng() % 2) {
            // Draws a card from H0000001 up to the member count, which must be above zero and no
            // larger than the shop really has.
            rent->findChild<QLineEdit *>(u"会员卡号"_s)->setText(card(1 + int(rng() % unsigned(members))));
            rent->readCard();
            const int wanted = 1 + int(rng() % 3);
            for (int i = 0; i < wanted; ++i) {
                rent->findChild<QLineEdit *>(u"条形码"_s)->setText(barcode(PoolFirst + int(rng() % PoolSize)));
                r.scanning += timed([&] { rent->SpFind(); });
                ++r.scans;
            }
            // A drawn item may be out already or drawn twice, so the list, not the number wanted,
            // tells what there is to commit.
            if (rent->list()->topLevelItemCount() > 0)
                r.rentedItems += commit(rent, rent->list()->topLevelItemCount());
            // Clears the desk after a refusal as well, so the next rental does not start with the
            // items of this one.
            rent->list()->clear();
            rent->IniData();
            rent->ChuZuDanHao();
        } else {
            // The record is picked without reserving it. Another counter may return the same item
            // before this one commits, and that contest is what the run is meant to provoke.
            QSqlQuery open = run(u"select 会员卡号, 条形码 from 出租记录 where 已还 = '否' and 条形码 >= ? and 条形码 < ? "
                                "order by random() limit 1"_s,
                                {barcode(PoolFirst), barcode(PoolFirst + PoolSize)});
            // Nothing is out, as at the start of a run; the loop draws again until it comes to a
            // rental.
            if (!open.next())
                continue;
            giveBack->IniData();
            giveBack->findChild<QLineEdit *>(u"会员卡号"_s)->setText(open.value(0).toString());
            // A walk-in rental carries 散客 in place of a card number, so there is no card to read.
            if (open.value(0).toString() != u"散客"_s)
                giveBack->readCard();
            // Set after the card has been read, so the return is paid in cash whatever the box
            // held until then.
            giveBack->findChild<QComboBox *>(u"支付方式"_s)->setCurrentText(ReturnBooking::CashPayment);
            giveBack->findChild<QLineEdit *>(u"条形码"_s)->setText(open.value(1).toString());
            r.scanning += timed([&] { giveBack->findBarcode(); });
            ++r.scans;
            // If the record was closed in the meantime, the scan may add nothing, and there is
            // then nothing to commit.
            if (giveBack->list()->topLevelItemCount() > 0)
                r.returnedItems += commit(giveBack, giveBack->list()->topLevelItemCount());
        }
    }
    return r;
}

int runCounter(const QString &ini, int number, int members, int seconds)
{
    TLgFm login(ini);
    if (!logIn(login))
        return 1;
    answerEverything();
    const CounterResult r = counter(number, members, seconds);
    // The order of these eight values is a contract with multiCounter, which reads them by index
    // from 0 to 7. After a failed login the line is not printed, and the parent reports that
    // counter as failed.
    out << "RESULT " << r.commits << ' ' << r.refused << ' ' << r.rentedItems << ' ' << r.returnedItems << ' '
        << r.slowest << ' ' << r.total << ' ' << r.scans << ' ' << r.scanning << Qt::endl;
    return 0;
}

// Gives -1 when the statement fails or has no row. A null, such as a sum over no rows, becomes 0.
qint64 scalar(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q = run(sql, values);
    return q.next() ? q.value(0).toLongLong() : -1;
}

// The pool starts with every item available and no open record, and the counters' rows of earlier
// runs are marked as done (a note no counter writes).
void preparePool()
{
    // Must run before the counters start. Open records of the pool are closed before its items are
    // set to 待租, so records and states agree at the start.
    const QVariantList pool = {barcode(PoolFirst), barcode(PoolFirst + PoolSize)};
    run(u"update 出租记录 set 已还 = '是', 归还日期 = 出租日期, 归还说明 = 'bench reset' "
        "where 已还 = '否' and 条形码 >= ? and 条形码 < ?"_s, pool);
    // Without this and the next statement, the rows of earlier runs would be counted among the
    // records closed and the rent booked by this one.
    run(u"update 出租记录 set 归还说明 = 'earlier run' where 归还说明 like 'counter %'"_s);
    run(u"update 收入记录 set 说明 = 'earlier run' where 说明 like 'counter %'"_s);
    run(u"update 出租库 set 状态 = '待租' where 条形码 >= ? and 条形码 < ?"_s, pool);
}

void multiCounter(const QString &engine, const QString &ini, int members, int seconds)
{
    preparePool();
    const QVariantList pool = {barcode(PoolFirst), barcode(PoolFirst + PoolSize)};
    // Taken before the counters start, so records from this id on belong to this run; an empty
    // table gives 1.
    const qint64 firstId = scalar(u"select coalesce(max(id), 0) + 1 from 出租记录"_s);
    const qint64 timesRentedBefore = scalar(u"select sum(借出次数) from 出租库 where 条形码 >= ? and 条形码 < ?"_s, pool);

    QList<QProcess *> counters;
    for (int i = 0; i < 4; ++i) {
        auto *p = new QProcess;
        // Errors go straight to the console, while standard output is kept for the RESULT line.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The size must be handed on, because the counter draws its cards from that range and
        // would otherwise fall back on the default.
        p->start(QCoreApplication::applicationFilePath(),
                 {u"--counter"_s, QString::number(i + 1), u"--ini"_s, ini, u"--members"_s, QString::number(members),
                  u"--seconds"_s, QString::number(seconds)});
        counters.append(p);
    }
    CounterResult all;
    for (QProcess *p : counters) {
        // The run plus five minutes, so 60 seconds give 360 000 ms. The counters work side by
        // side, so after the first wait the others are usually short.
        p->waitForFinished(seconds * 1000 + 300000);
        const QString text = QString::fromUtf8(p->readAllStandardOutput());
        // Skips the seven characters of "RESULT " and anything printed before it. Text without the
        // word is caught by the next test before a field is used.
        const QStringList f = text.mid(text.indexOf(u"RESULT "_s) + 7).split(u' ');
        if (!text.contains(u"RESULT "_s) || f.size() < 8) {
            out << "a counter failed: " << text << Qt::endl;
            continue;
        }
        all.commits += f[0].toInt();
        all.refused += f[1].toInt();
        all.rentedItems += f[2].toInt();
        all.returnedItems += f[3].toInt();
        // The slowest commit is a maximum over the counters; the other values are sums.
        all.slowest = std::max(all.slowest, f[4].toDouble());
        all.total += f[5].toDouble();
        all.scans += f[6].toInt();
        all.scanning += f[7].toDouble();
        delete p;
    }
    const QVariantList fromFirst = {firstId};
    const qint64 orderNumbers = scalar(u"select count(distinct 出租单号) from 出租记录 where id >= ?"_s, fromFirst);
    // One commit writes one order number for one customer at one moment.
    const qint64 duplicateNumbers = scalar(
        u"select count(*) from (select 出租单号 from 出租记录 where id >= ? group by 出租单号 "
        "having count(distinct 会员卡号) > 1 or count(distinct 出租日期) > 1) d"_s, fromFirst);
    const qint64 newRecords = scalar(u"select count(*) from 出租记录 where id >= ?"_s, fromFirst);
    // The rise in 借出次数 is printed beside the number of records written, as a second, independent
    // count of the same rentals.
    const qint64 timesRentedAfter = scalar(u"select sum(借出次数) from 出租库 where 条形码 >= ? and 条形码 < ?"_s, pool);
    // Sees only what is still open at the end; an item rented twice and since returned is left to
    // the next query.
    const qint64 twiceOpen = scalar(u"select count(*) from (select 条形码 from 出租记录 where 已还 = '否' and 条形码 >= ? "
                                    "and 条形码 < ? group by 条形码 having count(*) > 1) d"_s, pool);
    // A record of an item written while an earlier record of the same item was still open.
    const qint64 overlapping = scalar(
        u"select count(*) from 出租记录 a join 出租记录 b on b.条形码 = a.条形码 and b.id > a.id "
        "where a.id >= ? and (a.归还日期 is null or b.出租日期 < a.归还日期)"_s,
        fromFirst);
    // Comparing the two truth values with <> finds both kinds of mismatch: an item marked as out
    // without an open record, and a 待租 item that has one.
    const qint64 outOfStep = scalar(
        u"select count(*) from 出租库 k where k.条形码 >= ? and k.条形码 < ? and (k.状态 <> '待租') <> exists "
        "(select 1 from 出租记录 r where r.条形码 = k.条形码 and r.已还 = '否')"_s, pool);
    const qint64 closed = scalar(u"select count(*) from 出租记录 where 归还说明 like 'counter %'"_s);
    const qint64 rentRows = scalar(u"select count(*) from 收入记录 where 项目 = '租金' and 说明 like 'counter %'"_s);

    out << "\n" << engine << ": 4 counters for " << seconds << " s over " << PoolSize << " items" << Qt::endl;
    out << "  commits " << all.commits << " (" << QString::number(all.commits / double(seconds), 'f', 1)
        << " per second), refused (item or record taken by another counter) " << all.refused << Qt::endl;
    // max(1, ...) guards the means when no commit or scan took place.
    out << "  slowest commit " << QString::number(all.slowest, 'f', 1) << " ms, mean "
        << QString::number(all.total / std::max(1, all.commits + all.refused), 'f', 1) << " ms; barcode scans "
        << all.scans << ", mean " << QString::number(all.scanning / std::max(1, all.scans), 'f', 1) << " ms" << Qt::endl;
    out << "  items rented " << all.rentedItems << " (records written " << newRecords << ", 借出次数 raised by "
        << timesRentedAfter - timesRentedBefore << "), items returned " << all.returnedItems << " (records closed "
        << closed << ", 租金 income rows " << rentRows << ")" << Qt::endl;
    out << "  order numbers written " << orderNumbers << "; duplicate order numbers " << duplicateNumbers << Qt::endl;
    out << "  items rented twice: open twice " << twiceOpen << ", rented while out " << overlapping
        << ", 状态 out of step with the records " << outOfStep << Qt::endl;
    // Each return books its rent under the counter's note, so 101 rent rows against 100 closed
    // records would show 1 here.
    out << "  records closed twice (租金 rows beyond closed records) " << rentRows - closed << Qt::endl;
}

// The login opens the shop for the whole function, and Session::close at the end frees the session
// for the next shop.
void benchShop(const QString &engine, const QString &ini, const Scale &s, int seconds)
{
    TLgFm login(ini);
    if (!logIn(login)) {
        out << engine << ": login failed" << Qt::endl;
        return;
    }
    out << "\n== " << engine << " ==" << Qt::endl;
    measureDesks(engine);
    const QString firstCard = cardsWithOpenRentals().value(0);
    // With 200 000 items this is R00199995, so a search that goes through the barcodes in order
    // has nearly all of them to pass.
    const QString laterItem = barcode(s.items - 5);
    // The label decides here too, not just in the output: the raw tool opens a data file directly,
    // so this part is for the shop called "file".
    if (engine == u"file"_s) {
        const QString file = QFileInfo(ini).path() + u"/data.mdb"_s;
        rawFileTimes(file, firstCard, laterItem);
    }
    multiCounter(engine, ini, s.members, seconds);
    Session::close();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    prepareApplication(app);
    QCommandLineParser parser;
    parser.addOption({u"folder"_s, u"where the shops are kept"_s, u"DIR"_s, u"/tmp/rentavo-bench-rentdesk"_s});
    parser.addOption({u"server"_s, u"PostgreSQL server: host=H;port=P;user=U"_s, u"S"_s,
                      qEnvironmentVariable("RENTAVO_TEST_PG")});
    parser.addOption({u"members"_s, u"members"_s, u"N"_s, u"100000"_s});
    parser.addOption({u"rental-items"_s, u"rental items"_s, u"N"_s, u"200000"_s});
    parser.addOption({u"rental-records"_s, u"rental records"_s, u"N"_s, u"2000000"_s});
    parser.addOption({u"years"_s, u"years of rental records"_s, u"N"_s, u"5"_s});
    parser.addOption({u"seconds"_s, u"length of the multi-counter run"_s, u"N"_s, u"60"_s});
    parser.addOption({u"counter"_s, u"internal: run as counter N"_s, u"N"_s});
    parser.addOption({u"ini"_s, u"internal: the counter's de.ini"_s, u"FILE"_s});
    parser.process(app);
    const int seconds = parser.value(u"seconds"_s).toInt();
    const Scale s{parser.value(u"members"_s).toInt(), parser.value(u"rental-items"_s).toInt(),
                  parser.value(u"rental-records"_s).toInt(), parser.value(u"years"_s).toInt()};
    // Has to come before the shops are made: a counter works on the shop its parent has prepared
    // and must not set one up itself.
    if (parser.isSet(u"counter"_s))
        return runCounter(parser.value(u"ini"_s), parser.value(u"counter"_s).toInt(), s.members, seconds);

    const QString folder = parser.value(u"folder"_s);
    // Installed before the first login and the desks, since nobody is there to answer a question.
    answerEverything();
    // Without the file shop the program stops with 1, whereas a server shop that can't be made is
    // passed over.
    if (!makeFileShop(folder + u"/file"_s, s))
        return 1;
    out << "shop: " << s.members << " members, " << s.items << " items, " << s.records << " rental records" << Qt::endl;
    benchShop(u"file"_s, folder + u"/file/de.ini"_s, s, seconds);
    if (parser.value(u"server"_s).isEmpty())
        out << "no PostgreSQL server given (--server or RENTAVO_TEST_PG): skipped" << Qt::endl;
    else if (makeServerShop(folder + u"/server"_s, parser.value(u"server"_s), s))
        benchShop(u"PostgreSQL"_s, folder + u"/server/de.ini"_s, s, seconds);
    out << "\nwhat the desks said:" << Qt::endl;
    // Holds the messages of this process only; each counter keeps its own tally, which ends with
    // it.
    for (auto it = said.cbegin(); it != said.cend(); ++it)
        out << "  " << it.value() << " x " << it.key() << Qt::endl;
    return 0;
}
