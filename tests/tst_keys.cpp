// One rule for the keyboard in every window: Enter on a focused button presses it, Enter in the last
// box does the window's main action, Ctrl+S does it too, Esc cancels; at the desks F2 and F3 go to the
// box their label names, and after a card read or a refusal the barcode box waits with its text
// selected.
#include "app/AboutUt.h"
#include "cashbook/InComeStatUt.h"
#include "cashbook/PayUt.h"
#include "cashbook/ProvideComUt.h"
#include "cashbook/ShouZhiTypeUt.h"
#include "cashbook/ZhiChuStatUt.h"
#include "cashbook/ZhiChuUt.h"
#include "members/HyAddUt.h"
#include "members/HyChongZhiUt.h"
#include "members/HyEditUt.h"
#include "members/HyKuUt.h"
#include "members/HyMoneyModifyUt.h"
#include "members/HyTypeUt.h"
#include "platform/Money.h"
#include "platform/DataGrid.h"
#include "reference/MediumUt.h"
#include "reference/PlaceUt.h"
#include "reference/SpTypeUt.h"
#include "rental/RentAddUt.h"
#include "rental/RentDetailUt.h"
#include "rental/RentEditUt.h"
#include "rental/RentGoodsChoiceUt.h"
#include "rental/RentHyWeiHuanUt.h"
#include "rental/RentKuUt.h"
#include "rental/RentUt.h"
#include "rental/RentYaJinXiuGaiUt.h"
#include "rental/ReturnUt.h"
#include "rental/ReturnZuJinXiuGaiUt.h"
#include "sales/CustomerRefundUt.h"
#include "sales/PurchaseRecordUt.h"
#include "sales/PurchaseUt.h"
#include "sales/RefundStatUt.h"
#include "sales/SaleAddUt.h"
#include "sales/SaleDetailUt.h"
#include "sales/SaleEditUt.h"
#include "sales/SaleGoodsChoiceUt.h"
#include "sales/SaleKuUt.h"
#include "sales/SalePriceXiuGaiUt.h"
#include "sales/SaleStockModifyUt.h"
#include "sales/SaleUt.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"
#include "system/AdminLogUt.h"
#include "system/AdminUt.h"
#include "system/BackupUt.h"
#include "system/ChangeAdminPwdUt.h"
#include "system/CleandataUt.h"
#include "system/DataCheckUt.h"
#include "system/SetDataUt.h"
#include "system/SysInfoSetUt.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Runs the query on the session's connection and gives the first row of the result. A failed query
// and an empty result both give an empty record, so a wrong barcode in the table below shows up as
// a window without data, not as an error here.
QSqlRecord rowOf(const QString &sql)
{
    QSqlQuery q(Session::db());
    return q.exec(sql) && q.next() ? q.record() : QSqlRecord();
}

// A member with a type, an item to rent and goods to sell.
bool stockTheShop(TestShop &shop)
{
    // The inserts are joined by &&, so the first one that fails stops the rest and initTestCase
    // reports it. Later tests count on these values: M001 starts with 20 on the card, and
    // topUpByKeyboard adds 50 to that.
    return shop.exec(u"insert into 会员类型 (名称, 可借数量, 折扣, 开户费) values ('普卡', 3, 1, 0)"_s)
           && shop.exec(u"insert into 会员库 (会员卡号, 会员姓名, 会员类型, 卡内金额, 状态) values ('M001', '张三', '普卡', ?, '正常')"_s,
                        {Money::parse(u"20"_s)->toVariant()})
           && shop.exec(u"insert into 商品类型 (名称, 每日租金, 押金) values ('图书', ?, ?)"_s,
                        {Money::parse(u"1"_s)->toVariant(), Money::parse(u"10"_s)->toVariant()})
           && shop.exec(u"insert into 出租库 (条形码, 商品名称, 商品类型, 状态, 借出次数) values ('A001', '三国演义', '图书', '待租', 0)"_s)
           && shop.exec(u"insert into 销售库 (条形码, 商品名称, 商品类型, 定价, 库存) values ('G001', '红楼梦', '图书', ?, 5)"_s,
                        {Money::parse(u"30"_s)->toVariant()});
}

