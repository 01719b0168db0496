// Fills a new data file or an empty PostgreSQL database with realistic, deterministic rows of every
// table, for benchmarks and for trying the windows at shop scale.
//
//   generate_data (--file FILE | --server "CONNECTION") [--members N] [--rental-items N]
//                 [--sales-goods N] [--rental-records N] [--years N]
#include "core/Installation.h"
#include "core/hs.h"
#include "platform/Connection.h"
#include "platform/Money.h"
#include "platform/PasswordHash.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <random>

using namespace Qt::StringLiterals;

namespace {

const QString Conn = u"generator"_s;
// The one generator behind every draw, with a fixed seed. An added, dropped or moved draw shifts
// all values drawn after it, so a changed column also changes the rows of later tables. The values
// in a braced row are evaluated left to right, so they draw in column order.
std::mt19937_64 rng(20261215);

// Gives 0 to n - 1. n must be positive: zero would divide by zero, which is why callers with a
// size from the command line wrap it in std::max(..., 1).
int pick(int n) { return int(rng() % std::uint64_t(n)); }
// The list must not be empty. The result refers into the list, which is sound for the constant
// lists below.
template <class T> const T &pick(const QList<T> &list) { return list[pick(int(list.size()))]; }

const QStringList Surnames = {u"王"_s, u"李"_s, u"张"_s, u"刘"_s, u"陈"_s, u"杨"_s, u"黄"_s, u"赵"_s, u"吴"_s, u"周"_s};
const QStringList Given = {u"伟"_s, u"芳"_s, u"娜"_s, u"敏"_s, u"静"_s, u"强"_s, u"磊"_s, u"军"_s, u"洋"_s, u"勇"_s, u"艳"_s, u"杰"_s};
const QStringList TitleWords = {u"红楼"_s, u"西游"_s, u"三国"_s, u"水浒"_s, u"天龙"_s, u"射雕"_s, u"英雄"_s, u"故事"_s,
                                u"春天"_s, u"大海"_s, u"城市"_s, u"旅行"_s, u"秘密"_s, u"花园"_s, u"星空"_s, u"传奇"_s};
// Order matters: fillReferenceLists inserts the entries from index 1 on, while stock rows draw
// from the whole list. Media is split the same way.
const QStringList GoodsTypes = {u"普通"_s, u"新片"_s, u"经典"_s, u"图书"_s};
const QStringList MemberTypes = {u"普通会员"_s, u"银卡"_s, u"金卡"_s};
const QStringList Media = {u"图书"_s, u"DVD"_s, u"VCD"_s, u"CD"_s};
const QStringList Publishers = {u"人民文学出版社"_s, u"中华书局"_s, u"上海译文出版社"_s, u"三联书店"_s};
const QStringList Suppliers = {u"华文图书公司"_s, u"东方音像"_s, u"新华书店批发部"_s};
const QStringList Places = {u"A1架"_s, u"A2架"_s, u"B1架"_s, u"B2架"_s, u"柜台"_s};

// Two characters, or three in about half the names.
QString personName() { return pick(Surnames) + pick(Given) + (pick(2) ? pick(Given) : QString()); }
// pick(3) is 0 for one title in three, which then gets a volume number from 1 to 9. 16 x 16 word
// pairs, each plain or with one of nine numbers, make at most 2560 titles, so names repeat at
// scale and only the bar code tells goods apart.
QString title() { return pick(TitleWords) + pick(TitleWords) + (pick(3) ? QString() : u"（"_s + QString::number(pick(9) + 1) + u"）"_s); }

// An amount that Money::fromDouble does not accept becomes a default Money instead of stopping the
// run.
QVariant money(double yuan) { return Money::fromDouble(yuan).value_or(Money()).toVariant(); }

// Inserts rows into one table with one prepared statement.
class Inserter
{
public:
    // Table and column names go into the statement as text, so they must come from constants; the
    // values are bound. Two columns a and b give "(a, b) values (?, ?)".
    Inserter(QSqlDatabase db, const QString &table, const QStringList &columns)
        : m_query(db)
    {
        m_query.prepare(u"insert into "_s + table + u" ("_s + columns.join(u", "_s) + u") values ("_s
                        + QStringList(columns.size(), u"?"_s).join(u", "_s) + u')');
    }
    void add(const QVariantList &values)
    {
        // Binding is by position: a row must list its values in the order and number of the
        // constructor's columns. Each call overwrites the bindings of the row before.
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values[i]);
        // qFatal ends the program, so a refused row also keeps main from reaching its commit.
        if (!m_query.exec())
            qFatal("%s", qPrintable(m_query.lastError().text()));
    }

private:
    QSqlQuery m_query;
};

