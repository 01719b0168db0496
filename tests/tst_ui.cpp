// What an operator meets before any data: keys of the editors, window and box titles, the first start
// without a connection, the status bar, the tool-bar pictures and Qt's own texts in Chinese.
#include "app/AboutUt.h"
#include "app/Application.h"
#include "app/MUt.h"
#include "cashbook/ShouZhiTypeUt.h"
#include "core/Session.h"
#include "members/HyTypeUt.h"
#include "platform/ListModel.h"
#include "platform/ToolCommand.h"
#include "reference/PlaceUt.h"
#include "reference/SpTypeUt.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Searches the window's children at all depths and compares the caption exactly. No match gives a
// null pointer, which editorCommandsHaveKeysInTheirTooltips tests before it reads the shortcut.
QAction *command(QWidget *window, const QString &caption)
{
    for (QAction *a : window->findChildren<QAction *>()) {
        if (a->text() == caption)
            return a;
    }
    return nullptr;
}

// The second argument is pasted unquoted after "from", so it may be a bare table name or a table
// with its own where clause. Text values in it must carry their own SQL quotes, as in 名称 = '仓库'.
int count(TestShop &shop, const QString &where)
{
    return shop.scalar(u"select count(*) from "_s + where).toInt();
}

// The available geometry leaves out areas such as task bars, so this can differ from the centre of
// the full screen.
QPoint screenCentre()
{
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

// The limit is on the sum of both offsets, which leaves room for integer rounding: a centre off by
// (1, 1) passes with 2, one off by (2, 1) fails with 3.
bool nearScreenCentre(const QRect &r)
{
    return (r.center() - screenCentre()).manhattanLength() <= 2;
}

} // namespace

