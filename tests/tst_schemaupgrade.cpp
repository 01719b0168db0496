// Databases of existing shops brought up to this program's schema, on both engines; a newer one refused.
#include "core/DataBackup.h"
#include "core/Schema.h"
#include "core/SchemaUpgrade.h"
#include "core/Session.h"
#include "platform/PasswordHash.h"
#include "support/TestSupport.h"
#include "system/LgUt.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString olderSchema(const QString &engine)
{
    return QStringLiteral(RENTAVO_SOURCE_DIR "/tests/data/schema-1-") + (engine == u"postgres"_s ? u"postgres"_s : u"datafile"_s)
           + u".sql"_s;
}

QStringList rowsOf(QSqlQuery &q)
{
    QStringList out;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values.append(q.value(i).toString());
        out.append(values.join(u' '));
    }
    return out;
}

QStringList listOf(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        return {u"failed: "_s + q.lastError().text()};
    return rowsOf(q);
}

// Every column of the shop's tables with its stored type, in their order, and every index and key counter.
QStringList shapeOf(const QSqlDatabase &db)
{
    QStringList shape;
    const bool server = Connection::engineOf(db) == Connection::Engine::Postgres;
    for (const Schema::Table &t : Schema::tables()) {
        shape += server ? listOf(db, u"select table_name, column_name, data_type, is_nullable, column_default like 'nextval%'"
                                     " from information_schema.columns where table_schema = current_schema()"
                                     " and table_name = '"_s + t.name + u"' order by ordinal_position"_s)
                        : listOf(db, u"select '"_s + t.name + u"', name, type, \"notnull\", dflt_value from pragma_table_info('"_s
                                         + t.name + u"')"_s);
    }
    shape += server ? listOf(db, u"select indexname, indexdef from pg_indexes where schemaname = current_schema() order by 1"_s)
                    : listOf(db, u"select name, sql from sqlite_master where type = 'index' order by 1"_s);
    if (server)
        shape += listOf(db, u"select sequence_name, data_type from information_schema.sequences order by 1"_s);
    return shape;
}

// The rows the older program's shop holds (tests/data): an operator, open and returned rentals, a
// member, a goods type.
const QString KeptRows = u"select 会员卡号, 会员姓名, 卡内金额, 联系方式 from 会员库 union all"
                         " select 条形码, 商品名称, 借出次数, 状态 from 出租库 union all"
                         " select 会员卡号, 已还, 押金, cast(出租日期 as text) from 出租记录 union all"
                         " select 名称, cast(每日租金 as text), 押金, cast(租期 as text) from 商品类型 union all"
                         " select 出租单号, 销售单号, 0, '' from 系统信息"_s;