// main fills this by position and all fields are int, so reordering them would swap sizes without
// a compile error.
struct Scale
{
    int members = 1000;
    int rentalItems = 2000;
    int salesGoods = 1000;
    int rentalRecords = 20000;
    int years = 3;
};

// A moment from start up to, but not including, start + seconds. The lower bound of 1 avoids a
// division by zero when the span is empty, as with --years 0; the result is then start itself.
QDateTime momentWithin(const QDateTime &start, qint64 seconds)
{
    return start.addSecs(qint64(rng() % std::uint64_t(std::max<qint64>(seconds, 1))));
}

void fillReferenceLists(QSqlDatabase db)
{
    Inserter types(db, u"商品类型"_s, {u"名称"_s, u"每日租金"_s, u"押金"_s, u"租期"_s});
    // Rent, deposit and period grow with the index: 新片 (i = 1) gets 1.50 a day, 10 deposit and 7
    // days, 图书 (i = 3) gets 3.50, 30 and 21.
    for (int i = 1; i < GoodsTypes.size(); ++i)
        types.add({GoodsTypes[i], money(0.5 + i), money(10.0 * i), 7 * i});
    Inserter memberTypes(db, u"会员类型"_s, {u"名称"_s, u"可借数量"_s, u"折扣"_s, u"开户费"_s, u"有效期限制"_s, u"免押金"_s});
    // 普通会员 (i = 0) gets 3 items, factor 1.0, no fee and no time limit; 金卡 (i = 2) gets 7 items,
    // 0.9, a fee of 20, a time limit and no deposit.
    for (int i = 0; i < MemberTypes.size(); ++i)
        memberTypes.add({MemberTypes[i], 3 + 2 * i, 1.0 - 0.05 * i, money(10.0 * i), i > 0, i == 2});
    const auto names = [db](const QString &table, const QStringList &values) {
        Inserter in(db, table, {u"名称"_s});
        for (const QString &v : values)
            in.add({v});
    };
    names(u"介质"_s, Media.mid(1));
    names(u"出版社"_s, Publishers);
    names(u"存放位置"_s, Places);
    names(u"单位部门"_s, {u"第一中学"_s, u"市图书馆"_s, u"电力公司"_s});
    Inserter suppliers(db, u"供应商"_s, {u"名称"_s, u"联系人"_s, u"联系方式"_s, u"地址"_s, u"所欠货款"_s});
    for (const QString &s : Suppliers)
        suppliers.add({s, personName(), u"0571-8800"_s + QString::number(pick(9000) + 1000), u"杭州"_s, money(pick(5000))});
    Inserter items(db, u"收支类型"_s, {u"名称"_s, u"类型"_s});
    items.add({u"罚款"_s, u"收入"_s});
    items.add({u"损坏赔偿"_s, u"收入"_s});
    items.add({u"水电费"_s, u"支出"_s});
    items.add({u"房租"_s, u"支出"_s});
}

// Card 1 is H0000001. fillRentalRecords builds its cards here too, so its records name members
// that fillMembers inserted.
QString cardNumber(int i) { return u"H%1"_s.arg(i, 7, 10, QChar(u'0')); }

void fillMembers(QSqlDatabase db, const Scale &s, const QDateTime &start)
{
    const QString passwordHash = PasswordHash::hash(u"8888"_s);   // one hash for all: the cost is per check
    Inserter in(db, u"会员库"_s, {u"会员卡号"_s, u"会员姓名"_s, u"会员类型"_s, u"会员性别"_s, u"卡内金额"_s, u"会员积分"_s,
                                u"登记日期"_s, u"登记人"_s, u"有效期"_s, u"状态"_s, u"联系方式"_s, u"住址"_s, u"密码"_s});
    for (int i = 1; i <= s.members; ++i) {
        // The cast comes before the multiplication because the seconds of 69 years no longer fit
        // an int. The null QTime puts the date at midnight.
        const QDateTime joined(momentWithin(start, qint64(s.years) * 365 * 86400).date(), QTime());
        // One member in 50 is 停用. The phone number is 138 and eight digits, as the sum stays
        // between 10000000 and 99999998.
        in.add({cardNumber(i), personName(), pick(MemberTypes), pick(2) ? u"男"_s : u"女"_s, money(pick(20000) / 100.0),
                pick(3000), joined, u"超级管理员"_s, joined.addYears(1), pick(50) ? u"正常"_s : u"停用"_s,
                u"138"_s + QString::number(10000000 + pick(89999999)), u"幸福路"_s + QString::number(pick(300)) + u"号"_s,
                passwordHash});
    }
}

