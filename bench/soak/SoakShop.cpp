/*
 * Builds the shop from nothing and leaves the program's session open on it. make() removes the old
 * folder, creates the data file or the server database with its de.ini, opens the session through
 * that ini and fills in cards, items and goods in one transaction. The steps depend on this order:
 * the session starts from the ini, and the inserts go through Session::db(). Card numbers and item
 * barcodes follow from an index, so they can be named again without a query.
 */
#include "SoakShop.h"

#include "core/Installation.h"
#include "core/Session.h"
#include "platform/IniFile.h"
#include "platform/Money.h"
#include "platform/Transaction.h"
#include "support/BenchSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>

using namespace Qt::StringLiterals;

namespace SoakShop {

namespace {

const QString Key = u"soak-key"_s;

bool makeServerDatabase(const QString &folder, const QString &server)
{
    // The process id keeps runs going on at the same time on one machine from asking for the same
    // name. Letters, digits and underscores need no quoting in the statement below.
    const QString database = u"soak_%1"_s.arg(QCoreApplication::applicationPid());
    QString error;
    // The new database cannot be connected to yet, so the statement goes through the one named
    // postgres. template0 allows an encoding other than that of template1.
    if (!Bench::runOn(Bench::serverConnection(server, u"postgres"_s),
                      u"create database "_s + database + u" encoding 'UTF8' template template0"_s, &error)) {
        QTextStream(stdout) << error << Qt::endl;
        return false;
    }
    const QString connection = Bench::serverConnection(server, database);
    Installation::Settings settings;
    settings.defaultAdminPassword = u"8888"_s;
    settings.initialMemberPassword = u"8888"_s;
    // Of a list of servers libpq may ask the standby first, which may not yet have replayed the new
    // database, and then it asks no other: the standby has it a moment later.
    const QDeadlineTimer replayed(30000);
    while (!Installation::createServerDatabase(connection, settings, &error)) {
        // Waiting helps against a database that is not there yet; another error ends the attempt
        // at once.
        if (replayed.hasExpired() || !error.contains(u"does not exist"_s)) {
            QTextStream(stdout) << error << Qt::endl;
            return false;
        }
        QThread::msleep(200);
    }
    QDir().mkpath(folder);
    IniFile ini(folder + u"/de.ini"_s);
    return ini.setValue(u"part1"_s, u"softname"_s, u"压力测试书店"_s) && ini.setValue(u"part1"_s, u"abc"_s, u"s"_s)
           && ini.setValue(u"part1"_s, u"csSql"_s, connection)
           && ini.setValue(u"install"_s, u"DefaultAdminPassword"_s, u"8888"_s);
}

bool insertAll(const QString &sql, int count, const std::function<QVariantList(int)> &values)
{
    QSqlQuery q(Session::db());
    if (!q.prepare(sql))
        return false;
    for (int i = 0; i < count; ++i) {
        // Bound by position: values(i) must give one value for each question mark, in their order.
        for (const QVariant &v : values(i))
            q.addBindValue(v);
        if (!q.exec()) {
            QTextStream(stdout) << q.lastError().text() << Qt::endl;
            return false;
        }
    }
    return true;
}

bool fill(const Size &size)
{
    Transaction transaction(Session::db());
    const QVariant balance = Money::fromStored(1000 * Money::Scale).toVariant();
    const bool filled =
        insertAll(u"insert into 会员库 (会员卡号, 会员姓名, 会员类型, 卡内金额, 会员积分, 状态) "
                  "values (?, ?, '普通会员', ?, 0, '正常')"_s,
                  size.cards, [&](int i) { return QVariantList{cardNumber(i), u"会员%1"_s.arg(i), balance}; })
        && insertAll(u"insert into 出租库 (条形码, 商品名称, 商品类型, 状态, 借出次数) values (?, ?, '影碟', '待租', 0)"_s,
                     size.items, [](int i) { return QVariantList{itemBarcode(i), u"影碟%1"_s.arg(i)}; })
        && insertAll(u"insert into 销售库 (条形码, 商品名称, 定价, 库存) values (?, ?, ?, 1000)"_s, size.goods,
                     [](int i) {
                         // Prices run from 2.50 to 22.00 in steps of 0.50 and start over after 40
                         // goods: i = 3 gives (5 + 3) / 2 = 4.00.
                         return QVariantList{u"G%1"_s.arg(i, 4, 10, QChar(u'0')), u"图书%1"_s.arg(i),
                                             Money::fromStored((5 + i % 40) * Money::Scale / 2).toVariant()};
                     });
    return filled && transaction.commit();
}

} // namespace

// Four digits are the least, not the most: 7 gives K0007, 12345 gives K12345.
QString cardNumber(int index) { return u"K%1"_s.arg(index, 4, 10, QChar(u'0')); }

QString itemBarcode(int index) { return u"S%1"_s.arg(index, 5, 10, QChar(u'0')); }

bool isCard(const QString &cardNumber) { return cardNumber.startsWith(u'K'); }

bool make(const QString &folder, const QString &server, const Size &size)
{
    QDir(folder).removeRecursively();
    const bool made = server.isEmpty() ? Bench::setUpInstallation(folder, Key) : makeServerDatabase(folder, server);
    if (!made)
        return false;
    Session::begin(folder + u"/de.ini"_s);
    Session::readSettings();
    if (!Session::open()) {
        QTextStream(stdout) << Session::failureReason() << Qt::endl;
        return false;
    }
    return fill(size);
}

} // namespace SoakShop