// The data file and its write-ahead log as they are on disk.
QList<QByteArray> bytesOf(const QString &file)
{
    QList<QByteArray> digests;
    for (const QString &name : {file, file + u"-wal"_s}) {
        QFile f(name);
        digests.append(f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                                   : QByteArray("absent"));
    }
    return digests;
}

} // namespace

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void olderDatabaseIsUpgradedAndKeepsItsRows_data() { TestShop::addEngineRows(); }
    void olderDatabaseIsUpgradedAndKeepsItsRows()
    {
        QFETCH(QString, engine);
        QStringList freshShape;
        {
            TestShop fresh(engine);
            REQUIRE_SHOP(fresh);
            freshShape = shapeOf(fresh.db());
            QCOMPARE(SchemaUpgrade::versionOf(fresh.db(), nullptr), SchemaUpgrade::latestVersion());
        }
        TestShop shop(engine, olderSchema(engine));
        REQUIRE_SHOP(shop);
        QCOMPARE(SchemaUpgrade::versionOf(shop.db(), nullptr), SchemaUpgrade::latestVersion());
        QCOMPARE(shapeOf(shop.db()), freshShape);
        QCOMPARE(listOf(shop.db(), KeptRows),
                 QStringList({u"0001 张三 500000 13800000000"_s, u"A1 红楼梦 2 借出"_s,
                              u"0001 是 200000 2026-03-02 10:00:00"_s, u"0001 否 200000 2026-04-01 09:30:00"_s,
                              u"普通 10000 200000 "_s, u"17 4 0 "_s}));
        QCOMPARE(listOf(shop.db(), u"select 事件, 管理员 from 管理员日志"_s), QStringList{u"数据库升级 系统"_s});
        const QString note = shop.scalar(u"select 说明 from 管理员日志"_s).toString();
        QVERIFY2(note.contains(u"版本 1 升到 %1"_s.arg(SchemaUpgrade::latestVersion())), qPrintable(note));
        QVERIFY(shop.logIn());

        // Whole numbers and keys past the 32-bit limit, texts past 255 characters.
        const QString longText(300, u'长');
        if (shop.isPostgres())
            QVERIFY(shop.exec(u"select setval(pg_get_serial_sequence('出租记录', 'id'), 3000000000)"_s));
        QVERIFY(shop.exec(u"insert into 出租记录 (条形码, 天数, 归还说明) values ('A1', 3000000000, ?)"_s, {longText}));
        if (shop.isPostgres())
            QCOMPARE(shop.scalar(u"select max(id) from 出租记录"_s).toLongLong(), 3000000001LL);
        QCOMPARE(shop.scalar(u"select 天数 from 出租记录 where 归还说明 = ?"_s, {longText}).toLongLong(), 3000000000LL);

        if (!shop.isPostgres()) {
            // The copy taken before is of the older version, with its rows.
            const QList<DataBackup::Copy> copies = DataBackup::copies(shop.folder() + u"/backup"_s);
            QCOMPARE(copies.size(), 1);
            QVERIFY2(note.contains(copies.first().file), qPrintable(note));
            QString error;
            const auto look = SchemaUpgrade::lookAtDataFile(copies.first().file, TestShop::DatabasePassword.toUtf8(), &error);
            QVERIFY2(look, qPrintable(error));
            QCOMPARE(look->version, 1);
            QVERIFY(look->isShopFile);
        }

        // Opened again: nothing left to do, nothing logged.
        QVERIFY(Session::open());
        QCOMPARE(shop.scalar(u"select count(*) from 管理员日志"_s).toInt(), 1);
    }

    // The first start of a new version: the login shows the copy and then each step as they run, off
    // its thread, which goes on handling its events (painting among them) meanwhile. Its boxes and
    // buttons rest until the database is open, and 退出 cannot cut the upgrade off.
    void loginShowsTheUpgradeAsItRuns()
    {
        TestShop shop(u"embedded"_s, olderSchema(u"embedded"_s));
        REQUIRE_SHOP(shop);
        // The data file as the older program left it, from the copy taken before its upgrade.
        const QString olderCopy = DataBackup::copies(shop.folder() + u"/backup"_s).first().file;
        Session::close();
        const DataBackup::Result restored = DataBackup::restore(shop.folder() + u"/data.mdb"_s,
                                                                TestShop::DatabasePassword.toUtf8(), olderCopy,
                                                                DataBackup::Place::of(Session::settings()));
        QVERIFY2(restored.ok, qPrintable(restored.error));

        TLgFm *login = shop.loginWindow();
        login->show();
        QVERIFY(QTest::qWaitForWindowExposed(login));
        auto *bar = login->findChild<QProgressBar *>();
        auto *hint = login->findChild<QLabel *>(u"提示"_s);
        QVERIFY(bar && hint);
        QPushButton *exit = nullptr;
        for (QPushButton *button : login->findChildren<QPushButton *>()) {
            if (button->text() == u"退出"_s)
                exit = button;
        }
        QStringList shown;
        connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
            shown.append(u"%1/%2 %3"_s.arg(value).arg(bar->maximum()).arg(hint->text()));
            QVERIFY(bar->isVisible() && !exit->isEnabled());
            login->reject();
        });
        int turns = 0;
        QTimer everyTurn;
        connect(&everyTurn, &QTimer::timeout, this, [&] { ++turns; });
        everyTurn.start(0);
        login->connectAtStartUp();
        everyTurn.stop();

        QVERIFY2(Session::isConnected(), qPrintable(Session::failureReason()));
        QVERIFY(turns > 0);
        QVERIFY(login->isVisible() && exit->isEnabled() && !bar->isVisible());
        const int steps = SchemaUpgrade::latestVersion() - 1;
        QCOMPARE(shown.size(), 1 + steps);
        QCOMPARE(shown.first(), u"0/%1 正在备份数据库（升级前的备份）……"_s.arg(1 + steps));
        for (int step = 1; step <= steps; ++step)
            QVERIFY2(shown[step].startsWith(u"%1/%2 正在升级数据库，第 %1 步："_s.arg(step).arg(1 + steps)), qPrintable(shown[step]));
        QCOMPARE(SchemaUpgrade::versionOf(shop.db(), nullptr), SchemaUpgrade::latestVersion());
        const QList<DataBackup::Copy> copies = DataBackup::copies(shop.folder() + u"/backup"_s);
        QCOMPARE(std::count_if(copies.cbegin(), copies.cend(),
                               [](const DataBackup::Copy &c) { return c.kind == DataBackup::Kind::BeforeUpgrade; }),
                 2);   // the first upgrade's and this one's
    }

    // A step that fails undoes the steps before it: the database stays as it was, and is not used.
    void failedStepUndoesTheWholeUpgrade_data() { TestShop::addEngineRows(); }
    void failedStepUndoesTheWholeUpgrade()
    {
        QFETCH(QString, engine);
        TestShop shop(engine, olderSchema(engine));
        REQUIRE_SHOP(shop);
        // Back to the first version, but with 商品类型.租期 already there: the step that adds it fails
        // after the index step has run.
        const QStringList back = shop.isPostgres() ? QStringList{u"drop table 数据库版本"_s, u"drop index ix_出租记录_已还"_s}
                                                   : QStringList{u"pragma user_version = 1"_s, u"drop index ix_出租记录_已还"_s};
        for (const QString &statement : back)
            QVERIFY2(QSqlQuery(shop.db()).exec(statement), qPrintable(statement));
        const QStringList shapeBefore = shapeOf(shop.db());
        const QStringList logBefore = listOf(shop.db(), u"select 事件, 说明 from 管理员日志"_s);
        Session::close();

        QVERIFY(!Session::open());
        QVERIFY2(Session::failureReason().contains(u"数据库升级第 3 步（商品类型增加租期）失败"_s), qPrintable(Session::failureReason()));
        SecondCounter look(shop);
        QVERIFY2(look.ok(), qPrintable(look.error()));
        QCOMPARE(SchemaUpgrade::versionOf(look.db(), nullptr), 1);
        QCOMPARE(shapeOf(look.db()), shapeBefore);
        QCOMPARE(listOf(look.db(), u"select 事件, 说明 from 管理员日志"_s), logBefore);
    }

    // A database of a later program is not opened, and not changed in any way.
    void newerDatabaseIsRefused_data() { TestShop::addEngineRows(); }
    void newerDatabaseIsRefused()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        const int newer = SchemaUpgrade::latestVersion() + 1;
        for (const QString &statement : SchemaUpgrade::versionStatements(Session::engine(), newer))
            QVERIFY2(QSqlQuery(shop.db()).exec(statement), qPrintable(statement));
        const QStringList rowsBefore = listOf(shop.db(), KeptRows + u" union all select 事件, 说明, 0, '' from 管理员日志"_s);
        Session::close();
        const QString file = shop.folder() + u"/data.mdb"_s;
        const QList<QByteArray> bytesBefore = bytesOf(file);

        QVERIFY(!Session::open());
        QCOMPARE(Session::failureReason(), SchemaUpgrade::newerDatabaseText(newer));
        QVERIFY(Session::failureReason().contains(u"比本程序"_s));
        QVERIFY(!Session::isConnected());
        if (shop.isPostgres()) {
            SecondCounter look(shop);
            QVERIFY2(look.ok(), qPrintable(look.error()));
            QCOMPARE(SchemaUpgrade::versionOf(look.db(), nullptr), newer);
            QCOMPARE(listOf(look.db(), KeptRows + u" union all select 事件, 说明, 0, '' from 管理员日志"_s), rowsBefore);
        } else {
            QCOMPARE(bytesOf(file), bytesBefore);
            QVERIFY(DataBackup::copies(shop.folder() + u"/backup"_s).isEmpty());
        }
    }
};

QTEST_MAIN(TestSchemaUpgrade)
#include "tst_schemaupgrade.moc"