// Qt Test runs the private slots in order, and a slot ending in _data supplies the rows for the
// slot of the same name. Most tests build their own TestShop and log in before creating a window.
// The session and the message handler are reached through static calls, so they are shared between
// tests, and a test that installs its own handler puts the empty one back.
class TestUi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, on the application object that QTEST_MAIN has already
    // created.
    void initTestCase()
    {
        isolateUserConfig();
        prepareApplication(*qApp);
    }

    // The window managers take the size they show from the icon: every one of them is there, as a
    // picture the installed Qt can read.
    void windowsCarryTheProgramIcon()
    {
        const QIcon icon = QApplication::windowIcon();
        // QIcon scales a larger picture down when asked for a size it lacks, so the pixmap's size
        // alone would not show a missing picture; the list of available sizes does.
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
            QCOMPARE(icon.pixmap(size).size(), QSize(size, size));
        }
        // A window without an icon of its own reports the application's. Equal cache keys mean it
        // is the same icon, not merely a similar one.
        QDialog window;
        QCOMPARE(window.windowIcon().cacheKey(), icon.cacheKey());
    }

    void editorCommandsHaveKeysInTheirTooltips()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // Declared after the shop, so it is destroyed first and never outlives the shop it was
        // opened on.
        TPlaceFm editor;
        QSet<QKeySequence> keys;
        for (const QString &caption : {u"添加"_s, u"修改"_s, u"保存"_s, u"取消"_s, u"删除"_s, u"退出"_s}) {
            QAction *a = command(&editor, caption);
            // The pointer is tested first, so a missing command fails here with its caption
            // instead of being dereferenced.
            QVERIFY2(a && !a->shortcut().isEmpty(), qPrintable(caption));
            QCOMPARE(a->toolTip(), commandTip(caption, a->shortcut()));
            QVERIFY(a->toolTip().contains(a->shortcut().toString(QKeySequence::NativeText)));
            keys.insert(a->shortcut());
        }
        // The set merges equal shortcuts: if two of the six commands shared a key, only 5 entries
        // would be left.
        QCOMPARE(keys.size(), 6);
    }

    // 添加, typing, Enter; F2, typing, Ctrl+S; Esc; Delete: the mouse is never needed.
    void keyboardAloneWorksTheEditor_data() { TestShop::addEngineRows(); }
    void keyboardAloneWorksTheEditor()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        // The window deletes itself when Esc closes it at the end, and the QPointer then turns
        // null. The guard below covers the early returns of failed checks: it deletes an editor
        // that still exists, before the shop goes, and does nothing on a null pointer.
        QPointer<ListEditor> editor = new TPlaceFm;
        const auto closeAtEnd = qScopeGuard([&] { delete editor; });
        QVERIFY(showActive(editor));

        QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(editor->isEditing());
        // The following keys go to whichever widget has the focus, so the name box must have it
        // before anything is typed.
        QCOMPARE(QApplication::focusWidget(), box(editor, u"名称"_s));
        keys(QApplication::focusWidget(), u"仓库"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!editor->isEditing());
        QCOMPARE(count(shop, u"存放位置 where 名称 = '仓库'"_s), 1);

        // Moves the focus off the name box, so that the check after F2 shows that the command
        // itself brings it back there.
        editor->grid()->setFocus();
        QTest::keyClick(editor, Qt::Key_F2);
        QVERIFY(editor->isEditing());
        QCOMPARE(QApplication::focusWidget(), box(editor, u"名称"_s));
        // The box's text is selected: what is typed replaces it.
        keys(QApplication::focusWidget(), u"仓库一号"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!editor->isEditing());
        QCOMPARE(count(shop, u"存放位置 where 名称 = '仓库一号'"_s), 1);

        // Esc drops a pending change; in the browse state it closes the window.
        QTest::keyClick(editor, Qt::Key_F2);
        keys(QApplication::focusWidget(), u"x"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Still non-null, so this Esc only ended the edit and did not close the window.
        QVERIFY(editor);
        QVERIFY(!editor->isEditing());
        QCOMPARE(count(shop, u"存放位置 where 名称 = '仓库一号x'"_s), 0);

        editor->grid()->setFocus();
        // The answer is set before the key press, because the question is asked and answered while
        // that key is being handled.
        messages.answer(true);
        QTest::keyClick(editor->grid(), Qt::Key_Delete);
        QCOMPARE(messages.last(), u"您是否要删除\" 仓库一号\""_s);
        // One place was added and one deleted, so the single row left is the one the shop began
        // with. A refused deletion would leave 2.
        QCOMPARE(count(shop, u"存放位置"_s), 1);
        // The log has been running since before the editor opened, so this also shows that adding,
        // changing and cancelling raised no message.
        QVERIFY(messages.texts().size() == 1);

        QTest::keyClick(editor->grid(), Qt::Key_Escape);
        // Polls with the event loop running, since the window may be deleted some time after the
        // key press returns.
        QTRY_VERIFY(editor.isNull());
    }

    // Enter goes from box to box and saves in the last one; the focus starts in the first box that
    // takes input.
    void enterWalksTheBoxesAndSaves_data() { TestShop::addEngineRows(); }
    void enterWalksTheBoxesAndSaves()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        {
            TSpTypeFm editor;
            QVERIFY(showActive(&editor));
            QTest::keyClick(&editor, Qt::Key_N, Qt::ControlModifier);
            // Four texts for four boxes. The focus is read anew each round because Enter has moved
            // it on, and the fourth Enter is the one that saves.
            for (const QString &text : {u"精装"_s, u"1.5"_s, u"20"_s, u"7"_s}) {
                QWidget *focus = QApplication::focusWidget();
                QVERIFY(focus);
                keys(focus, text);
                QTest::keyClick(focus, Qt::Key_Return);
            }
            QVERIFY(messages.texts().isEmpty());
            QVERIFY(!editor.isEditing());
            // Amounts are stored as whole numbers of ten-thousandths: 1.5 becomes 15000 and the
            // deposit of 20 becomes 200000, while the term stays a plain 7.
            QCOMPARE(shop.scalar(u"select 每日租金 from 商品类型 where 名称 = '精装'"_s).toLongLong(), 15000);
            QCOMPARE(shop.scalar(u"select 押金 from 商品类型 where 名称 = '精装'"_s).toLongLong(), 200000);
            QCOMPARE(shop.scalar(u"select 租期 from 商品类型 where 名称 = '精装'"_s).toLongLong(), 7);
        }
        {
            // The walk-in type keeps its name: 修改 starts in the next box.
            THyTypeFm editor;
            QVERIFY(showActive(&editor));
            // F2 works on the selected row, so the row is chosen before the key is sent.
            editor.grid()->selectRow(editor.model()->rowNamed(u"散客"_s));
            QTest::keyClick(&editor, Qt::Key_F2);
            QCOMPARE(QApplication::focusWidget(), box(&editor, u"可借数量"_s));
        }
    }

    void incomeItemsByKeyboard_data() { TestShop::addEngineRows(); }
    // Unlike the other editors, this one is not put into an adding state first: the name is typed
    // straight into its box and Enter alone stores it.
    void incomeItemsByKeyboard()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        TShouZhiTypeFm editor;
        QVERIFY(showActive(&editor));
        auto *name = editor.findChild<QLineEdit *>(u"名称"_s);
        name->setFocus();
        keys(name, u"罚款"_s);
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(count(shop, u"收支类型 where 名称 = '罚款'"_s), 1);
        QVERIFY(!command(&editor, u"添加"_s)->shortcut().isEmpty());
        QVERIFY(messages.texts().isEmpty());
    }

    void windowTitlesAreTheCaptions()
    {
        // Qt adds a display name set for the program to every title; none is set.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QCOMPARE(shop.loginWindow()->windowTitle(), u"系统登录"_s);
        // The title is compared with the shop name held by the session, so the login has to come
        // first.
        TMFm main;
        main.showForOperator();
        QCOMPARE(main.windowTitle(), Session::shop().softName);
        QCOMPARE(TAboutFm().windowTitle(), u"关于"_s);
        QCOMPARE(TPlaceFm().windowTitle(), u"存放位置名设置"_s);
    }

    // The first row passes a null caption and expects the product title in its place; the second
    // expects its own caption unchanged.
    void messageBoxesKeepTheirWholeTitle_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::newRow("program's title") << QString() << QString::fromUtf16(Installation::ProductTitle);
        QTest::newRow("own caption") << u"请确认"_s << u"请确认"_s;
    }
    void messageBoxesKeepTheirWholeTitle()
    {
        QFETCH(QString, caption);
        QFETCH(QString, title);
        const auto box = Messages::makeBox(nullptr, Messages::Kind::Information, u"完成!"_s, caption);
        QCOMPARE(box->windowTitle(), title);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // The text width plus 100 pixels leaves room for the title bar's icon and buttons, so the
        // title is not cut short. The width is read after the box is exposed, when its layout has
        // settled.
        QVERIFY(box->width() > box->fontMetrics().horizontalAdvance(title) + 100);
        box->close();
    }

    // Without de.ini: the login window at the size its contents need, centred, and the failure
    // message and the settings window opening over it.
    void firstStartWithoutAConnection()
    {
        // The directory is new and empty, so the de.ini path given to the login window names a
        // file that does not exist.
        QTemporaryDir dir;
        TLgFm login(dir.path() + u"/de.ini"_s);
        QStringList shown;
        QRect loginAtMessage;
        // The geometry is taken inside the handler, while the message is up, because the window
        // may have moved or closed by the time startLogin returns.
        Messages::setHandler([&](const Messages::Shown &m) {
            shown.append(m.text);
            loginAtMessage = login.geometry();
            return false;
        });
        ModalLog windows;
        QWidget *settingsParent = nullptr;
        // The parent is noted while the dialog is open; afterwards the dialog may no longer exist.
        windows.onNext([&](QDialog *d) {
            settingsParent = d->parentWidget();
            return 0;
        });
        startLogin(login);
        // The handler refers to local variables, so it is removed before the first check that
        // could leave the function.
        Messages::setHandler({});

        QCOMPARE(shown.size(), 1);
        // Only the start is compared, since the reason that follows depends on the failure.
        QVERIFY2(shown.first().startsWith(u"数据库连接失败,选择数据库.\n原因: "_s), qPrintable(shown.first()));
        QCOMPARE(windows.opened(), QStringList{u"TSetDataFm"_s});
        QVERIFY(nearScreenCentre(loginAtMessage));
        QCOMPARE(settingsParent, &login);

        MessageLog loginErrors;   // the empty name list cannot be read
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        QCOMPARE(login.size(), login.sizeHint());
        // 640 by 480 is what Qt gives a top-level widget that was never sized, so this shows that
        // the window was really fitted to its contents.
        QVERIFY(login.size() != QSize(640, 480));
        QVERIFY(nearScreenCentre(login.geometry()));
        // A box over the login window opens in the middle of the screen.
        const auto box = Messages::makeBox(&login, Messages::Kind::Information, u"数据库连接失败,选择数据库."_s, {});
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QVERIFY((box->geometry().center() - screenCentre()).manhattanLength() <= 4);
        box->close();
    }

    // The start-up shows the login window first; the data file is opened after its first paint, and
    // then the names are there, or the failure message and the settings window come over the window.
    void loginWindowIsShownBeforeTheConnection_data()
    {
        QTest::addColumn<bool>("withShop");
        QTest::newRow("data file") << true;
        QTest::newRow("no de.ini") << false;
    }
    void loginWindowIsShownBeforeTheConnection()
    {
        QFETCH(bool, withShop);
        QTemporaryDir dir;
        // A pointer, because the row without de.ini must run with no shop at all. Declared before
        // the login window, it also outlives it.
        std::unique_ptr<TestShop> shop;
        if (withShop) {
            shop = std::make_unique<TestShop>(u"embedded"_s);
            REQUIRE_SHOP(*shop);
            shop->loginWindow()->hide();
        }
        TLgFm login(withShop ? shop->iniPath() : dir.path() + u"/de.ini"_s);
        auto *names = login.findChild<QComboBox *>();
        bool shownAtMessage = false;
        Messages::setHandler([&](const Messages::Shown &) {
            shownAtMessage = login.isVisible();
            return false;
        });
        ModalLog windows;
        QWidget *settingsParent = nullptr;
        windows.onNext([&](QDialog *d) {
            settingsParent = d->parentWidget();
            return 0;
        });
        int afterConnection = 0;
        bool connectedAfterwards = false;
        // The callback only counts and records. The count shows when the connection attempt is
        // over and that it happened once.
        showLoginThenConnect(login, [&] {
            ++afterConnection;
            connectedAfterwards = Session::isConnected();
        });
        // No events are processed between the call above and these three checks, so they see the
        // state in between: window shown, no connection, no names.
        QVERIFY(login.isVisible());
        QVERIFY(!Session::isConnected());
        QCOMPARE(names->count(), 0);
        // Runs the event loop, which lets the window paint and the postponed connection attempt
        // take place.
        QTRY_COMPARE(afterConnection, 1);
        Messages::setHandler({});
        QCOMPARE(connectedAfterwards, withShop);
        if (withShop) {
            QVERIFY(names->count() > 0);
            QVERIFY(windows.opened().isEmpty());
        } else {
            QVERIFY(shownAtMessage);
            QCOMPARE(windows.opened(), QStringList{u"TSetDataFm"_s});
            QCOMPARE(settingsParent, &login);
            QCOMPARE(names->count(), 0);
        }
        // Gives later paints a chance to start a second attempt; the count must stay at 1.
        QTest::qWait(50);
        QCOMPARE(afterConnection, 1);
    }

    void statusBarLastPanelTakesTheRest()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TMFm main;
        main.showForOperator();
        // A maximised window would not keep the geometry set next, so it is returned to the normal
        // state first.
        main.showNormal();
        main.setGeometry(0, 0, 1400, 700);
        // The window system may apply the new size later, so the width is waited for before the
        // panels are measured.
        QTRY_COMPARE(main.width(), 1400);
        QLabel *last = nullptr;
        for (QLabel *label : main.statusBar()->findChildren<QLabel *>()) {
            if (label->text().startsWith(u"网址: "_s))
                last = label;
        }
        QVERIFY(last);
        // The right edge must come within 40 pixels of the bar's end: in a bar 1400 wide, beyond
        // 1360. It is retried because the layout follows the resize.
        QTRY_VERIFY(last->geometry().right() > main.statusBar()->width() - 40);
        QVERIFY(last->width() > 200);
    }

    // One set of pictures: from the installed icon theme where there is one, all of one size; a
    // disabled command is drawn greyed.
    void toolBarPicturesAreOneSet()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TMFm main;
        TPlaceFm editor;
        // Only icons taken from a theme have a name, so the name checks below apply just where
        // this theme is installed. The other checks hold either way.
        const bool themed = QFileInfo::exists(u"/usr/share/icons/Adwaita/index.theme"_s);
        if (themed)
            QCOMPARE(QIcon::themeName(), u"Adwaita"_s);
        QList<QToolButton *> buttons = main.findChildren<QToolButton *>();
        // Drops the buttons without text, such as those Qt adds to a tool bar for itself, so that
        // only the program's commands are counted and measured.
        buttons.erase(std::remove_if(buttons.begin(), buttons.end(), [](QToolButton *b) { return b->text().isEmpty(); }),
                      buttons.end());
        QCOMPARE(buttons.size(), 10);
        for (QToolButton *b : buttons) {
            QVERIFY2(!b->icon().isNull(), qPrintable(b->text()));
            if (themed)
                QVERIFY2(!b->icon().name().isEmpty(), qPrintable(b->text()));
            QCOMPARE(b->size(), QSize(59, 52));
            // The caption has to fit the fixed button width of 59 pixels, or it would be cut off.
            QVERIFY(b->fontMetrics().horizontalAdvance(b->text()) < b->width());
        }
        for (QAction *a : editor.findChildren<QAction *>()) {
            // Actions without text, such as separators, have no picture to check.
            if (a->text().isEmpty())
                continue;
            QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));
            if (themed)
                QVERIFY2(!a->icon().name().isEmpty(), qPrintable(a->text()));
        }
        // A command that is off is drawn greyed, not with its usual picture.
        for (QToolButton *b : buttons) {
            // Both modes are rendered at the same size, so a difference in the images comes from
            // the greying and not from scaling.
            const QImage normal = b->icon().pixmap(32, QIcon::Normal).toImage();
            QVERIFY2(normal != b->icon().pixmap(32, QIcon::Disabled).toImage(), qPrintable(b->text()));
        }
    }

    void everyQtCatalogueForChinese()
    {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // Sorted by name, and the comparison below is sensitive to order, so loadQtTranslations
        // has to return the same file names in the same order.
        const QStringList shipped = QDir(folder).entryList({u"qt*_zh_CN.qm"_s}, QDir::Files, QDir::Name);
        if (shipped.isEmpty())
            QSKIP("Qt's Chinese translations are not installed");
        const QStringList loaded = loadQtTranslations(*qApp);
        QCOMPARE(loaded, shipped);
        QVERIFY(loaded.contains(u"qtbase_zh_CN.qm"_s));
        // translate returns the source text when no catalogue has it, so the Chinese words show
        // that the catalogues are installed in the application as well as listed.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), u"打开"_s);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"取消"_s);
    }
};

// Creates the QApplication and runs the slots. The .moc include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUi)
#include "tst_ui.moc"