// One window and what the keys must do in it. An empty string means that the window has no such
// box or button; the test then skips the check or expects the key to press nothing, as the field's
// note says.
struct KeyRow
{
    // Builds the window and hands it to the test, which gets rid of it through close(). The shop
    // is passed for the login window, which comes from TestShop itself; the other rows ignore it.
    std::function<QDialog *(TestShop &)> open;
    QString lastBox;    // the box (object name; "list": the window's list) where Enter presses `main`
    QString main;       // the button Enter there and Ctrl+S press; none: Ctrl+S does nothing
    QString esc;        // the button Esc presses; none: Esc closes the window
    QString focused;    // a button that Enter presses while it has the focus
    QString prepare;    // a command to give first (a list editor's 添加)
};

// Gives an opener for a window that can be built without arguments. Every call of the opener makes
// a new window, so the caller has to delete it.
template <class Window>
std::function<QDialog *(TestShop &)> plain()
{
    return [](TestShop &) -> QDialog * { return new Window; };
}

// The table is built at the first call and kept; the tests refer to its rows by index. The braces
// fill KeyRow in field order: open, lastBox, main, esc, focused, prepare. For 收费, Enter in 金额 and
// Ctrl+S must press 确定, Esc must press 关闭, and Enter on a focused 关闭 must press 关闭. A row that
// leaves out prepare gets an empty string there.
const QList<std::pair<const char *, KeyRow>> &keyRows()
{
    static const QList<std::pair<const char *, KeyRow>> rows = {
        {"出租", {plain<TRentFm>(), {}, {}, {}, u"取消"_s}},
        {"归还", {plain<TReturnFm>(), {}, {}, {}, u"取消"_s}},
        {"销售", {plain<TSaleFm>(), {}, {}, {}, u"取消"_s}},
        {"会员添加", {plain<THyAddFm>(), u"有效期"_s, u"保存"_s, u"关闭"_s, u"关闭"_s}},
        {"会员充值", {plain<THyChongZhiFm>(), u"充值金额"_s, u"充值"_s, u"关闭"_s, u"关闭"_s}},
        {"会员编辑", {[](TestShop &) -> QDialog * { return new THyEditFm(nullptr, u"M001"_s); },
                      u"住址"_s, u"保存"_s, u"取消"_s, u"重新读取"_s}},
        {"会员-金额,积分", {[](TestShop &) -> QDialog * {
                               // The money window is built on an edit window of the same member,
                               // so that one has to exist first. It is not shown here; the keys go
                               // to the returned window.
                               auto *edit = new THyEditFm(nullptr, u"M001"_s);
                               return new THyMoneyModifyFm(edit, edit);
                           },
                           u"会员积分"_s, u"确定"_s, u"取消"_s, u"取消"_s}},
        {"会员库", {plain<THyKuFm>(), u"查找内容"_s, u"查找"_s, {}, u"查找"_s}},
        {"出租库", {plain<TRentKuFm>(), u"查找内容"_s, u"查找"_s, {}, u"查找"_s}},
        {"销售库", {plain<TSaleKuFm>(), u"查找内容"_s, u"查找"_s, {}, u"查找"_s}},
        {"出租库编辑", {[](TestShop &) -> QDialog * {
                            // The record is read when the window is opened, not when the table is
                            // built. The shop must be stocked by then, and each opening gets the
                            // row as it stands at that moment.
                            return new TRentEditFm(nullptr, rowOf(u"select * from 出租库 where 条形码 = 'A001'"_s));
                        },
                        u"供应商"_s, u"保存"_s, u"取消"_s, u"取消"_s}},
        {"新增商品-出租库", {plain<TRentAddFm>(), u"供应商"_s, u"保存"_s, u"退出"_s, u"退出"_s}},
        {"新增商品-销售库", {plain<TSaleAddFm>(), u"供应商"_s, u"保存"_s, u"退出"_s, u"退出"_s}},
        {"销售库编辑", {[](TestShop &) -> QDialog * {
                            return new TSaleEditFm(nullptr, rowOf(u"select * from 销售库 where 条形码 = 'G001'"_s));
                        },
                        u"介质"_s, u"保存"_s, u"关闭"_s, u"关闭"_s}},
        {"商品进货", {[](TestShop &) -> QDialog * {
                          return new TPurchaseFm(nullptr, rowOf(u"select * from 销售库 where 条形码 = 'G001'"_s));
                      },
                      u"折扣"_s, u"确定"_s, u"退出"_s, u"退出"_s}},
        {"销售库存修改", {[](TestShop &) -> QDialog * {
                              // The window starts from a stock of 5, and the callback accepts
                              // whatever number it gets without storing it.
                              return new TSaleStockModifyFm(nullptr, 5, [](qint64) { return true; });
                          },
                          u"库存"_s, u"确定"_s, u"取消"_s, u"取消"_s}},
        {"请输入押金", {[](TestShop &) -> QDialog * { return new TRentYaJinXiuGaiFm(u"10"_s); },
                        u"押金"_s, u"确定"_s, u"取消"_s, u"取消"_s}},
        {"请输入租金", {[](TestShop &) -> QDialog * { return new TReturnZuJinXiuGaiFm(u"3"_s); },
                        u"租金"_s, u"确定"_s, u"取消"_s, u"取消"_s}},
        {"修改价格", {[](TestShop &) -> QDialog * { return new TSalePriceXiuGaiFm(Money::fromStored(300000)); },
                      u"修改价格"_s, u"确定"_s, u"取消"_s, u"取消"_s}},
        {"选择商品-出租", {[](TestShop &) -> QDialog * { return new TRentGoodsChoiceFm(u"A"_s); },
                           u"list"_s, u"确定"_s, u"取消"_s, u"取消"_s}},
        {"选择商品-销售", {[](TestShop &) -> QDialog * {
                               return new TSaleGoodsChoiceFm({rowOf(u"select * from 销售库"_s)});
                           },
                           u"list"_s, u"确定"_s, u"取消"_s, u"取消"_s}},
        {"未还信息", {[](TestShop &) -> QDialog * { return new TRentHyWeiHuanFm(u"M001"_s); },
                      u"list"_s, u"确定"_s, {}, u"确定"_s}},
        {"顾客退货", {plain<TCustomerRefundFm>(), u"退还金额"_s, u"退货"_s, u"返回"_s, u"搜索"_s}},
        {"收费", {plain<TPayFm>(), u"金额"_s, u"确定"_s, u"关闭"_s, u"关闭"_s}},
        {"支出", {plain<TZhiChuFm>(), u"金额"_s, u"确定"_s, u"关闭"_s, u"关闭"_s}},
        {"收支类型", {plain<TShouZhiTypeFm>(), {}, {}, {}, {}}},
        {"出租记录", {plain<TRentDetailFm>(), u"条形码"_s, u"查询"_s, {}, {}}},
        {"销售记录", {plain<TSaleDetailFm>(), u"会员卡号"_s, u"查询"_s, {}, {}}},
        {"进货记录", {plain<TPurchaseRecordFm>(), u"商品类型"_s, u"查询"_s, {}, {}}},
        {"退货记录", {plain<TRefundStatFm>(), u"商品名称"_s, u"查询"_s, {}, {}}},
        {"收入统计", {plain<TInComeStatFm>(), u"说明"_s, u"查询"_s, {}, {}}},
        {"支出统计", {plain<TZhiChuStatFm>(), u"姓名"_s, u"查询"_s, {}, {}}},
        {"系统登录", {[](TestShop &shop) -> QDialog * { return shop.loginWindow(); },
                      u"密码"_s, u"登录"_s, u"退出"_s, u"退出"_s}},
        {"数据库设置", {plain<TSetDataFm>(), {}, u"保存"_s, u"退出"_s, u"退出"_s}},
        {"系统信息设置", {plain<TSysInfoSetFM>(), u"地址"_s, u"保存"_s, u"关闭"_s, u"关闭"_s}},
        {"管理员密码修改", {plain<TChangeAdminPwdFm>(), u"确认新密码"_s, u"保存"_s, u"关闭"_s, u"关闭"_s}},
        {"清理数据", {plain<TCleanDataFm>(), {}, u"确定"_s, u"返回"_s, u"返回"_s}},
        {"数据盘点", {plain<TDataCheckFm>(), u"到"_s, u"查询"_s, u"关闭"_s, u"查询"_s}},
        {"数据恢复", {plain<TRestoreFm>(), {}, {}, u"关闭"_s, u"关闭"_s}},
        {"管理员日志", {plain<TAdminLogFm>(), {}, {}, {}, {}}},
        {"关于", {plain<TAboutFm>(), {}, {}, u"确定"_s, u"确定"_s}},
        {"存放位置", {plain<TPlaceFm>(), u"名称"_s, u"保存"_s, u"取消"_s, {}, u"添加"_s}},
        {"介质", {plain<TMediumFm>(), u"名称"_s, u"保存"_s, u"取消"_s, {}, u"添加"_s}},
        {"商品类型", {plain<TSpTypeFm>(), u"租期"_s, u"保存"_s, u"取消"_s, {}, u"添加"_s}},
        {"会员类型", {plain<THyTypeFm>(), u"开户费"_s, u"保存"_s, u"取消"_s, {}, u"添加"_s}},
        {"供应商", {plain<TProvideComFm>(), u"所欠货款"_s, u"保存"_s, u"取消"_s, {}, u"添加"_s}},
        {"管理员", {plain<TAdminFm>(), u"AdminName"_s, u"保存"_s, u"取消"_s, {}, u"添加"_s}},
    };
    return rows;
}

