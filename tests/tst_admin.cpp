// Administrator accounts, the password window and the main window's permission checks for the
// list editors.
#include "app/MUt.h"
#include "core/Schema.h"
#include "core/Session.h"
#include "platform/ListModel.h"
#include "platform/PasswordHash.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"
#include "system/AdminUt.h"
#include "system/ChangeAdminPwdUt.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QLineEdit *nameBox(TAdminFm *editor)
{
    return editor->findChild<QLineEdit *>(u"AdminName"_s);
}

// Null when the editor has no box for the column, which is how the tests show that a flag is not
// offered.
QCheckBox *flagBox(QWidget *editor, const QString &column)
{
    return editor->findChild<QCheckBox *>(column);
}

// An empty record when the query fails or no account has that name, so callers can test isEmpty().
QSqlRecord account(TestShop &shop, const QString &name)
{
    QSqlQuery q(shop.db());
    q.prepare(u"select * from 管理员 where AdminName = ?"_s);
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return {};
    return q.record();
}

// For windows with real push buttons; press() looks for actions and would not find these.
QPushButton *windowButton(QWidget *window, const QString &caption)
{
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. Those rows name the
// database engine; passwordWindowUsesTheNameOfTheLogin has none and runs on the embedded one. Each
// test declares its shop before its windows, so the windows are destroyed before the database they
// work on.
class TestAdmin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newAccountStartsWithTheDefaults_data() { TestShop::addEngineRows(); }
    void newAccountStartsWithTheDefaults()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        TAdminFm editor;
        QCOMPARE(editor.windowTitle(), u"管理员权限设置"_s);
        QCOMPARE(editor.grid()->model()->headerData(0, Qt::Horizontal).toString(), u"AdminName"_s);
        // 24 flags, with their captions; the two supplier flags are not offered.
        const QList<QCheckBox *> boxes = editor.findChildren<QCheckBox *>();
        QCOMPARE(boxes.size(), 24);
        QCOMPARE(flagBox(&editor, u"撤销归还"_s)->text(), u"撤销归还"_s);
        QCOMPARE(flagBox(&editor, u"系统信息"_s)->text(), u"系统信息设置"_s);
        QCOMPARE(flagBox(&editor, u"顾客退货"_s)->text(), u"顾客退货"_s);
        QVERIFY(!flagBox(&editor, u"供应商信息"_s));
        QVERIFY(!flagBox(&editor, u"供应商货款管理"_s));
        for (QCheckBox *b : boxes) {
            QVERIFY2(b->isChecked(), qPrintable(b->objectName()));   // the super administrator has them all
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        }

        // Adding opens the boxes for editing and resets them: of the 24, only 会员类型 stays ticked.
        press(&editor, u"添加"_s);
        for (QCheckBox *b : boxes) {
            QVERIFY(b->isEnabled());
            QCOMPARE(b->isChecked(), b->objectName() == u"会员类型"_s);
        }
        // Three saves in a row: no name, a name already taken, then a free one. The first two
        // leave the editor in its editing state, so the next can follow without pressing 添加 again.
        press(&editor, u"保存"_s);
        QCOMPARE(messages.texts(), QStringList{u"请填写名称！"_s});
        nameBox(&editor)->setText(u"超级管理员"_s);
        press(&editor, u"保存"_s);
        QCOMPARE(messages.last(), u"名称已经存在!"_s);
        // The blanks around the name must be gone in the table, where the account is looked up as
        // 店员 below.
        nameBox(&editor)->setText(u" 店员 "_s);
        press(&editor, u"保存"_s);
        // Still the two refusals: a save that succeeds shows no message.
        QCOMPARE(messages.texts().size(), 2);
        QVERIFY(!editor.isEditing());

        const QSqlRecord saved = account(shop, u"店员"_s);
        QVERIFY(!saved.isEmpty());
        // Both checks are needed: the first rules out a password stored as clear text, the second
        // shows that the hash belongs to the default one.
        QVERIFY(PasswordHash::isHash(saved.value(u"pwd"_s).toString()));
        QVERIFY(PasswordHash::verify(saved.value(u"pwd"_s).toString(), TestShop::DefaultAdminPassword));
        // Goes by the schema's list and not by the boxes, so a flag without a box is checked too.
        for (const QString &flag : Schema::permissionColumns())
            QCOMPARE(saved.value(flag).toBool(), flag == u"会员类型"_s);

        // The new account logs in with the default password and holds only 会员类型.
        QVERIFY(shop.logIn(u"店员"_s, TestShop::DefaultAdminPassword));
        for (const QString &flag : Schema::permissionColumns())
            QCOMPARE(Session::can(flag), flag == u"会员类型"_s);
    }

    void flagsChangeOnlyWhatIsOffered_data() { TestShop::addEngineRows(); }
    void flagsChangeOnlyWhatIsOffered()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // Sets a flag that has no box and a recognisable password. Neither can be seen in the
        // editor, so a save that wrote back more than it shows would change them.
        QVERIFY(shop.exec(u"insert into 管理员 (AdminName, pwd, 供应商信息) values ('店员', 'x', ?)"_s, {true}));
        TAdminFm editor;
        // Looked up by name, so the test does not depend on the order of the accounts.
        editor.grid()->selectRow(editor.model()->rowNamed(u"店员"_s));
        QCOMPARE(nameBox(&editor)->text(), u"店员"_s);
        QVERIFY(!flagBox(&editor, u"清理数据"_s)->isChecked());
        flagBox(&editor, u"清理数据"_s)->click();   // browse state: the box takes no click
        QVERIFY(!flagBox(&editor, u"清理数据"_s)->isChecked());

        press(&editor, u"修改"_s);
        // The same click as before, but now in the editing state, so it turns the flag on.
        flagBox(&editor, u"清理数据"_s)->click();
        flagBox(&editor, u"系统信息"_s)->click();
        press(&editor, u"保存"_s);
        const QSqlRecord saved = account(shop, u"店员"_s);
        QVERIFY(saved.value(u"清理数据"_s).toBool());
        QVERIFY(saved.value(u"系统信息"_s).toBool());
        // This flag and the password must come through the save as they were inserted.
        QVERIFY(saved.value(u"供应商信息"_s).toBool());
        QVERIFY(!saved.value(u"会员类型"_s).toBool());
        QCOMPARE(saved.value(u"pwd"_s).toString(), u"x"_s);
    }

    void superAdministratorCannotBeDeleted_data() { TestShop::addEngineRows(); }
    // The refusal hangs on the stored name. The same row is tried twice, first as 超级管理员 and then
    // renamed, and only the second try deletes it.
    void superAdministratorCannotBeDeleted()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        TAdminFm editor;
        press(&editor, u"删除"_s);
        // The refusal is the only message, so no confirmation was asked before it.
        QCOMPARE(messages.texts(), QStringList{u"超级管理员不能删除!"_s});
        QCOMPARE(shop.scalar(u"select count(*) from 管理员"_s).toInt(), 1);

        // Under another name the row is an ordinary account.
        press(&editor, u"修改"_s);
        nameBox(&editor)->setText(u"老板"_s);
        press(&editor, u"保存"_s);
        QCOMPARE(shop.scalar(u"select AdminName from 管理员"_s).toString(), u"老板"_s);
        // Set before the button is pressed, because the question comes up during the press.
        messages.answer(true);
        press(&editor, u"删除"_s);
        QCOMPARE(messages.last(), u"您是否要删除\" 老板\""_s);
        // The renamed row was the only account, so the table may end up empty.
        QCOMPARE(shop.scalar(u"select count(*) from 管理员"_s).toInt(), 0);
    }

    void passwordWindow_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("stored");     // the account's pwd after the login
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        // Made once, so the rows of both engines start from the same stored hash.
        const QString hashed = PasswordHash::hash(u"老密码"_s);
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            // Starts a row with its name and engine, such as "postgres changed"; the caller
            // streams the other five values in the order of the columns above.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name))) << engine;
            };
            // The quote in the new password must reach the table as an ordinary character.
            row("changed") << hashed << u"老密码"_s << u"新'密码"_s << u"新'密码"_s << u"修改成功！"_s;
            row("clear text of old data") << u"老密码"_s << u"老密码"_s << u"n1"_s << u"n1"_s << u"修改成功！"_s;
            // An empty new password is accepted as long as its confirmation is empty too.
            row("empty new password") << hashed << u"老密码"_s << QString() << QString() << u"修改成功！"_s;
            // The two differ only in case, so the comparison must be exact.
            row("confirmation differs") << hashed << u"老密码"_s << u"n1"_s << u"N1"_s
                                        << u"两次输入的新密码不一致！"_s;
            // The trailing blank makes it wrong: passwords are not trimmed, unlike account names.
            row("wrong old password") << hashed << u"老密码 "_s << u"n1"_s << u"n1"_s << u"旧密码输入错误！"_s;
            // Would read as a condition if it were put into an SQL statement; it has to be
            // compared as plain text and refused.
            row("clear text differs") << u"老密码"_s << u"' or ''='"_s << u"n1"_s << u"n1"_s
                                      << u"旧密码输入错误！"_s;
        }
    }
    void passwordWindow()
    {
        QFETCH(QString, engine);
        QFETCH(QString, stored);
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // Done after the login, so the login itself does not depend on the stored form. It needs
        // no where clause, as the shop starts with one account.
        QVERIFY(shop.exec(u"update 管理员 set pwd = ?"_s, {stored}));
        MessageLog messages;
        // The window deletes itself after a successful change; the QPointer then turns null
        // instead of dangling.
        QPointer<TChangeAdminPwdFm> window = new TChangeAdminPwdFm;
        window->show();
        QCOMPARE(window->windowTitle(), u"管理员密码修改"_s);
        bool nameShown = false;
        for (QLabel *l : window->findChildren<QLabel *>())
            nameShown = nameShown || l->text() == u"超级管理员"_s;
        QVERIFY(nameShown);
        // The boxes come in the order they were created: old password, new password, confirmation.
        const QList<QLineEdit *> boxes = window->findChildren<QLineEdit *>();
        QCOMPARE(boxes.size(), 3);
        for (QLineEdit *b : boxes) {
            QCOMPARE(b->echoMode(), QLineEdit::Password);
            QVERIFY(b->text().isEmpty());
        }
        boxes[0]->setText(oldText);
        boxes[1]->setText(newText);
        boxes[2]->setText(confirm);
        // Enter in the last box saves.
        QTest::keyClick(boxes[2], Qt::Key_Return);
        QCOMPARE(messages.texts(), QStringList{message});

        const QString now = shop.scalar(u"select pwd from 管理员"_s).toString();
        if (message == u"修改成功！"_s) {
            // Retried, because the deletion may wait for the event loop.
            QTRY_VERIFY(window.isNull());
            // Holds for the clear text row as well: changing the password replaces the old form
            // with a hash.
            QVERIFY(PasswordHash::isHash(now));
            QVERIFY(PasswordHash::verify(now, newText));
            QVERIFY(shop.logIn(u"超级管理员"_s, newText));
        } else {
            // After a refusal the table is unchanged and the window stays open with its texts, so
            // the operator can correct them. It is then up to the test to delete it.
            QCOMPARE(now, stored);
            QVERIFY(window);
            QCOMPARE(boxes[0]->text(), oldText);
            QCOMPARE(boxes[2]->text(), confirm);
            delete window;
        }
    }

    void passwordWindowUsesTheNameOfTheLogin()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // Renames the account behind the session's back. The window still asks for the name used
        // at login, finds no such account and refuses even the right password.
        QVERIFY(shop.exec(u"update 管理员 set AdminName = '老板'"_s));
        MessageLog messages;
        QPointer<TChangeAdminPwdFm> window = new TChangeAdminPwdFm;
        window->show();
        const QList<QLineEdit *> boxes = window->findChildren<QLineEdit *>();
        // The two boxes for the new password stay empty and so agree, which leaves the old
        // password as the only possible reason for a refusal.
        boxes[0]->setText(TestShop::DefaultAdminPassword);
        windowButton(window, u"保存"_s)->click();
        QCOMPARE(messages.texts(), QStringList{u"旧密码输入错误！"_s});
        QVERIFY(PasswordHash::verify(shop.scalar(u"select pwd from 管理员"_s).toString(),
                                     TestShop::DefaultAdminPassword));
        // 关闭 leaves without saving or asking.
        windowButton(window, u"关闭"_s)->click();
        QTRY_VERIFY(window.isNull());
        // Still the one refusal from before, so closing showed no message.
        QCOMPARE(messages.texts().size(), 1);
    }

    void mainWindowOpensItsWindowsUnderTheirFlags_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("window");
        // Menu item, permission flag, class of the window that opens. An empty flag means the
        // command is open to everyone. Flag and item can differ: 支付方式 is guarded by 系统信息. The
        // blank after 管理员密码修改 belongs to the item's text and is trimmed only for the row name.
        const QList<std::array<QString, 3>> commands = {
            {u"管理员权限设置"_s, u"管理员权限设置"_s, u"TAdminFm"_s},
            {u"供应商信息"_s, u"供应商信息"_s, u"TProvideComFm"_s},
            {u"会员类型"_s, u"会员类型"_s, u"THyTypeFm"_s},
            {u"商品类型"_s, u"商品类型"_s, u"TSpTypeFm"_s},
            {u"存放位置"_s, QString(), u"TPlaceFm"_s},
            {u"介质"_s, QString(), u"TMediumFm"_s},
            {u"收支类型"_s, QString(), u"TShouZhiTypeFm"_s},
            {u"支付方式"_s, u"系统信息"_s, u"TPayWayFm"_s},
            {u"管理员密码修改 "_s, QString(), u"TChangeAdminPwdFm"_s},
            {u"管理员日志"_s, u"管理员日志"_s, u"TAdminLogFm"_s},
            {u"销售库"_s, u"销售库查看"_s, u"TSaleKuFm"_s},
            {u"出租库"_s, u"出租库查看"_s, u"TRentKuFm"_s},
        };
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            for (const auto &[item, flag, window] : commands)
                QTest::newRow(qPrintable(engine + u' ' + item.trimmed())) << engine << item << flag << window;
        }
    }
    void mainWindowOpensItsWindowsUnderTheirFlags()
    {
        QFETCH(QString, engine);
        QFETCH(QString, item);
        QFETCH(QString, flag);
        QFETCH(QString, window);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        // No flags are given, so the account starts with the table's defaults.
        QVERIFY(shop.exec(u"insert into 管理员 (AdminName, pwd) values ('新手', '1')"_s));
        MessageLog messages;
        ModalLog windows;
        {
            // Without any flag: the guarded commands refuse, the others open.
            QVERIFY(shop.logIn(u"新手"_s, u"1"_s));
            TMFm main;
            // The item is enabled even without the flag; the permission is checked when it is
            // triggered.
            QVERIFY(main.action(item)->isEnabled());
            main.action(item)->trigger();
            if (flag.isEmpty()) {
                QCOMPARE(windows.opened(), QStringList{window});
                QVERIFY(messages.texts().isEmpty());
            } else {
                QCOMPARE(messages.texts(), QStringList{u"没有权限!"_s});
                QVERIFY(windows.opened().isEmpty());
            }
        }
        messages.clear();
        // A column name cannot be bound, so it is joined into the statement, while the value is
        // bound. For a command without a flag, 会员类型 fills the place to keep the statement valid.
        QVERIFY(shop.exec(u"update 管理员 set "_s + (flag.isEmpty() ? u"会员类型"_s : flag) + u" = ?"_s, {true}));
        // Logs in again so that the session starts with the flag just set.
        QVERIFY(shop.logIn(u"新手"_s, u"1"_s));
        TMFm main;
        main.action(item)->trigger();
        QVERIFY(messages.texts().isEmpty());
        // Only the last entry counts: for a command without a flag, the list still holds the
        // window opened in the first half.
        QCOMPARE(windows.opened().last(), window);
    }
};

// Creates the QApplication that the widgets need. The moc file is included because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestAdmin)
#include "tst_admin.moc"
