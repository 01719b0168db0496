// The schema of a fresh database, the login and the main window, on both engines.
#include "app/AboutUt.h"
#include "app/MUt.h"
#include "core/Schema.h"
#include "core/Session.h"
#include "platform/Money.h"
#include "platform/PasswordHash.h"
#include "support/TestSupport.h"
#include "system/SetDataUt.h"
#include "system/SysInfoSetUt.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

// Checks a newly made shop from its tables up to its windows, with each test building its own
// TestShop so that no rows carry over. Most tests run once per engine row supplied by the matching
// _data slot, while the exit question uses the embedded engine only and the about box needs no
// shop. Window tests log in first, because permissions and the operator's name are read from the
// shared Session. MessageLog and ModalLog objects are created before the action under test, and
// their records are then compared with the expected texts and window names.
class TestSchemaLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot with the _data suffix first and then runs the test once for each row
    // it added. QFETCH reads the engine name of the current row.
    void freshDatabaseHasEveryTableAndRow_data() { TestShop::addEngineRows(); }
    void freshDatabaseHasEveryTableAndRow()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        for (const Schema::Table &t : Schema::tables()) {
            // A table that does not exist gives an empty record, so the count comparison also
            // catches a missing table. Columns are compared by position, because rows may be
            // inserted without naming columns; letter case is ignored.
            const QSqlRecord rec = shop.db().record(t.name);
            QCOMPARE(rec.count(), t.columns.size());
            for (int i = 0; i < rec.count(); ++i)
                QCOMPARE(rec.fieldName(i).toLower(), t.columns[i].name.toLower());
        }
        // The number is written out here instead of taken from Schema, so a column added to the
        // schema does not pass unnoticed. The positional insert in storedFormRules relies on the
        // same 16.
        QCOMPARE(shop.db().record(u"出租库"_s).count(), 16);
        QCOMPARE(shop.scalar(u"select count(*) from 系统信息 where 出租单号 = '0' and 销售单号 = '0'"_s).toInt(), 1);
        QCOMPARE(shop.scalar(u"select count(*) from 会员类型 where 名称 = '散客'"_s).toInt(), 1);
        QCOMPARE(shop.scalar(u"select count(*) from 商品类型 where 名称 = '普通'"_s).toInt(), 1);
        QVERIFY(shop.scalar(u"select count(*) from 存放位置"_s).toInt() >= 1);
        QVERIFY(shop.scalar(u"select count(*) from 介质"_s).toInt() >= 1);

        // The only account must be the super administrator: the first next() finds it, and the one
        // after the permission loop must find nothing. Name and password are read by position, 0
        // and 1, the permissions by column name.
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select * from 管理员"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"超级管理员"_s);
        QVERIFY(PasswordHash::verify(q.value(1).toString(), TestShop::DefaultAdminPassword));
        for (const QString &flag : Schema::permissionColumns())
            QVERIFY2(q.value(flag).toBool(), qPrintable(flag));
        QVERIFY(!q.next());
    }

    void storedFormRules_data() { TestShop::addEngineRows(); }
    void storedFormRules()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        // A rental item goes in by position with its 16 values.
        QVERIFY(shop.exec(u"insert into 出租库 values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                          {u"A-1"_s, u"红楼梦"_s, u"普通"_s, u"HLM"_s, Money::parse(u"25.5"_s)->toVariant(),
                           u"曹雪芹"_s, u"默认位置"_s, QString(), QString(), QString(), u"待租"_s, 0,
                           QDateTime(QDate(2024, 1, 5), QTime()), u"超级管理员"_s, QString(), QByteArray()}));
        // Unique keys refuse a second row, they do not crash.
        QVERIFY(!shop.exec(u"insert into 出租库 (条形码, 商品名称) values ('A-1', 'x')"_s));
        QVERIFY(!shop.exec(u"insert into 管理员 (AdminName, pwd) values ('超级管理员', 'x')"_s));
        QVERIFY(shop.exec(u"insert into 会员库 (会员卡号, 会员姓名) values ('001', '张三')"_s));
        QVERIFY(!shop.exec(u"insert into 会员库 (会员卡号, 会员姓名) values ('001', '李四')"_s));
        // Two sales rows may share a barcode.
        QVERIFY(shop.exec(u"insert into 销售库 (条形码, 商品名称, 库存) values ('B', 'x', 1)"_s));
        QVERIFY(shop.exec(u"insert into 销售库 (条形码, 商品名称, 库存) values ('B', 'y', 1)"_s));
        // Neither insert gave a 商品id, so a count of 2 means the database made a different key for
        // each row. Null keys would not be counted at all.
        QCOMPARE(shop.scalar(u"select count(distinct 商品id) from 销售库"_s).toInt(), 2);
        // A boolean left out is false.
        QVERIFY(shop.exec(u"insert into 会员类型 (名称) values ('金卡')"_s));
        QCOMPARE(shop.scalar(u"select 免押金 from 会员类型 where 名称 = '金卡'"_s).toBool(), false);
    }

    void moneyIsExactAndDateBoundsMeanMidnight_data() { TestShop::addEngineRows(); }
    void moneyIsExactAndDateBoundsMeanMidnight()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        // One moment lies a second before midnight, one on it and two after it. They stand in
        // ascending order, since the last check expects moments.last() to be the newest row.
        const QList<QDateTime> moments = {
            QDateTime(QDate(2024, 1, 4), QTime(23, 59, 59)), QDateTime(QDate(2024, 1, 5), QTime(0, 0, 0)),
            QDateTime(QDate(2024, 1, 5), QTime(0, 0, 1)), QDateTime(QDate(2024, 1, 5), QTime(18, 30, 0))};
        for (const QDateTime &m : moments)
            QVERIFY(shop.exec(u"insert into 收入记录 (项目, 金额, 日期) values ('充值', ?, ?)"_s,
                              {Money::parse(u"0.1"_s)->toVariant(), m}));
        // Four times 0.1 sums to exactly 0.4: money is never a binary fraction.
        QCOMPARE(Money::fromStored(shop.scalar(u"select sum(金额) from 收入记录"_s)).toString(), u"0.4"_s);
        // A date bound is midnight: <= 5 January takes the midnight row but nothing later that day.
        QCOMPARE(shop.scalar(u"select count(*) from 收入记录 where 日期 <= ?"_s, {QDate(2024, 1, 5)}).toInt(), 2);
        // Midnight itself, 00:00:01 and 18:30 make three. The midnight row meets both this bound
        // and the <= one, which is why 2 and 3 add up to 5 over four rows.
        QCOMPARE(shop.scalar(u"select count(*) from 收入记录 where 日期 >= ?"_s, {QDate(2024, 1, 5)}).toInt(), 3);
        // To take a whole day, use the next day's midnight as an excluded upper bound. This finds
        // the 18:30 row that <= 5 January leaves out.
        QCOMPARE(shop.scalar(u"select count(*) from 收入记录 where 日期 >= ? and 日期 < ?"_s,
                             {QDate(2024, 1, 5), QDate(2024, 1, 6)}).toInt(), 3);
        QCOMPARE(shop.scalar(u"select 日期 from 收入记录 order by 日期 desc"_s).toDateTime(), moments.last());
    }

    void loginWindowOffersTheDefaultPassword_data() { TestShop::addEngineRows(); }
    void loginWindowOffersTheDefaultPassword()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        TLgFm *lg = shop.loginWindow();
        // The boxes and the hint are read only after FormShow has run, and login() below uses what
        // they then hold without anything being typed.
        lg->FormShow();
        QCOMPARE(lg->findChild<QComboBox *>()->currentText(), u"超级管理员"_s);
        QCOMPARE(lg->findChild<QLineEdit *>()->text(), TestShop::DefaultAdminPassword);
        QLabel *hint = nullptr;
        for (QLabel *l : lg->findChildren<QLabel *>())
            if (l->text().startsWith(u"默认密码: "_s))
                hint = l;
        QVERIFY(hint);
        // isHidden() reports the label's own state, whereas isVisible() would also depend on the
        // window being on screen.
        QVERIFY(!hint->isHidden());
        QCOMPARE(lg->windowTitle(), u"系统登录"_s);

        MessageLog messages;
        QVERIFY(lg->login());
        QCOMPARE(Session::operatorName(), u"超级管理员"_s);
        QVERIFY(Session::can(u"清理数据"_s));
        QVERIFY(messages.texts().isEmpty());
    }

    void loginFailuresAndLegacyPasswords_data() { TestShop::addEngineRows(); }
    void loginFailuresAndLegacyPasswords()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        // Another first account, and the super administrator's password changed: no hint, first name shown.
        QVERIFY(shop.exec(u"update 管理员 set pwd = ?"_s, {PasswordHash::hash(u"s3cret"_s)}));
        // This account gets a single permission, 会员类型, so the checks after its login can tell a
        // granted right from one left at false. The quote in the password would break any SQL text
        // it was pasted into.
        QVERIFY(shop.exec(u"insert into 管理员 (AdminName, pwd, 会员类型) values (?, ?, ?)"_s,
                          {u"店员"_s, u"clear'pw"_s, true}));
        TLgFm *lg = shop.loginWindow();
        lg->FormShow();
        auto *name = lg->findChild<QComboBox *>();
        auto *password = lg->findChild<QLineEdit *>();
        QCOMPARE(name->count(), 2);
        QCOMPARE(password->text(), QString());

        MessageLog messages;
        // The first two texts are no account's name and the third is a real one with a wrong
        // password. All three must give the same message, leave the typed name in place and select
        // the whole password, so that typing replaces it.
        for (const QString &typed : {u"' or '1'='1"_s, u"超级管理员' --"_s, u"超级管理员"_s}) {
            name->setEditText(typed);
            password->setText(u"' or ''='"_s);
            QVERIFY(!lg->login());
            QCOMPARE(messages.last(), u"密码不正确!"_s);
            QCOMPARE(name->currentText(), typed);
            QCOMPARE(password->selectedText(), u"' or ''='"_s);
        }
        // A name typed that is not picked from the list, with a clear-text password of old data.
        QVERIFY(shop.logIn(u"店员"_s, u"clear'pw"_s));
        QCOMPARE(Session::operatorName(), u"店员"_s);
        QVERIFY(Session::can(u"会员类型"_s));
        QVERIFY(!Session::can(u"清理数据"_s));
        // Logging in with the clear-text password has replaced it in the table by a hash, which
        // must still verify against the same password.
        const QString stored = shop.scalar(u"select pwd from 管理员 where AdminName = ?"_s, {u"店员"_s}).toString();
        QVERIFY(PasswordHash::isHash(stored));
        QVERIFY(PasswordHash::verify(stored, u"clear'pw"_s));
    }

    void mainWindowChecksPermissions_data() { TestShop::addEngineRows(); }
    void mainWindowChecksPermissions()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        // No permission column is named, so each one is false for this operator.
        QVERIFY(shop.exec(u"insert into 管理员 (AdminName, pwd) values ('新手', '1')"_s));
        QVERIFY(shop.logIn(u"新手"_s, u"1"_s));
        TMFm main;
        main.showForOperator();
        QCOMPARE(main.windowTitle(), u"测试书店"_s);
        QCOMPARE(main.statusText(0), u"管理员: 新手"_s);
        QCOMPARE(main.statusText(3), u"网址: 0   邮件: 0"_s);

        MessageLog messages;
        ModalLog windows;
        main.action(u"系统信息设置"_s)->trigger();
        QCOMPARE(messages.last(), u"没有权限!"_s);
        main.action(u"数据库设置[慎重]"_s)->trigger();
        QCOMPARE(messages.last(), u"没有管理员权限!"_s);
        // Neither refused action may have opened a window. This has to be checked before 关于 is
        // triggered, which needs no permission and adds the first entry.
        QVERIFY(windows.opened().isEmpty());
        main.action(u"关于"_s)->trigger();
        QCOMPARE(windows.opened(), QStringList{u"TAboutFm"_s});
        // Every menu item of the main window is there.
        for (const QString &item : {u"管理员密码修改 "_s, u"出租"_s, u"收支类型"_s, u"数据盘点"_s, u"使用帮助"_s})
            QVERIFY2(main.action(item), qPrintable(item));
        QCOMPARE(main.findChildren<QToolButton *>().size() >= 10, true);
    }

    void exitQuestion()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The window is made with new because an accepted close destroys it. The QPointer turns
        // null at that moment, which the last check waits for.
        auto *main = new TMFm;
        QPointer<TMFm> alive(main);
        main->showForOperator();
        MessageLog messages;
        // The answer is set before the action, since the question is asked and answered inside
        // trigger() or close().
        messages.answer(false);
        main->action(u"退出"_s)->trigger();
        QCOMPARE(messages.shown().last().caption, u"请确认"_s);
        QCOMPARE(messages.last(), u"确认要退出吗?"_s);
        QVERIFY(main->isVisible());
        messages.answer(false);
        main->close();
        QVERIFY(main->isVisible());
        messages.answer(true);
        main->close();
        // One question came from the menu, one from the refused close and one from the accepted
        // close, so no path asks twice or skips asking.
        QCOMPARE(messages.shown().size(), 3);
        QTRY_VERIFY(!alive);
    }

    void aboutBoxNamesTheDatabase()
    {
        // The engine letter is case-sensitive: "s" names PostgreSQL, while "S" gives an empty
        // text.
        QCOMPARE(TAboutFm::databaseText(u"a"_s), u"当前数据库是:Access"_s);
        QCOMPARE(TAboutFm::databaseText(u"s"_s), u"当前数据库是PostgreSQL"_s);
        QCOMPARE(TAboutFm::databaseText(u"S"_s), QString());
    }
};

QTEST_MAIN(TestSchemaLogin)
#include "tst_schema_login.moc"