void fillStock(QSqlDatabase db, const Scale &s, const QDateTime &start)
{
    Inserter rental(db, u"出租库"_s, {u"条形码"_s, u"商品名称"_s, u"商品类型"_s, u"py"_s, u"定价"_s, u"作者"_s, u"存放位置"_s,
                                    u"出版社"_s, u"供应商"_s, u"简介"_s, u"状态"_s, u"借出次数"_s, u"登记日期"_s,
                                    u"登记人"_s, u"介质"_s});
    for (int i = 1; i <= s.rentalItems; ++i) {
        const QString name = title();
        // The state is drawn on its own: one item in 40 is 停租 and the rest 待租, whatever rental
        // records follow.
        rental.add({u"R%1"_s.arg(i, 8, 10, QChar(u'0')), name, pick(GoodsTypes), PinyinCode(name), money(10 + pick(90)),
                    personName(), pick(Places), pick(Publishers), pick(Suppliers), u"一部好看的作品。"_s,
                    pick(40) ? u"待租"_s : u"停租"_s, pick(50),
                    QDateTime(momentWithin(start, qint64(s.years) * 365 * 86400).date(), QTime()),
                    u"超级管理员"_s, QString()});
    }
    Inserter sales(db, u"销售库"_s, {u"条形码"_s, u"商品名称"_s, u"py"_s, u"商品类型"_s, u"定价"_s, u"库存"_s, u"存放位置"_s,
                                   u"出版社"_s, u"作者"_s, u"介质"_s, u"简介"_s});
    // Numbered from 1 without gaps: fillSalesAndCash uses one number both as 商品id and in the S bar
    // code, which fits only if the table hands out ids from 1 in this order.
    for (int i = 1; i <= s.salesGoods; ++i) {
        const QString name = title();
        sales.add({u"S%1"_s.arg(i, 8, 10, QChar(u'0')), name, PinyinCode(name), pick(GoodsTypes), money(5 + pick(95)),
                   pick(30), pick(Places), pick(Publishers), personName(), pick(Media), QString()});
    }
}

void fillRentalRecords(QSqlDatabase db, const Scale &s, const QDateTime &start, const QDateTime &now)
{
    Inserter in(db, u"出租记录"_s, {u"出租单号"_s, u"条形码"_s, u"商品名称"_s, u"py"_s, u"会员卡号"_s, u"会员姓名"_s,
                                  u"出租日期"_s, u"押金"_s, u"每日租金"_s, u"出租经手人"_s, u"已还"_s, u"归还日期"_s,
                                  u"天数"_s, u"实收租金"_s, u"归还经手人"_s, u"支付方式"_s, u"归还说明"_s, u"应还日期"_s});
    // In 64 bits, since it is multiplied by the row number below. Dividing by the count + 1 keeps
    // every record strictly between start and now: 20000 records over three years lie about 79
    // minutes apart.
    const qint64 span = start.secsTo(now);
    for (int i = 1; i <= s.rentalRecords; ++i) {
        // Records come in order of time, as the desk writes them.
        const QDateTime rented = start.addSecs(span * i / (s.rentalRecords + 1));
        // Only rentals of the last ten days can still be out, about one in three of them. For
        // older rows pick(3) is not called, so they use one draw less.
        const bool open = rented.daysTo(now) < 10 && pick(3) == 0;
        const int days = 1 + pick(7);
        // Four records in five name a member, the others the walk-in 散客.
        const QString card = pick(5) ? cardNumber(1 + pick(std::max(s.members, 1))) : u"散客"_s;
        const QString name = title();
        // Integer division pairs the records: i = 1 gets number 1, 2 and 3 get 2, 4 and 5 get 3.
        // advanceCounters repeats this formula for the last record, and the settling in
        // bench_shopaudit relies on the pairing. An open record leaves all its return columns
        // null.
        in.add({QString::number(i / 2 + 1), u"R%1"_s.arg(1 + pick(std::max(s.rentalItems, 1)), 8, 10, QChar(u'0')), name,
                PinyinCode(name), card, card == u"散客"_s ? card : personName(), rented, money(pick(3) * 10), money(1.5),
                u"超级管理员"_s, open ? u"否"_s : u"是"_s, open ? QVariant() : QVariant(rented.addDays(days)),
                open ? QVariant() : QVariant(days), open ? QVariant() : money(1.5 * days),
                open ? QVariant() : QVariant(u"超级管理员"_s), open ? QVariant() : QVariant(pick(4) ? u"现金支付"_s : u"卡内扣除"_s),
                open ? QVariant() : QVariant(u"正常"_s),
                // Due after a short or a long period: of the items still out, some are overdue.
                rented.addDays(i % 2 ? 3 : 7)});
    }
}