// Looks through the window's children at any depth and gives the first button with this caption,
// or null if there is none. Captions are compared without the spaces around them, in the same form
// as allPresses records them.
QAbstractButton *buttonCalled(QWidget *window, const QString &caption)
{
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (b->text().trimmed() == caption)
            return b;
    }
    return nullptr;
}

// Counts the presses of a button; a tool-bar button's command counts whether given by the button or
// by its key.
class Presses
{
public:
    // A null button is accepted and counts as never pressed. Counting starts here, so the object
    // has to be made before the key is sent.
    explicit Presses(QAbstractButton *button)
    {
        // A tool button with a default action is watched through that action. The action's
        // shortcut triggers it without clicking the button, so watching clicked would miss Ctrl+S
        // or Esc given as a shortcut.
        auto *tool = qobject_cast<QToolButton *>(button);
        if (tool && tool->defaultAction())
            m_spy = std::make_unique<QSignalSpy>(tool->defaultAction(), &QAction::triggered);
        else if (button)
            m_spy = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
    }
    qsizetype count() const { return m_spy ? m_spy->count() : 0; }

private:
    // Null when there is no button to watch. The spy keeps the signals it has recorded after the
    // button is gone, so the count can still be read when the key has closed and deleted the
    // window.
    std::unique_ptr<QSignalSpy> m_spy;
};

