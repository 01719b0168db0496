// The member windows on a shop of 100 000 members: the member list's first rows, a search on
// 会员姓名 and a card look-up in the top-up window, each cold (first window) and warm (a second
// window, and the search again in the same window), and the same statements on the raw sqlcipher tool.
//
//   bench_members [--folder DIR] [--members N]     (run with QT_QPA_PLATFORM=offscreen or under xvfb-run -a)
//
// The installation folder is made on first use (set up, then filled by generate_data) and kept.
#include "app/Application.h"
#include "core/Installation.h"
#include "members/HyChongZhiUt.h"
#include "members/HyKuUt.h"
#include "platform/DataGrid.h"
#include "platform/SqlLike.h"
#include "support/BenchSupport.h"
#include "system/LgUt.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);
const QString Password = u"864209753"_s;   // the data file key generate_data uses by default
const QString Card = u"H0050000"_s;
const QString NamePart = u"王"_s;

bool makeShop(const QString &folder, int members)
{
    if (!Bench::setUpInstallation(folder, Password))
        return false;
    QFile::remove(folder + u"/data.mdb"_s);
    return Bench::generateData({u"--file"_s, folder + u"/data.mdb"_s, u"--members"_s, QString::number(members),
                                u"--rental-items"_s, u"100"_s, u"--sales-goods"_s, u"100"_s,
                                u"--rental-records"_s, u"100"_s, u"--years"_s, u"1"_s});
}
double timed(const std::function<void()> &action, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    action();
    if (!Bench::waitFor(done))
        out << "timed out" << Qt::endl;
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    prepareApplication(app);
    QCommandLineParser parser;
    parser.addOption({u"folder"_s, u"installation folder"_s, u"DIR"_s, u"/tmp/rentavo-bench-members"_s});
    parser.addOption({u"members"_s, u"members to generate"_s, u"N"_s, u"100000"_s});
    parser.process(app);
    const QString folder = parser.value(u"folder"_s);
    if (!QFile::exists(folder + u"/data.mdb"_s) && !makeShop(folder, parser.value(u"members"_s).toInt()))
        return 1;

    TLgFm login(folder + u"/de.ini"_s);
    login.startUp();
    login.FormShow();
    if (!login.login())
        return 1;

    QList<std::pair<QString, double>> results;
    for (const QString &pass : {u"cold"_s, u"warm"_s}) {
        THyKuFm list(nullptr);
        DataGrid *grid = list.grid();
        results.append({u"member list: first rows shown ("_s + pass + u")"_s, timed([&] { list.show(); }, [&] {
            return !grid->view()->model()->index(0, 0).data().toString().isEmpty();
        })});
        Bench::waitFor([&] { return grid->isReady(); });
        list.findChild<QComboBox *>()->setCurrentText(u"会员姓名"_s);
        list.findChild<QLineEdit *>(u"查找内容"_s)->setText(NamePart);
        results.append({u"search 会员姓名 '"_s + NamePart + u"': rows, count, sum ("_s + pass + u")"_s,
                        timed([&] { list.find(); }, [&] { return grid->isReady(); })});
        // The grid's workers keep their connections (and page caches) for the window's life.
        results.append({u"search again in the same window ("_s + pass + u")"_s,
                        timed([&] { list.find(); }, [&] { return grid->isReady(); })});
        if (pass == u"cold"_s)
            out << "members found by name: " << grid->rowCount() << Qt::endl;

        THyChongZhiFm topUp(nullptr);
        topUp.findChild<QLineEdit *>(u"卡号"_s)->setText(Card);
        results.append({u"top-up: card look-up ("_s + pass + u")"_s, timed([&] { topUp.findMember(); }, [] { return true; })});
    }
    for (const auto &[name, ms] : results)
        out << qSetFieldWidth(60) << Qt::left << name << qSetFieldWidth(0) << QString::number(ms, 'f', 2) << " ms" << Qt::endl;

    const QString select = u"select 会员卡号, 会员姓名, 会员类型, 会员性别, 卡内金额, 会员积分, 登记日期, 登记人, 有效期, 状态, "
                           "证件号码, 联系方式, 住址, 单位部门, 备注, 相片, 出生日期 from 会员库"_s;
    constexpr auto File = Connection::Engine::Embedded;
    const QString like = u"'%"_s + SqlLike::foldCase(NamePart) + u"%'"_s;
    const QString where = SqlLike::condition(u"会员姓名"_s, File).replace(u"?"_s, like) + u" and 会员姓名 <> ''"_s;
    const QStringList statements = {
        select + u" limit 200"_s,
        u"select count(*), sum(卡内金额) from 会员库 where "_s + where,
        u"select * from ("_s + select + u" where "_s + where + u") limit 200"_s,
        u"select 会员卡号, 会员姓名, 会员类型, 卡内金额, 会员积分, 有效期 from 会员库 where "_s
            + SqlLike::equals(u"会员卡号"_s, File).replace(u"?"_s, u"'"_s + SqlLike::foldCase(Card) + u"'"_s)
            + u" order by case when 会员卡号 = '"_s + Card + u"' then 0 else 1 end"_s};
    const QStringList names = {u"first 200 members"_s, u"search: count and sum"_s, u"search: first 200 rows"_s,
                               u"card look-up"_s};
    const auto times = Bench::coldAndWarm(Bench::rawToolSeconds(folder + u"/data.mdb"_s, Password, statements, 2));
    out << "\nraw sqlcipher tool (cold ms / warm ms)" << Qt::endl;
    for (int i = 0; i < times.size(); ++i)
        out << qSetFieldWidth(60) << Qt::left << names[i] << qSetFieldWidth(0)
            << QString::number(times[i].first * 1000, 'f', 2) << " / " << QString::number(times[i].second * 1000, 'f', 2)
            << Qt::endl;
    return 0;
}