void fillSalesAndCash(QSqlDatabase db, const Scale &s, const QDateTime &start, const QDateTime &now)
{
    // One sale for every four rental records; advanceCounters uses the same quotient.
    const int sales = s.rentalRecords / 4;
    const qint64 span = start.secsTo(now);
    Inserter sold(db, u"销售记录"_s, {u"销售单号"_s, u"商品id"_s, u"条形码"_s, u"商品名称"_s, u"定价"_s, u"销售单价"_s, u"数量"_s,
                                    u"折扣"_s, u"合计"_s, u"会员卡号"_s, u"姓名"_s, u"日期"_s, u"支付方式"_s, u"管理员"_s});
    Inserter income(db, u"收入记录"_s, {u"项目"_s, u"金额"_s, u"日期"_s, u"会员卡号"_s, u"会员姓名"_s, u"管理员"_s, u"说明"_s});
    for (int i = 1; i <= sales; ++i) {
        const QDateTime when = start.addSecs(span * i / (sales + 1));
        const int goods = 1 + pick(std::max(s.salesGoods, 1));
        const int count = 1 + pick(3);
        // The figures agree: 20 x 0.9 = 18 a piece, and the total is 18 x count, from 18 to 54.
        sold.add({QString::number(i), goods, u"S%1"_s.arg(goods, 8, 10, QChar(u'0')), title(), money(20), money(18), count,
                  0.9, money(18.0 * count), u"散客"_s, u"散客"_s, when, u"现金支付"_s, u"超级管理员"_s});
        // Each sale has an income row of the same amount and moment, so the two tables sum alike.
        income.add({u"商品销售"_s, money(18.0 * count), when, u"散客"_s, u"散客"_s, u"超级管理员"_s, QString()});
    }
    Inserter bought(db, u"进货记录"_s, {u"条形码"_s, u"商品名称"_s, u"商品类型"_s, u"定价"_s, u"进货单价"_s, u"进货数量"_s,
                                      u"折扣"_s, u"总金额"_s, u"进货日期"_s, u"供应商"_s, u"管理员"_s, u"说明"_s});
    Inserter returned(db, u"退货记录"_s, {u"销售记录id"_s, u"销售单号"_s, u"条形码"_s, u"商品名称"_s, u"商品id"_s, u"数量"_s,
                                        u"退还金额"_s, u"日期"_s, u"会员卡号"_s, u"姓名"_s, u"管理员"_s, u"退还方式"_s});
    Inserter spent(db, u"支出记录"_s, {u"项目"_s, u"金额"_s, u"日期"_s, u"姓名"_s, u"管理员"_s, u"说明"_s});
    Inserter log(db, u"管理员日志"_s, {u"事件"_s, u"日期"_s, u"管理员"_s, u"说明"_s});
    // One row per 20 sales in each of the four tables: 5000 sales give 250, and fewer than 20 give
    // none.
    for (int i = 1; i <= sales / 20; ++i) {
        const QDateTime when = start.addSecs(span * i / (sales / 20 + 1));
        // 10 pieces at 12, which is 20 x 0.6, make 120.
        bought.add({u"S%1"_s.arg(1 + pick(std::max(s.salesGoods, 1)), 8, 10, QChar(u'0')), title(), u"普通"_s, money(20),
                    money(12), 10, 0.6, money(120), when, pick(Suppliers), u"超级管理员"_s, QString()});
        // Return i points at sale 20 x i, by record id and by number. As i stops at sales / 20,
        // that sale exists; the id matches if sale ids count from 1.
        returned.add({i * 20, QString::number(i * 20), u"S00000001"_s, title(), 1, 1, money(18), when, u"散客"_s,
                      u"散客"_s, u"超级管理员"_s, u"现金返还"_s});
        spent.add({pick(2) ? u"水电费"_s : u"房租"_s, money(100 + pick(900)), when, personName(), u"超级管理员"_s, QString()});
        log.add({u"修改库存"_s, when, u"超级管理员"_s, u"条形码:S00000001"_s});
    }
}