// Every button of the window, for telling that a key pressed no other.
QList<std::pair<QString, std::shared_ptr<Presses>>> allPresses(QWidget *window)
{
    // A spy cannot be copied, so the list holds shared pointers to the counters. Call this after
    // the window is prepared and the focus is set, and right before the key, or earlier presses
    // are counted too.
    QList<std::pair<QString, std::shared_ptr<Presses>>> all;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        all.append({b->text().trimmed(), std::make_shared<Presses>(b)});
    return all;
}

// Gives the captions of the buttons pressed at least once, in the order of the list. Comparing the
// result with a list of one caption therefore fails both when nothing was pressed and when a
// second button went along, as with 保存 and 关闭 together.
QStringList pressedOf(const QList<std::pair<QString, std::shared_ptr<Presses>>> &all)
{
    QStringList pressed;
    for (const auto &[caption, presses] : all) {
        if (presses->count() > 0)
            pressed.append(caption);
    }
    return pressed;
}

// Finds the box by its object name, or the window's first item view for "list". The search is for
// any QWidget, since a last box need not be a line edit. A missing box gives null, which the test
// reports with the name.
QWidget *lastBoxOf(QDialog *window, const QString &name)
{
    if (name == u"list"_s)
        return window->findChild<QAbstractItemView *>();
    return window->findChild<QWidget *>(name);
}

// A window counts as closed when it is hidden and also when it has been deleted. The pointer is
// tested first, because a deleted window cannot be asked whether it is visible.
bool isClosed(const QPointer<QDialog> &window)
{
    return !window || !window->isVisible();
}

QLineEdit *lineNamed(QWidget *window, const QString &name)
{
    return window->findChild<QLineEdit *>(name);
}

// The desks with the boxes their labels name [F2] and [F3].
struct DeskRow
{
    // Builds the desk's window; the test that calls it takes ownership.
    std::function<QDialog *()> open;
    // Object names of the boxes. 销售 has them the other way round from 出租 and 归还: there F2 goes to
    // the barcode and F3 to the card.
    QString f2;
    QString f3;
};

const QList<std::pair<const char *, DeskRow>> &deskRows()
{
    static const QList<std::pair<const char *, DeskRow>> rows = {
        {"出租", {[] { return new TRentFm; }, u"会员卡号"_s, u"条形码"_s}},
        {"归还", {[] { return new TReturnFm; }, u"会员卡号"_s, u"条形码"_s}},
        {"销售", {[] { return new TSaleFm; }, u"条形码"_s, u"会员卡号"_s}},
    };
    return rows;
}

} // namespace

// All tests here share one shop, made in initTestCase, and Qt Test runs them in the order they are
// declared. What one test stores is there for the next: topUpByKeyboard needs M001 to have 20 on
// the card still, so a test placed before it must not change that balance.
class TestKeys : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestShop> m_shop;

    // The row's window, shown and active, its first command given.
    QPointer<QDialog> open(const KeyRow &row)
    {
        // Held in a QPointer because a key may make the window delete itself; the pointer then
        // turns null and isClosed and close can tell.
        QPointer<QDialog> window = row.open(*m_shop);
        if (!window || !showActive(window))
            return nullptr;
        // The command is given before the caller starts counting, so the 添加 that opens a list
        // editor's boxes is not among the presses compared.
        if (!row.prepare.isEmpty())
            press(window, row.prepare);
        return window;
    }

    // The index of the desk is the test data, and the desk's name becomes the name of the row. It
    // stands outside the slots, so Qt Test does not take it for a test.
    static void addDeskRows()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < deskRows().size(); ++i)
            QTest::newRow(deskRows()[i].first) << i;
    }

    // Deletes the window, which also clears the caller's pointer. The login window belongs to the
    // shop and is handed out again at the next opening, so it is hidden instead. A window that has
    // already deleted itself needs nothing.
    void close(QPointer<QDialog> &window)
    {
        if (window && window != m_shop->loginWindow())
            delete window;
        else if (window)
            window->hide();
    }