// The counters at the last numbers the records use, as the desks would have left them: the next
// rental or sale after generation takes a number of its own.
void advanceCounters(QSqlDatabase db, const Scale &s)
{
    QSqlQuery q(db);
    q.prepare(u"update 系统信息 set 出租单号 = ?, 销售单号 = ?"_s);
    // The number of the last record, i / 2 + 1 with i at the record count: 20000 records give
    // 10001, and the sales counter beside it 5000. Change these together with the fill loops.
    q.addBindValue(QString::number(s.rentalRecords / 2 + 1));
    q.addBindValue(QString::number(s.rentalRecords / 4));
    if (!q.exec())
        qFatal("%s", qPrintable(q.lastError().text()));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption file(u"file"_s, u"new data file"_s, u"FILE"_s);
    const QCommandLineOption server(u"server"_s, u"connection string of an empty PostgreSQL database"_s, u"CS"_s);
    const QCommandLineOption members(u"members"_s, u"members"_s, u"N"_s, u"1000"_s);
    const QCommandLineOption rentalItems(u"rental-items"_s, u"rental items"_s, u"N"_s, u"2000"_s);
    const QCommandLineOption salesGoods(u"sales-goods"_s, u"sales goods"_s, u"N"_s, u"1000"_s);
    const QCommandLineOption rentalRecords(u"rental-records"_s, u"rental records"_s, u"N"_s, u"20000"_s);
    const QCommandLineOption years(u"years"_s, u"years of records"_s, u"N"_s, u"3"_s);
    const QCommandLineOption password(u"password"_s, u"database password"_s, u"PW"_s, u"864209753"_s);
    parser.addOptions({file, server, members, rentalItems, salesGoods, rentalRecords, years, password});
    parser.process(app);
    // Exactly one target is required: both or neither shows the help and exits with 2.
    if (parser.isSet(file) == parser.isSet(server))
        parser.showHelp(2);

    // In the order of Scale's fields. Text that is not a number becomes 0, and that table stays
    // empty.
    Scale s{parser.value(members).toInt(), parser.value(rentalItems).toInt(), parser.value(salesGoods).toInt(),
            parser.value(rentalRecords).toInt(), parser.value(years).toInt()};
    Installation::Settings settings{parser.value(password), u"8888"_s, u"8888"_s, {}};
    QString error;
    const bool made = parser.isSet(file) ? Installation::createDataFile(parser.value(file), settings, &error)
                                         : Installation::createServerDatabase(parser.value(server), settings, &error);
    if (!made)
        qFatal("%s", qPrintable(error));
    // The data file is opened with the password it was just created with. The explicit optional
    // gives both branches one type.
    const auto target = parser.isSet(file)
        ? std::optional<Connection::Target>(Connection::Target{Connection::Engine::Embedded, parser.value(file), {}, {}, {}, parser.value(password)})
        : Connection::parse(parser.value(server), QString());
    auto db = Connection::open(*target, Conn, {}, &error);
    if (!db)
        qFatal("%s", qPrintable(error));

    QElapsedTimer timer;
    timer.start();
    // A fixed moment instead of the clock, so the dates and the choice of open rentals do not
    // depend on the day of the run.
    const QDateTime now(QDate(2026, 12, 1), QTime(12, 0));
    const QDateTime start = now.addYears(-s.years);
    // One transaction around all the fills spares a commit per row, and a failure on the way
    // leaves none of the rows behind. The fills share the random generator, so their order is part
    // of the result.
    db->transaction();
    fillReferenceLists(*db);
    fillMembers(*db, s, start);
    fillStock(*db, s, start);
    fillRentalRecords(*db, s, start, now);
    fillSalesAndCash(*db, s, start, now);
    advanceCounters(*db, s);
    if (!db->commit())
        qFatal("%s", qPrintable(db->lastError().text()));
    // Covers the fills and the commit, not the creation of the database.
    QTextStream(stdout) << "generated in " << timer.elapsed() / 1000.0 << " s\n";
    return 0;
}