private Q_SLOTS:
    // The order matters: the shop must be up before the login, and the rows go in before a window
    // reads them. If a check fails here, Qt Test runs none of the tests.
    void initTestCase()
    {
        m_shop = std::make_unique<TestShop>(u"embedded"_s);
        QVERIFY2(m_shop->ok(), qPrintable(m_shop->error()));
        QVERIFY(m_shop->logIn());
        QVERIFY(stockTheShop(*m_shop));
    }
    void cleanupTestCase() { m_shop.reset(); }

    // Each window becomes a data row of its own, named after it, so a failure names the window and
    // a single one can be run by that name.
    void keyRuleInEveryWindow_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < keyRows().size(); ++i)
            QTest::newRow(keyRows()[i].first) << i;
    }
    // Each block opens its window afresh, because the key of the block before may have closed it
    // or changed what it shows. The blocks for the last box and for the focused button are skipped
    // when the table names none.
    void keyRuleInEveryWindow()
    {
        QFETCH(int, row);
        const KeyRow &keys = keyRows()[row].second;
        MessageLog messages;
        ModalLog modals;

        // No button is a default button: Enter never presses one the operator did not choose.
        {
            QPointer<QDialog> window = open(keys);
            QVERIFY(window);
            for (QPushButton *b : window->findChildren<QPushButton *>()) {
                // Both flags are checked because Qt gives a push button in a dialog autoDefault
                // unless it is switched off, and such a button would take an Enter pressed in a
                // box. A button newly added to a window fails here until the flag is cleared.
                QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->text()));
            }
            close(window);
        }
        // Enter in the last box presses the main button, and only that one.
        if (!keys.lastBox.isEmpty()) {
            QPointer<QDialog> window = open(keys);
            QWidget *box = lastBoxOf(window, keys.lastBox);
            QVERIFY2(box, qPrintable(keys.lastBox));
            // The focus arrives as if the operator had tabbed into the box.
            box->setFocus(Qt::TabFocusReason);
            const auto presses = allPresses(window);
            // The key goes to the widget that really has the focus, which can be another than the
            // box if the box passes its focus on.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(pressedOf(presses), QStringList{keys.main});
            close(window);
        }
        // Ctrl+S presses the main button; without one it does nothing.
        {
            QPointer<QDialog> window = open(keys);
            const auto presses = allPresses(window);
            // The key goes wherever the focus is when the window opens, or to the window itself if
            // no child has it, so Ctrl+S has to work without a particular box being chosen.
            QTest::keyClick(window->focusWidget() ? window->focusWidget() : window.data(), Qt::Key_S,
                            Qt::ControlModifier);
            QCOMPARE(pressedOf(presses), keys.main.isEmpty() ? QStringList() : QStringList{keys.main});
            // An empty list of presses does not show that nothing happened, as the key could have
            // closed the window without a button. At the desks, which have no main button, the
            // window must still be open.
            if (keys.main.isEmpty())
                QVERIFY(!isClosed(window));
            close(window);
        }
        // Esc presses the cancel button, or closes the window.
        {
            QPointer<QDialog> window = open(keys);
            const auto presses = allPresses(window);
            QTest::keyClick(window->focusWidget() ? window->focusWidget() : window.data(), Qt::Key_Escape);
            // Without a cancel button, as in 会员库, Esc has to close the window by itself, so no
            // button may show a press. The counts are readable even if the window is deleted by
            // now.
            if (keys.esc.isEmpty()) {
                QVERIFY(isClosed(window));
                QCOMPARE(pressedOf(presses), QStringList());
            } else {
                // The press is checked and not the closing, since 取消 in a list editor ends the
                // editing and goes back to browsing.
                QCOMPARE(pressedOf(presses), QStringList{keys.esc});
            }
            close(window);
        }
        // Enter on a focused button presses it.
        if (!keys.focused.isEmpty()) {
            QPointer<QDialog> window = open(keys);
            QAbstractButton *button = buttonCalled(window, keys.focused);
            QVERIFY(button);
            button->setFocus(Qt::TabFocusReason);
            const auto presses = allPresses(window);
            QTest::keyClick(button, Qt::Key_Return);
            // In 会员编辑 the focused button is 重新读取 while the main one is 保存, so this shows that
            // Enter follows the focus and not the main action.
            QCOMPARE(pressedOf(presses), QStringList{keys.focused});
            close(window);
        }
    }

    // F2 and F3 put the focus into the box their label names, its text selected.
    void functionKeysAtTheDesks_data() { addDeskRows(); }
    // Runs once for each desk and tries both keys in the same window.
    void functionKeysAtTheDesks()
    {
        QFETCH(int, row);
        const DeskRow &desk = deskRows()[row].second;
        MessageLog messages;
        std::unique_ptr<QDialog> window(desk.open());
        QVERIFY(showActive(window.get()));
        // The first pair fixes the type of the list, so the second can be written with plain
        // braces.
        for (const auto &[key, name] : {std::pair{Qt::Key_F2, desk.f2}, {Qt::Key_F3, desk.f3}}) {
            QLineEdit *box = lineNamed(window.get(), name);
            // The box needs a text, since an empty one would have nothing to select and the last
            // check could not tell.
            box->setText(u"X1"_s);
            // The focus is moved away before each key, so finding it in the box afterwards is the
            // work of that key.
            buttonCalled(window.get(), u"关闭"_s)->setFocus();
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(QApplication::focusWidget(), box);
            QCOMPARE(box->selectedText(), u"X1"_s);
        }
    }

    // After a refusal and after a card read the barcode box has the focus with its text selected,
    // so the next scan replaces it.
    void nextScanReplacesTheBarcode_data() { addDeskRows(); }
    // Runs a refused barcode and then a card read through the same window, and types into the
    // barcode box after each without clicking.
    void nextScanReplacesTheBarcode()
    {
        QFETCH(int, row);
        MessageLog messages;
        std::unique_ptr<QDialog> window(deskRows()[row].second.open());
        QVERIFY(showActive(window.get()));
        QLineEdit *barcode = lineNamed(window.get(), u"条形码"_s);
        QLineEdit *card = lineNamed(window.get(), u"会员卡号"_s);

        barcode->setFocus();
        // Types the text and ends with Enter, as a scanner does. Z7 is not in the stock, so
        // exactly one message must come.
        keysAtFocus(window.get(), u"Z7"_s);
        QCOMPARE(messages.texts().size(), 1);   // no such goods
        QCOMPARE(QApplication::focusWidget(), barcode);
        // Typed without Enter. If the refused text were not selected, the box would now hold Z7Z8
        // instead of Z8.
        keys(barcode, u"Z8"_s);
        QCOMPARE(barcode->text(), u"Z8"_s);

        card->setFocus();
        keysAtFocus(window.get(), u"M001"_s);
        // The member's name shows that the card was really looked up before the focus is checked.
        QCOMPARE(window->findChild<QLineEdit *>(u"姓名"_s)->text(), u"张三"_s);
        QCOMPARE(QApplication::focusWidget(), barcode);
        // The box still holds Z8 from before the card read, so without the selection it would read
        // Z8Z9.
        keys(barcode, u"Z9"_s);
        QCOMPARE(barcode->text(), u"Z9"_s);
    }

    // 会员充值 by keyboard alone: the card, Enter, the amount, Enter.
    void topUpByKeyboard()
    {
        MessageLog messages;
        // The pointer and the guard below work together: the guard deletes the window on every way
        // out, also after a failed check, and does nothing if the window has already deleted
        // itself.
        QPointer<QDialog> window = new THyChongZhiFm;
        const auto closeAtEnd = qScopeGuard([&] { delete window; });
        QVERIFY(showActive(window));
        // The card box must have the focus on opening, since nothing in this test clicks.
        QCOMPARE(QApplication::focusWidget(), lineNamed(window, u"卡号"_s));
        keysAtFocus(window, u"M001"_s);
        QCOMPARE(QApplication::focusWidget(), lineNamed(window, u"充值金额"_s));
        keysAtFocus(window, u"50"_s);
        QCOMPARE(messages.texts(), QStringList{u"完成!"_s});
        // The card started with 20 and 50 came on top, so the stored amount must read back as 70.
        QCOMPARE(Money::fromStored(m_shop->scalar(u"select 卡内金额 from 会员库 where 会员卡号 = 'M001'"_s)).toString(),
                 u"70"_s);
        QVERIFY(isClosed(window));
    }

    // 会员添加 by keyboard alone: Enter goes from box to box, Ctrl+S saves.
    void registerByKeyboard()
    {
        MessageLog messages;
        THyAddFm window;
        QVERIFY(showActive(&window));
        // Card number first, then the name; the Enter that keysAtFocus adds moves on to the next
        // box each time.
        keysAtFocus(&window, u"M100"_s);
        keysAtFocus(&window, u"李四"_s);
        QCOMPARE(QApplication::focusWidget(), window.findChild<QWidget *>(u"会员类型"_s));
        // No text here: Down picks an entry in the type box and Return goes on to the next box.
        // The query at the end expects that entry to be 普卡.
        keysAtFocus(&window, {}, {Qt::Key_Down, Qt::Key_Return});
        QCOMPARE(QApplication::focusWidget(), window.findChild<QWidget *>(u"会员性别"_s));
        // Saves from the middle of the form, with the remaining boxes left as they were on
        // opening.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(messages.texts(), QStringList{u"完成!"_s});
        // The query asks for the card number and the name together; if either was stored
        // differently, no row is found and the comparison fails.
        QCOMPARE(m_shop->scalar(u"select 会员类型 from 会员库 where 会员卡号 = 'M100' and 会员姓名 = '李四'"_s).toString(),
                 u"普卡"_s);
    }
};

// Makes a main function with a QApplication, which widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
