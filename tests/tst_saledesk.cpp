// The sales desk and customer returns.
#include "app/MUt.h"
#include "bookings/CustomerReturn.h"
#include "bookings/OrderCounter.h"
#include "bookings/TopUpBooking.h"
#include "cashbook/InComeStatUt.h"
#include "platform/DataGrid.h"
#include "platform/Clock.h"
#include "platform/Money.h"
#include "platform/NumberEdit.h"
#include "sales/CustomerRefundUt.h"
#include "sales/SaleGoodsChoiceUt.h"
#include "sales/SalePriceXiuGaiUt.h"
#include "sales/SaleUt.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The moment at which the clock is stopped in tests that compare stored dates or card validity. A
// sale booked under a stopped clock must carry exactly this value.
const QDateTime Noon(QDate(2026, 12, 15), QTime(12, 0));

// Turns an amount as written into the number the database stores, in ten-thousandths: "45" becomes
// 450000. The parse result is dereferenced unchecked, so only well-formed amounts may be passed.
QVariant units(const QString &amount) { return Money::parse(amount)->toVariant(); }

// The way back from units(). Trailing zeros are dropped, so tests compare with "45" and "16.915"
// and not with a fixed number of decimals.
QString moneyText(const QVariant &stored) { return Money::fromStored(stored).toString(); }

// Presses the first button whose caption matches exactly. click() runs the connected code before
// it returns, so what the button opens is finished by then.
void click(QWidget *window, const QString &caption)
{
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (b->text() == caption) {
            b->click();
            return;
        }
    }
    // QFAIL marks the test as failed but returns from this helper alone; the calling test goes on
    // with its next line.
    QFAIL(qPrintable(u"no button "_s + caption));
}

// The same barcode may be added more than once, and the stock may be zero or negative; several
// tests need such goods. Without a name the goods are called 商品 followed by the barcode.
qint64 addGoods(TestShop &shop, const QString &barcode, const QString &price, int stock,
                const QString &name = {})
{
    shop.exec(u"insert into 销售库 (条形码, 商品名称, 商品类型, 定价, 库存, 存放位置) values (?, ?, '普通', ?, ?, '默认位置')"_s,
              {barcode, name.isEmpty() ? u"商品"_s + barcode : name, units(price), stock});
    // The row just inserted has the highest id, so the maximum is its 商品id. Callers keep it where
    // a barcode alone would not tell two goods apart.
    return shop.scalar(u"select max(商品id) from 销售库"_s).toLongLong();
}

// The factor is what the price is multiplied by, so 0.9 means ten per cent off. Limited says
// whether cards of this type expire. The factor is a plain double; storedFactorOfTheType inserts
// its own row because it needs a null as well.
void addMemberType(TestShop &shop, const QString &name, double factor, bool limited)
{
    shop.exec(u"insert into 会员类型 (名称, 可借数量, 折扣, 开户费, 有效期限制) values (?, 5, ?, 0, ?)"_s,
              {name, factor, limited});
}

// The type is written as given, whether or not 会员类型 has a row for it; cardRead relies on that for
// its card without a type. Unless told otherwise the card is valid for a year after Noon.
void addMember(TestShop &shop, const QString &card, const QString &type, const QString &balance, int points,
               const QDateTime &validUntil = Noon.addYears(1))
{
    shop.exec(u"insert into 会员库 (会员卡号, 会员姓名, 会员类型, 卡内金额, 会员积分, 有效期, 状态) "
              "values (?, ?, ?, ?, ?, ?, '正常')"_s,
              {card, u"会员"_s + card, type, units(balance), points, validUntil});
}

// A line of a sale as the desk leaves it in 销售记录.
struct SoldLine
{
    // The defaults describe a walk-in customer paying cash, so a test names just the fields it
    // cares about. Amounts are texts and are converted when the line is stored.
    QString order;
    qint64 goodsId = 0;
    QString barcode;
    QString name;
    QString unitPrice;
    int quantity = 1;
    // Stored as given and not worked out from price and quantity. returnOffersWhatIsLeft uses 37.4
    // for three at 12.5 to tell the sold total from a recalculated one.
    QString total;
    // A walk-in sale has no card number; the word 散客 stands in its place, both as card and as
    // name.
    QString card = u"散客"_s;
    QString customer = u"散客"_s;
    QDateTime at;
    QString payment = u"现金支付"_s;
};

// Writes the line directly, without going through the desk, so stock, points and income stay
// untouched. 定价, 折扣 and 管理员 are left unset. The values must stand in the order of the column list,
// since the placeholders have no names.
bool addSoldLine(TestShop &shop, const SoldLine &line)
{
    return shop.exec(u"insert into 销售记录 (销售单号, 商品id, 条形码, 商品名称, 销售单价, 数量, 合计, 会员卡号, 姓名, 日期, "
                     "支付方式) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                     {line.order, line.goodsId, line.barcode, line.name, units(line.unitPrice), line.quantity,
                      units(line.total), line.card, line.customer, line.at, line.payment});
}

// Reads one row, so it suits barcodes that stand once. longSaleBookingEveryLine has several goods
// under one barcode and asks by 商品id for the one it means. A null stock would read as 0 here.
qint64 stockOf(TestShop &shop, const QString &barcode)
{
    return shop.scalar(u"select 库存 from 销售库 where 条形码 = ?"_s, {barcode}).toLongLong();
}

// The table name is joined into the statement because a placeholder can stand for a value but not
// for a table.
qlonglong count(TestShop &shop, const QString &table)
{
    return shop.scalar(u"select count(*) from "_s + table).toLongLong();
}

QString balanceOf(TestShop &shop, const QString &card)
{
    return moneyText(shop.scalar(u"select 卡内金额 from 会员库 where 会员卡号 = ?"_s, {card}));
}

qint64 pointsOf(TestShop &shop, const QString &card)
{
    return shop.scalar(u"select 会员积分 from 会员库 where 会员卡号 = ?"_s, {card}).toLongLong();
}

// The columns are barcode, name, 定价, unit price, quantity, factor, total and goods id. Tests cut
// pieces out by position: mid(2, 5) runs from 定价 to the total, mid(3, 4) from the unit price to
// the total.
QStringList lineTexts(TSaleFm &desk, int row)
{
    QStringList texts;
    QTreeWidgetItem *item = desk.cartList()->topLevelItem(row);
    for (int c = 0; c < desk.cartList()->columnCount(); ++c)
        texts.append(item->text(c));
    return texts;
}

// Found by its object name, which has to stay 支付方式 for these tests to reach it.
QComboBox *paymentBox(TSaleFm &desk) { return desk.findChild<QComboBox *>(u"支付方式"_s); }

// Answers the line-total dialog with the text.
std::function<int(QDialog *)> newTotal(const QString &text)
{
    // The text is captured by value, because the reaction runs later, when changeLineTotal opens
    // the dialog and the argument is long gone.
    return [text](QDialog *dialog) {
        auto *input = qobject_cast<TSalePriceXiuGaiFm *>(dialog);
        input->box()->setText(text);
        click(input, u"确定"_s);
        // Passes on the result the dialog set itself when 确定 was pressed, so an amount it refused
        // does not look accepted.
        return input->result();
    };
}

// Picks the grid row of the goods choice, or cancels when row < 0; keeps what it was shown.
std::function<int(QDialog *)> pickGoods(int row, QStringList *shown = nullptr, int *selected = nullptr)
{
    // The two pointers are copied into the reaction and written when the dialog opens, so the
    // variables behind them must outlive that moment.
    return [=](QDialog *dialog) {
        auto *choice = qobject_cast<TSaleGoodsChoiceFm *>(dialog);
        QTableWidget *grid = choice->grid();
        // Without a list to fill the condition is false at once and the grid is not read.
        for (int r = 0; shown && r < grid->rowCount(); ++r)
            shown->append(grid->item(r, 0)->text());
        // Taken before the row is changed below, so it tells which row the dialog itself had
        // selected on opening.
        if (selected)
            *selected = grid->currentRow();
        if (row < 0) {
            click(choice, u"取消"_s);
        } else {
            // The row is made current first, as 确定 takes the current one.
            grid->setCurrentCell(row, 0);
            click(choice, u"确定"_s);
        }
        return choice->result();
    };
}

} // namespace

// Each test builds its own shop, logs in where it needs to, works the real windows and then reads
// the tables back. Answers and reactions are queued before the step that asks for them, because a
// modal question holds the call until it is answered. Tests with an engine column run once for
// every database engine.
class TestSaleDesk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the isolation is in place before any
    // window is made.
    void initTestCase() { isolateUserConfig(); }

    // 销售 is open to every account; 顾客退货 only with its permission.
    void mainWindowOpensTheDeskAndTheReturns()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        // The new account is given a name and a password and no permission at all.
        QVERIFY(shop.exec(u"insert into 管理员 (AdminName, pwd) values ('新手', '1')"_s));
        MessageLog messages;
        ModalLog windows;
        {
            // The inner block ends the first main window before the permission is changed and the
            // account logs in a second time.
            QVERIFY(shop.logIn(u"新手"_s, u"1"_s));
            TMFm main;
            main.action(u"销售"_s)->trigger();
            main.action(u"顾客退货"_s)->trigger();
            // Both actions were triggered, yet one window opened: 顾客退货 was stopped with a message
            // before its window was made.
            QCOMPARE(windows.opened(), QStringList{u"TSaleFm"_s});
            QCOMPARE(messages.texts(), QStringList{u"没有权限!"_s});
        }
        QVERIFY(shop.exec(u"update 管理员 set 顾客退货 = ?"_s, {true}));
        // The account logs in again after the update, and the second main window is made under
        // that login.
        QVERIFY(shop.logIn(u"新手"_s, u"1"_s));
        TMFm main;
        main.action(u"顾客退货"_s)->trigger();
        QCOMPARE(windows.opened().last(), u"TCustomerRefundFm"_s);
    }

    // Unit price, factor and totals follow the rounding of money, never of floating point.
    void linesAreReckonedExactly_data() { TestShop::addEngineRows(); }
    void linesAreReckonedExactly()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The id is kept because the last column of the cart line shows it.
        const qint64 book = addGoods(shop, u"A25"_s, u"25"_s, 10);
        addGoods(shop, u"B199"_s, u"19.9"_s, 10);
        addGoods(shop, u"FREE"_s, u"0"_s, 10);
        MessageLog messages;
        ModalLog modals;
        TSaleFm desk;
        desk.show();
        // A new shop's counter stands at 0, and the desk shows the number the next sale would get,
        // so 1. The number is a preview: nothing is taken from the counter until a sale is booked.
        QCOMPARE(desk.headerText(u"合计"_s), u"0"_s);
        QCOMPARE(desk.headerText(u"单据号"_s), u"1"_s);

        // Quantity and factor are typed before the barcode, since Enter in the barcode box adds
        // the line with whatever the two boxes hold at that moment.
        type(&desk, u"数量"_s, u"2"_s);
        type(&desk, u"折扣"_s, u"0.9"_s);
        enter(&desk, u"条形码"_s, u"A25"_s);
        // 25 at a factor of 0.9 gives the unit price 22.5, and two of them make 45.
        QCOMPARE(lineTexts(desk, 0), (QStringList{u"A25"_s, u"商品A25"_s, u"25"_s, u"22.5"_s, u"2"_s,
                                                  u"0.9"_s, u"45"_s, QString::number(book)}));
        QCOMPARE(desk.headerText(u"合计"_s), u"45"_s);
        // The header counts cart lines and not pieces: this one line holds two pieces and still
        // reads 1.
        QCOMPARE(desk.headerText(u"数量"_s), u"1"_s);
        // Either state lets the next scan replace the old barcode instead of being appended to it.
        QVERIFY(box(&desk, u"条形码"_s)->hasSelectedText() || box(&desk, u"条形码"_s)->text().isEmpty());

        // The boxes keep their values; a quantity of 0 becomes 1 on the next line.
        type(&desk, u"数量"_s, u"0"_s);
        type(&desk, u"折扣"_s, u"0.85"_s);
        enter(&desk, u"条形码"_s, u"B199"_s);
        // Scanning the same goods again makes a second line; the quantity of the first is not
        // raised.
        enter(&desk, u"条形码"_s, u"B199"_s);
        QCOMPARE(box(&desk, u"数量"_s)->text(), u"1"_s);
        // 19.9 at 0.85 is 16.915, kept in full and not rounded to two decimals.
        QCOMPARE(lineTexts(desk, 1).mid(3, 4), (QStringList{u"16.915"_s, u"1"_s, u"0.85"_s, u"16.915"_s}));
        QCOMPARE(desk.headerText(u"合计"_s), u"78.83"_s);   // 45 + 2 × 16.915
        QCOMPARE(desk.headerText(u"数量"_s), u"3"_s);

        // Goods priced 0 are added and keep the factor they were added with.
        enter(&desk, u"条形码"_s, u"FREE"_s);
        // The unit price of 0 says nothing about the factor, so 0.85 has to be kept with the line.
        QCOMPARE(lineTexts(desk, 3).mid(2, 5), (QStringList{u"0"_s, u"0"_s, u"1"_s, u"0.85"_s, u"0"_s}));

        // The first line's total changed to 40: unit price 20, factor 0.8; 定价 and 数量 stay.
        desk.cartList()->setCurrentItem(desk.cartList()->topLevelItem(0));
        modals.onNext(newTotal(u"40"_s));
        desk.changeLineTotal();
        // The new total is worked back: 40 for 2 pieces is 20 each, and 20 of the listed 25 is a
        // factor of 0.8.
        QCOMPARE(lineTexts(desk, 0).mid(2, 5), (QStringList{u"25"_s, u"20"_s, u"2"_s, u"0.8"_s, u"40"_s}));
        // 40 for the first line, two at 16.915 and one at 0 make 73.83.
        QCOMPARE(desk.headerText(u"合计"_s), u"73.83"_s);
        // A total for the goods priced 0: the factor has nothing to follow and stays.
        desk.cartList()->setCurrentItem(desk.cartList()->topLevelItem(3));
        modals.onNext(newTotal(u"3"_s));
        desk.changeLineTotal();
        // 3 for one piece is a unit price of 3, but no factor turns a listed price of 0 into 3.
        QCOMPARE(lineTexts(desk, 3).mid(2, 5), (QStringList{u"0"_s, u"3"_s, u"1"_s, u"0.85"_s, u"3"_s}));
        QVERIFY(messages.texts().isEmpty());

        // The yes for the question of sell(). It is queued after the check that nothing was shown
        // so far.
        messages.answer(true);
        QVERIFY(desk.sell());
        QCOMPARE(messages.texts(), (QStringList{u"您确定要销售这些商品? "_s, u"完成!"_s}));
        QSqlQuery q(shop.db());
        // The ids rise in the order of writing, so the rows are compared in cart order.
        QVERIFY(q.exec(u"select 定价, 销售单价, 数量, 折扣, 合计, 销售单号 from 销售记录 order by id"_s));
        QStringList rows;
        while (q.next())
            rows.append(QStringList{moneyText(q.value(0)), moneyText(q.value(1)), q.value(2).toString(),
                                    QString::number(q.value(3).toDouble()), moneyText(q.value(4)),
                                    q.value(5).toString()}
                            .join(u' '));
        // All four rows carry order number 1, and the two equal scans stay two rows. The listed
        // price is stored beside the changed unit price, so the first row still shows 25 although
        // it was sold at 20.
        QCOMPARE(rows, (QStringList{u"25 20 2 0.8 40 1"_s, u"19.9 16.915 1 0.85 16.915 1"_s,
                                    u"19.9 16.915 1 0.85 16.915 1"_s, u"0 3 1 0.85 3 1"_s}));
        // One income row for the whole sale: 40 + 16.915 + 16.915 + 3 = 76.83.
        QCOMPARE(moneyText(shop.scalar(u"select 金额 from 收入记录"_s)), u"76.83"_s);
    }

    void lineTotalChangeAndRemoval_data() { TestShop::addEngineRows(); }
    void lineTotalChangeAndRemoval()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        // This account has no right to change prices, so the refusal below can be seen. The other
        // tests use the default login, which may change them.
        QVERIFY(shop.exec(u"insert into 管理员 (AdminName, pwd) values ('店员', '1234')"_s));
        QVERIFY(shop.logIn(u"店员"_s, u"1234"_s));
        addGoods(shop, u"X1"_s, u"10"_s, 5, u"小说"_s);
        MessageLog messages;
        ModalLog modals;
        TSaleFm desk;
        desk.show();
        desk.changeLineTotal();   // an empty cart: nothing at all
        QVERIFY(messages.texts().isEmpty());
        enter(&desk, u"条形码"_s, u"X1"_s);
        desk.changeLineTotal();
        QCOMPARE(messages.last(), u"没有修改权限!"_s);
        // The right is checked before the dialog opens, so the operator is not asked for an amount
        // that would be refused anyway.
        QVERIFY(modals.opened().isEmpty());
        // The line still has its old total of 10 after the refusal.
        QCOMPARE(desk.cart().first().total.toString(), u"10"_s);

        messages.clear();
        // The first answer is no: the line must survive its own question.
        messages.answer(false);
        desk.removeLine();
        QCOMPARE(messages.texts(), QStringList{u"您是否要删除\" X1\",\"小说\""_s});
        QCOMPARE(desk.cart().size(), 1);
        messages.answer(true);
        desk.removeLine();
        // After the yes the line is gone, and the header has to follow the empty cart back to 0.
        QVERIFY(desk.cart().isEmpty());
        QCOMPARE(desk.headerText(u"合计"_s), u"0"_s);
        QCOMPARE(desk.headerText(u"数量"_s), u"0"_s);

        // Closing with lines in the cart writes nothing.
        auto *other = new TSaleFm;
        // The pointer turns null by itself if closing deletes the window. Deleting through it at
        // the end is then harmless, and still frees the window if closing merely hid it.
        QPointer<TSaleFm> guard(other);
        other->show();
        enter(other, u"条形码"_s, u"X1"_s);
        click(other, u"关闭"_s);
        QCOMPARE(count(shop, u"销售记录"_s), 0);
        QCOMPARE(stockOf(shop, u"X1"_s), 5);
        // The stored counter has not moved, so opening a desk and closing it again uses up no
        // order number.
        QCOMPARE(shop.scalar(u"select 销售单号 from 系统信息"_s).toString(), u"0"_s);
        delete guard.data();
    }

    void lineTotalDialogTakesOnlyAnAmount()
    {
        MessageLog messages;
        // 450000 ten-thousandths are 45, which the box must offer as its starting text.
        TSalePriceXiuGaiFm dialog(Money::fromStored(450000));
        QCOMPARE(dialog.windowTitle(), u"请输入"_s);
        QCOMPARE(dialog.box()->text(), u"45"_s);
        // An empty box gives no total, and the result of 0 shows that the dialog was not accepted.
        dialog.box()->clear();
        dialog.XiuGaiAll();
        QVERIFY(!dialog.total());
        QCOMPARE(dialog.result(), 0);
        // setText is not held back by a line edit's validator, so this reaches the dialog's own
        // check, as text that got into the box in some other way would.
        dialog.box()->setText(u"1.2.3"_s);
        dialog.XiuGaiAll();
        QVERIFY(!dialog.total());
        QCOMPARE(messages.last(), u"请输入正确的金额!"_s);
        // The refusals before leave the dialog usable: a correct amount typed afterwards is taken.
        dialog.box()->setText(u"40"_s);
        dialog.XiuGaiAll();
        QCOMPARE(dialog.total()->toString(), u"40"_s);
    }

    // The member's type gives the factor; reading a card empties the cart; the balance pays.
    void cardSaleTakesBalanceAndAddsPoints_data() { TestShop::addEngineRows(); }
    void cardSaleTakesBalanceAndAddsPoints()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addMemberType(shop, u"金卡"_s, 0.9, true);
        addMember(shop, u"M01"_s, u"金卡"_s, u"100"_s, 5);
        // Of these three rentals one counts: the second has been returned and the third belongs to
        // another card. A query that ignores the card or the 已还 column would show 2 or 3.
        shop.exec(u"insert into 出租记录 (会员卡号, 已还) values ('M01', '否'), ('M01', '是'), ('M02', '否')"_s);
        addGoods(shop, u"A25"_s, u"25"_s, 10);
        addGoods(shop, u"B199"_s, u"19.9"_s, 10);
        // The clock is stopped before the desk is made, so the validity check and the date of the
        // sale both see Noon.
        StoppedClock clock(Noon);
        MessageLog messages;
        TSaleFm desk;
        desk.show();
        // A line added for the walk-in customer, so that its removal on reading the card can be
        // seen.
        enter(&desk, u"条形码"_s, u"A25"_s);
        QCOMPARE(desk.cart().size(), 1);

        // The blanks around the number must be trimmed before the card is looked up.
        enter(&desk, u"会员卡号"_s, u" M01 "_s);
        QVERIFY(messages.texts().isEmpty());
        // The earlier line was priced with the walk-in factor of 1, and the member's is 0.9, so no
        // line may be carried over.
        QVERIFY(desk.cart().isEmpty());
        QCOMPARE(desk.headerText(u"合计"_s), u"0"_s);
        QCOMPARE(box(&desk, u"折扣"_s)->text(), u"0.9"_s);
        QCOMPARE(box(&desk, u"姓名"_s)->text(), u"会员M01"_s);
        QCOMPARE(box(&desk, u"类型"_s)->text(), u"金卡"_s);
        QCOMPARE(box(&desk, u"卡内金额"_s)->text(), u"100"_s);
        QCOMPARE(box(&desk, u"未还数量"_s)->text(), u"1"_s);
        // Focus can be told only in an active window. Where the platform does not activate it, the
        // second half keeps the check from failing for that reason.
        QVERIFY(box(&desk, u"条形码"_s)->hasFocus() || !desk.isActiveWindow());

        type(&desk, u"数量"_s, u"2"_s);
        enter(&desk, u"条形码"_s, u"A25"_s);
        // Paying from the card has to be chosen here; the cash sale further down uses the same
        // member and the other way.
        paymentBox(desk)->setCurrentText(SaleBooking::CardPayment);
        messages.answer(true);
        QVERIFY(desk.sell());
        // Two at 25 with the factor 0.9 make 45, and 100 less 45 leaves 55.
        QCOMPARE(balanceOf(shop, u"M01"_s), u"55"_s);
        // The 45 spent are added as points to the 5 the member had.
        QCOMPARE(pointsOf(shop, u"M01"_s), 50);
        // The money came off the balance, so no income row is written for it.
        QCOMPARE(count(shop, u"收入记录"_s), 0);
        // The stock falls by the quantity of 2 and not by the one line.
        QCOMPARE(stockOf(shop, u"A25"_s), 8);
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 会员卡号, 姓名, 支付方式, 管理员, 日期, 合计 from 销售记录"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"M01"_s);
        QCOMPARE(q.value(1).toString(), u"会员M01"_s);
        QCOMPARE(q.value(2).toString(), SaleBooking::CardPayment);
        QCOMPARE(q.value(3).toString(), u"超级管理员"_s);
        // The date is the stopped clock's, equal to the second.
        QCOMPARE(q.value(4).toDateTime(), Noon);
        QCOMPARE(moneyText(q.value(5)), u"45"_s);

        // Back on the walk-in customer, who pays cash; the next number shown.
        QCOMPARE(box(&desk, u"姓名"_s)->text(), u"散客"_s);
        // The member's factor must not stay in the box, or the next walk-in customer would be
        // given the discount.
        QCOMPARE(box(&desk, u"折扣"_s)->text(), u"1"_s);
        QCOMPARE(desk.cardNumber(), u"散客"_s);
        QCOMPARE(paymentBox(desk)->currentText(), SaleBooking::CashPayment);
        QCOMPARE(desk.headerText(u"单据号"_s), u"2"_s);
        QVERIFY(desk.cart().isEmpty());

        // A cash sale with a fraction: income under the card, the fraction of the points dropped.
        enter(&desk, u"会员卡号"_s, u"M01"_s);
        // Typed after the card was read, since reading it puts the type's 0.9 into the box.
        type(&desk, u"折扣"_s, u"0.85"_s);
        enter(&desk, u"条形码"_s, u"B199"_s);
        paymentBox(desk)->setCurrentText(SaleBooking::CashPayment);
        messages.answer(true);
        QVERIFY(desk.sell());
        // The member pays cash this time, so the balance stays where the card sale left it.
        QCOMPARE(balanceOf(shop, u"M01"_s), u"55"_s);
        QCOMPARE(pointsOf(shop, u"M01"_s), 66);   // 50 + 16.915 without its fraction
        QVERIFY(q.exec(u"select 项目, 金额, 会员卡号, 会员姓名 from 收入记录"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"商品销售"_s);
        // The income keeps the fraction that the points drop.
        QCOMPARE(moneyText(q.value(1)), u"16.915"_s);
        QCOMPARE(q.value(2).toString(), u"M01"_s);
        QCOMPARE(q.value(3).toString(), u"会员M01"_s);
        // Two sales were booked, so the stored counter stands at 2.
        QCOMPARE(shop.scalar(u"select 销售单号 from 系统信息"_s).toString(), u"2"_s);
    }

    // The validity dates lie one day either side of Noon, where the clock is stopped. The factor
    // tells whether the card's type was applied (0.8) or the walk-in customer's stayed (1).
    void cardRead_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QDateTime>("validUntil");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("factor");
        const QString expired = u"重要提示: 该会员有效期已到!"_s;
        QTest::newRow("expired yesterday") << u"M01"_s << true << Noon.addDays(-1) << expired << u"0.8"_s;
        QTest::newRow("valid until tomorrow") << u"M01"_s << true << Noon.addDays(1) << QString() << u"0.8"_s;
        // The same past date as in the first row, but a type without the limit gives no warning.
        QTest::newRow("no validity limit") << u"M01"_s << false << Noon.addDays(-1) << QString() << u"0.8"_s;
        QTest::newRow("unknown card") << u"M99"_s << true << Noon.addDays(1)
                                      << u"没有找到这个卡号的会员资料,请检查卡号是否正确!"_s << u"1"_s;
        // The member exists and the type does not, which is a different message from an unknown
        // card.
        QTest::newRow("type missing") << u"M02"_s << true << Noon.addDays(1)
                                      << u"会员类型 中没有找到对应的会员类型!"_s << u"1"_s;
    }
    void cardRead()
    {
        QFETCH(QString, card);
        QFETCH(bool, limited);
        QFETCH(QDateTime, validUntil);
        QFETCH(QString, message);
        QFETCH(QString, factor);
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addMemberType(shop, u"银卡"_s, 0.8, limited);
        addMember(shop, u"M01"_s, u"银卡"_s, u"10"_s, 0, validUntil);
        // Added in every case, although one row alone reads this card.
        addMember(shop, u"M02"_s, u"已删类型"_s, u"10"_s, 0, validUntil);
        addGoods(shop, u"A25"_s, u"25"_s, 10);
        StoppedClock clock(Noon);
        MessageLog messages;
        TSaleFm desk;
        desk.show();
        // Puts a line into the cart, which shows afterwards whether reading the card emptied it.
        enter(&desk, u"条形码"_s, u"A25"_s);
        enter(&desk, u"会员卡号"_s, card);
        QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(box(&desk, u"折扣"_s)->text(), factor);
        // Only a card with its type read empties the cart; the expiry is a warning only.
        const bool read = message.isEmpty() || message.startsWith(u"重要提示"_s);
        QCOMPARE(desk.cart().size(), read ? 0 : 1);
        if (card == u"M02"_s)   // the member is on the desk with the walk-in factor
            QCOMPARE(box(&desk, u"姓名"_s)->text(), u"会员M02"_s);
    }

    void goodsSearch_data() { TestShop::addEngineRows(); }
    void goodsSearch()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The exact barcode, two that contain it, one that contains it without stock, and one with
        // a percent sign and negative stock. Each search below depends on these stocks, so a
        // change here shifts several expectations.
        addGoods(shop, u"9787"_s, u"10"_s, 3);
        addGoods(shop, u"19787"_s, u"12"_s, 1);
        addGoods(shop, u"97870"_s, u"14"_s, 2);
        addGoods(shop, u"978700"_s, u"16"_s, 0);
        addGoods(shop, u"50%"_s, u"5"_s, -1);
        MessageLog messages;
        ModalLog modals;
        TSaleFm desk;
        desk.show();

        // The exact barcode comes first and selected; goods out of stock are never listed.
        QStringList shown;
        int selected = -1;
        // The row -1 cancels the dialog after noting what it offered.
        modals.onNext(pickGoods(-1, &shown, &selected));
        enter(&desk, u"条形码"_s, u"9787"_s);
        // 978700 contains the text too but has a stock of 0, so it is missing from the list.
        QCOMPARE(shown, (QStringList{u"9787"_s, u"19787"_s, u"97870"_s}));
        QCOMPARE(selected, 0);
        QVERIFY(desk.cart().isEmpty());   // cancelled

        // Row 2 is 97870, so taking a row other than the selected one is tried as well.
        modals.onNext(pickGoods(2));
        enter(&desk, u"条形码"_s, u"9787"_s);
        QCOMPARE(desk.cart().size(), 1);
        QCOMPARE(desk.cart().first().barcode, u"97870"_s);

        // Empty text: every goods item in stock.
        shown.clear();
        // An empty text matches all goods, and the three with a stock above 0 are listed.
        modals.onNext(pickGoods(0, &shown));
        enter(&desk, u"条形码"_s, QString());
        // The list was cleared before this search, so the count is not mixed with the first one.
        QCOMPARE(shown.size(), 3);

        // A fragment matching one item in stock adds it at once.
        const qsizetype before = modals.opened().size();
        // "197" stands in 19787 and in no other barcode, so there is nothing to choose.
        enter(&desk, u"条形码"_s, u"197"_s);
        QCOMPARE(modals.opened().size(), before);
        QCOMPARE(desk.cart().last().barcode, u"19787"_s);

        // Out of stock, or a wildcard that must stand for itself.
        messages.clear();
        enter(&desk, u"条形码"_s, u"978700"_s);
        // As a wildcard the percent sign would match every goods item and open the choice. As a
        // plain character it is found in "50%" alone, which has no stock.
        enter(&desk, u"条形码"_s, u"%"_s);
        // Both searches end with the same text, so the list holds it twice.
        QCOMPARE(messages.texts(), QStringList(2, u"没有找到该商品信息,请检查输入的信息是否正确!"_s));

        // Empty quantity stops; an empty factor becomes 1; a malformed factor is refused.
        const qsizetype lines = desk.cart().size();
        // With the quantity box empty the search text would match, but no line may be added.
        box(&desk, u"数量"_s)->clear();
        enter(&desk, u"条形码"_s, u"197"_s);
        QCOMPARE(messages.last(), u"请输入数量!"_s);
        type(&desk, u"数量"_s, u"1"_s);
        // setText gets past the box's validator, so the factor reaches the check made when a line
        // is added.
        box(&desk, u"折扣"_s)->setText(u"0.9.1"_s);
        enter(&desk, u"条形码"_s, u"197"_s);
        QCOMPARE(messages.last(), u"请输入正确的折扣(最多四位小数)!"_s);
        // Neither refusal has left a line behind.
        QCOMPARE(desk.cart().size(), lines);
        box(&desk, u"折扣"_s)->clear();
        enter(&desk, u"条形码"_s, u"197"_s);
        // The 1 is written into the box, so the operator sees the factor that was used.
        QCOMPARE(box(&desk, u"折扣"_s)->text(), u"1"_s);
        QCOMPARE(desk.cart().size(), lines + 1);
    }

    // A scanned whole barcode that also stands inside others ("A1" in "A10", "A11"): the choice while
    // another of them is in stock, the exact one first and selected; the goods at once otherwise.
    void wholeBarcodeInsideOthers_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QList<int>>("stocks");    // of A1, A10, A11, and of a second A1 when given
        QTest::addColumn<QStringList>("offered");  // empty: no choice
        for (const char *engine : {"embedded", "postgres"}) {
            // Makes a data row with its engine already filled in and returns it, so that each call
            // goes on with the remaining columns. The name starts with the engine, which keeps the
            // row names of the two engines apart.
            const auto row = [engine](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString::fromLatin1(engine) + u'/' + QString::fromLatin1(name)))
                       << QString::fromLatin1(engine);
            };
            row("all in stock") << QList<int>{1, 1, 1} << QStringList{u"A1"_s, u"A10"_s, u"A11"_s};
            // Goods at 0 and below are not counted as matches, so A1 stands alone and is added
            // without a choice.
            row("the others out of stock") << QList<int>{1, 0, -1} << QStringList();
            // The scanned code itself has no stock. A10 is the one match left and is added in its
            // place.
            row("the whole one out of stock") << QList<int>{0, 1, 0} << QStringList();
            // Two goods under one barcode cannot be told apart by the scan, so the operator has to
            // choose.
            row("the whole one twice") << QList<int>{1, 0, 0, 2} << QStringList{u"A1"_s, u"A1"_s};
        }
    }
    void wholeBarcodeInsideOthers()
    {
        QFETCH(QString, engine);
        QFETCH(QList<int>, stocks);
        QFETCH(QStringList, offered);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const QStringList barcodes = {u"A1"_s, u"A10"_s, u"A11"_s, u"A1"_s};
        // The number of stocks decides how many goods exist: the second A1 is added only when a
        // fourth stock is given.
        for (int i = 0; i < stocks.size(); ++i)
            addGoods(shop, barcodes[i], u"10"_s, stocks[i]);
        MessageLog messages;
        ModalLog modals;
        TSaleFm desk;
        desk.show();
        QStringList shown;
        int selected = -1;
        // Queued for every row. Where no choice opens the reaction is not run, so the list stays
        // empty and matches the empty expectation.
        modals.onNext(pickGoods(0, &shown, &selected));
        enter(&desk, u"条形码"_s, u"A1"_s);
        QCOMPARE(shown, offered);
        QCOMPARE(modals.opened().size(), offered.isEmpty() ? 0 : 1);
        if (!offered.isEmpty())
            QCOMPARE(selected, 0);
        QCOMPARE(desk.cart().size(), 1);
        // The first row of the choice, or the single match, is A1 while that has stock and A10
        // otherwise.
        QCOMPARE(desk.cart().first().barcode, stocks[0] > 0 ? u"A1"_s : u"A10"_s);
        QCOMPARE(messages.texts(), QStringList());
    }

    // Barcodes letter case aside: the one just as typed first, then the one that differs in case alone,
    // then those that contain the text.
    void barcodeLetterCaseAside_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("goods");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QStringList>("offered");   // empty: no choice
        QTest::addColumn<QString>("added");
        for (const char *engine : {"embedded", "postgres"}) {
            const auto row = [engine](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString::fromLatin1(engine) + u'/' + QString::fromLatin1(name)))
                       << QString::fromLatin1(engine);
            };
            // The scan is in lower case and the stored barcode in upper case; the cart must show
            // the barcode as stored.
            row("lower finds upper") << QStringList{u"AB1"_s} << u"ab1"_s << QStringList() << u"AB1"_s;
            row("part in another case") << QStringList{u"XAB1Y"_s} << u"b1y"_s << QStringList() << u"XAB1Y"_s;
            // The goods are added in nearly the reverse of the expected order, so a list in the
            // order of insertion would not pass.
            row("as typed first") << QStringList{u"AB10"_s, u"AB1"_s, u"ab1"_s} << u"ab1"_s
                                  << QStringList{u"ab1"_s, u"AB1"_s, u"AB10"_s} << u"ab1"_s;
            // Nothing is written just like the scan. The two that differ in case alone come before
            // AB10, and Ab1 stands before ab1 on both engines although it was added after it.
            row("other case next") << QStringList{u"ab1"_s, u"AB10"_s, u"Ab1"_s} << u"AB1"_s
                                   << QStringList{u"Ab1"_s, u"ab1"_s, u"AB10"_s} << u"Ab1"_s;
        }
    }
    void barcodeLetterCaseAside()
    {
        QFETCH(QString, engine);
        QFETCH(QStringList, goods);
        QFETCH(QString, scanned);
        QFETCH(QStringList, offered);
        QFETCH(QString, added);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // Each gets a stock of 1, so every one of them is eligible and the order alone is tested.
        for (const QString &barcode : goods)
            addGoods(shop, barcode, u"10"_s, 1);
        MessageLog messages;
        ModalLog modals;
        TSaleFm desk;
        desk.show();
        QStringList shown;
        modals.onNext(pickGoods(0, &shown));
        enter(&desk, u"条形码"_s, scanned);
        // Compares the whole list, so both its order and the absence of a dialog for a single
        // match are covered.
        QCOMPARE(shown, offered);
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(desk.cart().size(), 1);
        QCOMPARE(desk.cart().first().barcode, added);
    }

    // The member type's factor as stored: an empty one is full price, one of more than four decimals is
    // refused rather than rounded.
    void storedFactorOfTheType_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("total");   // empty: refused
        for (const char *engine : {"embedded", "postgres"}) {
            const auto row = [engine](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString::fromLatin1(engine) + u'/' + QString::fromLatin1(name)))
                       << QString::fromLatin1(engine);
            };
            // A null of type double, which is not the same as the 0 of the last row: null means
            // the full price, 0 means free.
            row("empty") << QVariant(QMetaType::fromType<double>()) << u"1"_s << u"100"_s;
            row("ten per cent off") << QVariant(0.9) << u"0.9"_s << u"90"_s;
            // 100 at 0.1234 is 12.34, so all four decimals count.
            row("four decimals") << QVariant(0.1234) << u"0.1234"_s << u"12.34"_s;
            // The box shows the factor as it is stored, and the refusal comes when goods are to be
            // added with it. Rounding it to 0.1235 or 0.1234 would charge a price nobody entered.
            row("five decimals") << QVariant(0.12345) << u"0.12345"_s << QString();
            row("free") << QVariant(0.0) << u"0"_s << u"0"_s;
        }
    }
    void storedFactorOfTheType()
    {
        QFETCH(QString, engine);
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        QFETCH(QString, total);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The value is bound as a variant, so the null reaches the column as a null.
        QVERIFY(shop.exec(u"insert into 会员类型 (名称, 可借数量, 折扣, 开户费) values ('银卡', 5, ?, 0)"_s, {stored}));
        addMember(shop, u"M01"_s, u"银卡"_s, u"10"_s, 0);
        addGoods(shop, u"A100"_s, u"100"_s, 5);
        MessageLog messages;
        TSaleFm desk;
        desk.show();
        enter(&desk, u"会员卡号"_s, u"M01"_s);
        // Reading the card puts the factor in the box without any judgement yet.
        QCOMPARE(box(&desk, u"折扣"_s)->text(), shown);
        enter(&desk, u"条形码"_s, u"A100"_s);
        // An empty expected total stands for a factor that must be refused, so there is no line to
        // look at and the test ends here.
        if (total.isEmpty()) {
            QCOMPARE(messages.texts(), QStringList{u"请输入正确的折扣(最多四位小数)!"_s});
            QVERIFY(desk.cart().isEmpty());
            return;
        }
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(desk.cart().size(), 1);
        QCOMPARE(desk.cart().first().total.toString(), total);
        QCOMPARE(desk.headerText(u"合计"_s), total);
    }

    // A walk-in customer pays cash; two lines of the same goods lower the stock twice.
    void walkInSale_data() { TestShop::addEngineRows(); }
    void walkInSale()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addGoods(shop, u"A25"_s, u"25"_s, 5);
        // A member whose type is called 散客, so that the word used for the walk-in customer also
        // occurs in the member table. The balance of 10 must not be touched by any sale below.
        addMember(shop, u"M01"_s, u"散客"_s, u"10"_s, 0);
        MessageLog messages;
        TSaleFm desk;
        desk.show();
        enter(&desk, u"条形码"_s, u"A25"_s);
        type(&desk, u"数量"_s, u"2"_s);
        enter(&desk, u"条形码"_s, u"A25"_s);
        // A no keeps the cart: the next sell() books the same two lines.
        messages.answer(false);
        QVERIFY(!desk.sell());
        QCOMPARE(count(shop, u"销售记录"_s), 0);
        messages.answer(true);
        QVERIFY(desk.sell());
        // The two lines hold 1 and 2 pieces of the same goods, so 5 falls to 2. Counting the goods
        // once would leave 4 or 3.
        QCOMPARE(stockOf(shop, u"A25"_s), 2);
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 项目, 金额, 会员卡号, 会员姓名 from 收入记录"_s) && q.next());
        QCOMPARE(q.value(0).toString(), u"商品销售"_s);
        // Three pieces at 25, in one income row for both lines.
        QCOMPARE(moneyText(q.value(1)), u"75"_s);
        QCOMPARE(q.value(2).toString(), u"散客"_s);
        QCOMPARE(q.value(3).toString(), u"散客"_s);
        QVERIFY(q.exec(u"select count(*) from 销售记录 where 会员卡号 = '散客' and 姓名 = '散客' and 销售单号 = '1'"_s)
                && q.next());
        QCOMPARE(q.value(0).toInt(), 2);

        // "卡内扣除" without a card: the desk says the walk-in pays cash, and books it so.
        paymentBox(desk)->setCurrentText(SaleBooking::CardPayment);
        enter(&desk, u"条形码"_s, u"A25"_s);
        messages.clear();
        messages.answer(true);
        QVERIFY(desk.sell());
        // The notice comes before the question, so the operator knows how the sale will be paid
        // when confirming it.
        QCOMPARE(messages.texts(), (QStringList{TSaleFm::WalkInPaysCashText, u"您确定要销售这些商品? "_s, u"完成!"_s}));
        QCOMPARE(count(shop, u"收入记录"_s), 2);
        // Newest row first, and scalar() gives the value of the first row, so this is the second
        // sale's income.
        QCOMPARE(moneyText(shop.scalar(u"select 金额 from 收入记录 order by id desc"_s)), u"25"_s);
        QCOMPARE(balanceOf(shop, u"M01"_s), u"10"_s);
        // The booked way is cash and not what the box was set to, so the row agrees with the
        // income that was written.
        QCOMPARE(shop.scalar(u"select 支付方式 from 销售记录 where 销售单号 = '2'"_s).toString(),
                 SaleBooking::CashPayment);
        QCOMPARE(stockOf(shop, u"A25"_s), 1);

        // A sale written with a card payment and no such card is refused whole.
        SaleBooking::Line line;
        // Booked past the desk, which would have turned this sale into cash; the booking has to
        // refuse it on its own.
        line.barcode = u"A25"_s;
        // 25 in stored units, made from the scale instead of from text.
        line.total = Money::fromStored(25 * Money::Scale);
        const SaleBooking::Sale sale{{line}, u"NOCARD"_s, u"某人"_s, SaleBooking::CardPayment, u"超级管理员"_s, Noon};
        const auto noCard = SaleBooking::book(shop.db(), sale);
        QVERIFY(!noCard.ok());
        QCOMPARE(noCard.failure().text, SaleBooking::NoCardText);
        // Still the three lines of the two sales before.
        QCOMPARE(count(shop, u"销售记录"_s), 3);
        QCOMPARE(stockOf(shop, u"A25"_s), 1);
        // The refused sale did not use up an order number.
        QCOMPARE(shop.scalar(u"select 销售单号 from 系统信息"_s).toString(), u"2"_s);
    }

    // Each line fits the range of money, their sum does not: refused at the desk and by the booking.
    void sumBeyondTheRangeIsRefused_data() { TestShop::addEngineRows(); }
    void sumBeyondTheRangeIsRefused()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // Stored as 8 * 10^18, which fits a signed 64-bit number (about 9.22 * 10^18). Two of them
        // make 16 * 10^18, which does not.
        addGoods(shop, u"BIG"_s, u"800000000000000"_s, 5);
        addGoods(shop, u"A25"_s, u"25"_s, 5);
        MessageLog messages;
        TSaleFm desk;
        desk.show();
        enter(&desk, u"条形码"_s, u"BIG"_s);
        enter(&desk, u"条形码"_s, u"BIG"_s);
        // The second scan is refused and leaves no line, so the total in the header stays one that
        // can be stored.
        QCOMPARE(desk.cart().size(), 1);
        QCOMPARE(messages.texts(), QStringList{SaleBooking::OutOfRangeText});
        QCOMPARE(desk.headerText(u"合计"_s), u"800000000000000"_s);

        // A line total changed beyond what the sum can hold keeps its old value.
        enter(&desk, u"条形码"_s, u"A25"_s);
        ModalLog modals;
        desk.cartList()->setCurrentItem(desk.cartList()->topLevelItem(1));
        // The amount is a valid one by itself; it is the sum with the first line that goes too
        // far.
        modals.onNext(newTotal(u"800000000000000"_s));
        desk.changeLineTotal();
        QCOMPARE(desk.cart().at(1).total.toString(), u"25"_s);
        // The old 25 is still in the sum, which shows that the line was not left half changed.
        QCOMPARE(desk.headerText(u"合计"_s), u"800000000000025"_s);
        QCOMPARE(messages.texts().last(), SaleBooking::OutOfRangeText);

        // A copy of the cart, altered to the state the desk refuses, to reach the check inside the
        // booking.
        QList<SaleBooking::Line> lines = desk.cart();
        lines[1].total = lines[0].total;
        const SaleBooking::Sale sale{lines, u"散客"_s, u"散客"_s, SaleBooking::CashPayment, u"超级管理员"_s, Noon};
        const auto beyond = SaleBooking::book(shop.db(), sale);
        QVERIFY(!beyond.ok());
        QCOMPARE(beyond.failure().text, SaleBooking::OutOfRangeText);
        // A refusal is told apart from a database error. The kinds are compared as numbers.
        QCOMPARE(int(beyond.failure().kind), int(Booking::FailureKind::Refused));
        QCOMPARE(count(shop, u"销售记录"_s), 0);
        QCOMPARE(count(shop, u"收入记录"_s), 0);
        // The stock is checked as well, so a booking that lowered it before adding up the sum
        // would be noticed.
        QCOMPARE(stockOf(shop, u"BIG"_s), 5);
    }

    // A counter with a scanner and no mouse: each key goes where the focus is, Enter moves the work on.
    void keyboardAloneSells_data() { TestShop::addEngineRows(); }
    void keyboardAloneSells()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addGoods(shop, u"A25"_s, u"25"_s, 5);
        // Its barcode contains "A25", so a scan of that code opens the choice.
        addGoods(shop, u"A250"_s, u"30"_s, 5);
        addMemberType(shop, u"银卡"_s, 0.9, false);
        addMember(shop, u"M01"_s, u"银卡"_s, u"100"_s, 0);
        MessageLog messages;
        ModalLog modals;
        TSaleFm desk;
        desk.show();
        // Keys are sent to whatever has the focus, so the window must be active before the first
        // one.
        QVERIFY(QTest::qWaitForWindowActive(&desk));
        QCOMPARE(desk.focusWidget(), box(&desk, u"条形码"_s));
        // Tab: 数量, 折扣, the card box; Enter reads the card and goes back to the barcode.
        keysAtFocus(&desk, {}, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab});
        keysAtFocus(&desk, u"M01"_s);
        QCOMPARE(desk.focusWidget(), box(&desk, u"条形码"_s));
        // "A25" is also inside "A250": the choice, where Down and Enter take the second one.
        modals.onNext(byKeys({}, {Qt::Key_Down, Qt::Key_Return}));
        keysAtFocus(&desk, u"A25"_s);
        QCOMPARE(lineTexts(desk, 0).first(), u"A250"_s);
        // Escape leaves the choice without a new line.
        modals.onNext(byKeys({}, {Qt::Key_Escape}));
        keysAtFocus(&desk, u"A25"_s);
        // The text stays selected after the cancelled choice, so the next scan writes over it.
        QCOMPARE(box(&desk, u"条形码"_s)->selectedText(), u"A25"_s);
        QCOMPARE(desk.cart().size(), 1);
        // Tab to the cart: Enter changes the line total.
        modals.onNext(byKeys(u"50"_s, {Qt::Key_Return}));
        // Four Tabs lead from the barcode past the quantity, the factor and the card to the cart,
        // where Return opens the total of the current line.
        keysAtFocus(&desk, {}, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return});
        QCOMPARE(desk.headerText(u"合计"_s), u"50"_s);
        // On to "销售": Enter asks, Yes, "完成!", and the desk waits for the next scan.
        messages.answer(true);
        keysAtFocus(&desk, {}, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab,
                                Qt::Key_Return});
        // The question and the closing message are recorded by the message log, so the list of
        // windows holds just the two choices and the total dialog.
        QCOMPARE(modals.opened(), (QStringList{u"TSaleGoodsChoiceFm"_s, u"TSaleGoodsChoiceFm"_s,
                                               u"TSalePriceXiuGaiFm"_s}));
        QCOMPARE(messages.texts(), (QStringList{u"您确定要销售这些商品? "_s, u"完成!"_s}));
        QCOMPARE(stockOf(shop, u"A250"_s), 4);
        // Points follow the changed total of 50 and not the price of 30.
        QCOMPARE(pointsOf(shop, u"M01"_s), 50);
        QVERIFY(desk.cart().isEmpty());
        // The focus is back where the next scan has to arrive, with no mouse used.
        QCOMPARE(desk.focusWidget(), box(&desk, u"条形码"_s));
    }

    void stockRunsOut_data() { TestShop::addEngineRows(); }
    void stockRunsOut()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addGoods(shop, u"LAST"_s, u"8"_s, 1);
        MessageLog messages;
        TSaleFm desk;
        desk.show();
        enter(&desk, u"条形码"_s, u"LAST"_s);
        // The search is made before the sale and again after it, with the same barcode and
        // different outcomes.
        messages.answer(true);
        QVERIFY(desk.sell());
        QCOMPARE(stockOf(shop, u"LAST"_s), 0);
        enter(&desk, u"条形码"_s, u"LAST"_s);
        // At a stock of 0 the goods are no longer found, although their row still exists.
        QCOMPARE(messages.last(), u"没有找到该商品信息,请检查输入的信息是否正确!"_s);
        QVERIFY(desk.cart().isEmpty());
    }

    // Two counters with the same preview number, the last copy of one goods item and one card:
    // each sale counts against what is stored, and each gets its own order number.
    void twoCountersSellTheLastItemFromOneCard_data() { TestShop::addEngineRows(); }
    void twoCountersSellTheLastItemFromOneCard()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addMember(shop, u"M01"_s, u"散客"_s, u"30"_s, 0);
        addGoods(shop, u"LAST"_s, u"20"_s, 1);
        MessageLog messages;
        // Both desks are filled before either sells, so both show number 1 and both have read the
        // balance of 30 and the stock of 1.
        TSaleFm first, second;
        for (TSaleFm *desk : {&first, &second}) {
            desk->show();
            enter(desk, u"会员卡号"_s, u"M01"_s);
            enter(desk, u"条形码"_s, u"LAST"_s);
            paymentBox(*desk)->setCurrentText(SaleBooking::CardPayment);
            QCOMPARE(desk->headerText(u"单据号"_s), u"1"_s);
        }
        // Clears whatever came up while the two desks were filled, before the answers are queued.
        messages.clear();
        messages.answer(true);
        // The desk opened second sells first and takes number 1, which leaves the other desk with
        // a preview that is out of date.
        QVERIFY(second.sell());
        messages.answer(true);
        QVERIFY(first.sell());
        // One box, with the number used in it.
        QCOMPARE(messages.last(), u"完成! 单据号 1 已被其他柜台使用，本单的单据号是 2。"_s);
        // Stock and balance may go below zero; both sales are in them.
        QCOMPARE(stockOf(shop, u"LAST"_s), -1);
        // 30 less 20 less 20, so the second sale was taken from the stored balance and not from
        // the 30 on the desk.
        QCOMPARE(balanceOf(shop, u"M01"_s), u"-10"_s);
        // Both sales of 20 gave their points.
        QCOMPARE(pointsOf(shop, u"M01"_s), 40);
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 销售单号 from 销售记录 order by id"_s));
        QStringList numbers;
        while (q.next())
            numbers.append(q.value(0).toString());
        QCOMPARE(numbers, (QStringList{u"1"_s, u"2"_s}));
        QCOMPARE(shop.scalar(u"select 销售单号 from 系统信息"_s).toString(), u"2"_s);
        // The first desk used number 2 and now shows the one after it.
        QCOMPARE(first.headerText(u"单据号"_s), u"3"_s);
    }

    // The member row is the last write of a sale: when it fails, nothing of the sale is left.
    // A long cart is written in several statements of many lines; all of it is one sale, and goods
    // whose barcode stands more than once lose stock on the row of the line's 商品id only.
    void longSaleBookingEveryLine_data() { TestShop::addEngineRows(); }
    void longSaleBookingEveryLine()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addGoods(shop, u"A"_s, u"2"_s, 100);
        addGoods(shop, u"T"_s, u"3"_s, 100);
        // The id of the second T is kept; barcode and price are the same as the first one's, so
        // nothing else tells them apart.
        const qint64 secondT = addGoods(shop, u"T"_s, u"3"_s, 100);
        // A third T whose stock was never counted. It is not offered in the choice, and its null
        // must still be a null after the sale.
        QVERIFY(shop.exec(u"insert into 销售库 (条形码, 商品名称, 商品类型, 定价, 库存, 存放位置) "
                          "values ('T', '未清点', '普通', 0, null, '默认位置')"_s));
        MessageLog messages;
        ModalLog modals;
        TSaleFm desk;
        desk.show();
        // Even lines scan A, odd lines T, so each gets 35 of the 70 lines.
        for (int line = 0; line < 70; ++line) {
            // T needs an answer on every scan, because two goods with stock share the barcode. Row
            // 1 is the second of them.
            if (line % 2)
                modals.onNext(pickGoods(1));   // the second "T"
            enter(&desk, u"条形码"_s, line % 2 ? u"T"_s : u"A"_s);
        }
        QCOMPARE(desk.cart().size(), 70);
        messages.answer(true);
        QVERIFY(desk.sell());
        QCOMPARE(count(shop, u"销售记录"_s), 70);
        // All statements of the booking carry one order number; a sale split into several would
        // show more.
        QCOMPARE(shop.scalar(u"select count(distinct 销售单号) from 销售记录"_s).toInt(), 1);
        // The 35 T lines kept the id chosen in the dialog and not just the barcode.
        QCOMPARE(shop.scalar(u"select count(*) from 销售记录 where 商品id = ?"_s, {secondT}).toInt(), 35);
        QCOMPARE(stockOf(shop, u"A"_s), 65);
        // The lowest 商品id comes first, so this is the first T. It has lost nothing although its
        // barcode was sold 35 times.
        QCOMPARE(shop.scalar(u"select 库存 from 销售库 where 条形码 = 'T' order by 商品id"_s).toInt(), 100);
        // 100 less 35, taken from the chosen row alone.
        QCOMPARE(shop.scalar(u"select 库存 from 销售库 where 商品id = ?"_s, {secondT}).toInt(), 65);
        QCOMPARE(shop.scalar(u"select count(*) from 销售库 where 商品名称 = '未清点' and 库存 is null"_s).toInt(), 1);
        // 35 at 2 and 35 at 3: 70 + 105 = 175.
        QCOMPARE(moneyText(shop.scalar(u"select 金额 from 收入记录"_s)), u"175"_s);
        QCOMPARE(desk.headerText(u"单据号"_s), u"2"_s);
    }

    void failedCommitWritesNothing_data() { TestShop::addEngineRows(); }
    void failedCommitWritesNothing()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addMember(shop, u"M01"_s, u"散客"_s, u"30"_s, 0);
        addGoods(shop, u"A"_s, u"20"_s, 4);
        addGoods(shop, u"B"_s, u"5"_s, 4);
        MessageLog messages;
        TSaleFm desk;
        desk.show();
        enter(&desk, u"会员卡号"_s, u"M01"_s);
        enter(&desk, u"条形码"_s, u"A"_s);
        enter(&desk, u"条形码"_s, u"B"_s);
        // The table goes after the card was read, so the desk is ready to sell and the booking
        // fails when it comes to the member. By then the lines, the stock and the income have been
        // written in the same transaction.
        QVERIFY(QSqlQuery(shop.db()).exec(u"drop table 会员库"_s));
        messages.answer(true);
        QVERIFY(!desk.sell());
        // A failed statement is shown as an error, unlike a refusal by a rule.
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Error);
        // Every earlier write of the sale is checked in turn: the stock of both goods, the sale
        // lines, the income and the counter.
        QCOMPARE(stockOf(shop, u"A"_s), 4);
        QCOMPARE(stockOf(shop, u"B"_s), 4);
        QCOMPARE(count(shop, u"销售记录"_s), 0);
        QCOMPARE(count(shop, u"收入记录"_s), 0);
        QCOMPARE(shop.scalar(u"select 销售单号 from 系统信息"_s).toString(), u"0"_s);
        // The cart and the card stay on the desk, so the operator can try again without scanning
        // everything anew.
        QCOMPARE(desk.cart().size(), 2);
        QCOMPARE(desk.cardNumber(), u"M01"_s);
    }

    // Stock back; points down; the balance up only for a sale paid from the card.
    void returnRestoresStockPointsAndBalance_data()
    {
        // The way is the text the window shows for the refund and also stores. The balance is what
        // the card of M01 holds afterwards.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("balance");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            const QByteArray e = engine.toUtf8() + ' ';
            // The test refunds 20, so a card-paid sale lifts the balance from 100 to 120. In the
            // other two rows the refund is cash and the balance stays.
            QTest::newRow(e + "card paid") << engine << u"M01"_s << u"卡内扣除"_s << u"返还卡内"_s << u"120"_s;
            QTest::newRow(e + "cash paid") << engine << u"M01"_s << u"现金支付"_s << u"现金返还"_s << u"100"_s;
            QTest::newRow(e + "walk-in") << engine << u"散客"_s << u"现金支付"_s << u"现金返还"_s << u"100"_s;
        }
    }
    void returnRestoresStockPointsAndBalance()
    {
        QFETCH(QString, engine);
        QFETCH(QString, card);
        QFETCH(QString, payment);
        QFETCH(QString, way);
        QFETCH(QString, balance);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addMember(shop, u"M01"_s, u"散客"_s, u"100"_s, 50);
        const qint64 goods = addGoods(shop, u"A"_s, u"12.5"_s, 4, u"小说"_s);
        // A sale of three at 12.5, total 37.5, written with its listed price, factor and operator,
        // which the shorter addSoldLine leaves out.
        QVERIFY(shop.exec(u"insert into 销售记录 (销售单号, 商品id, 条形码, 商品名称, 定价, 销售单价, 数量, 折扣, 合计, "
                          "会员卡号, 姓名, 日期, 支付方式, 管理员) values ('7', ?, 'A', '小说', ?, ?, 3, 1, ?, ?, ?, ?, ?, '甲')"_s,
                          {goods, units(u"12.5"_s), units(u"12.5"_s), units(u"37.5"_s), card,
                           card == u"散客"_s ? card : u"会员M01"_s, Noon.addDays(-2), payment}));
        // Kept to check that the return row points at this sale line.
        const qint64 saleId = shop.scalar(u"select id from 销售记录"_s).toLongLong();
        StoppedClock clock(Noon);
        MessageLog messages;
        TCustomerRefundFm refund;
        QCOMPARE(refund.windowTitle(), u"顾客退货"_s);
        // The values a new window starts with, before any line is found.
        QCOMPARE(box(&refund, u"退货数量"_s)->text(), u"1"_s);
        QCOMPARE(box(&refund, u"退还金额"_s)->text(), u"0"_s);
        QCOMPARE(box(&refund, u"退还方式"_s)->text(), u"现金返还"_s);
        // Typed and Enter: the search runs.
        refund.show();
        // Typed key by key and with blanks around the barcode, which the search has to trim.
        keys(box(&refund, u"条形码"_s), u" A "_s);
        QTest::keyClick(box(&refund, u"条形码"_s), Qt::Key_Return);
        QCOMPARE(refund.grid()->rowCount(), 1);
        // The search fills the boxes from the line found: all three pieces and the line total.
        QCOMPARE(box(&refund, u"退货数量"_s)->text(), u"3"_s);
        QCOMPARE(box(&refund, u"退还金额"_s)->text(), u"37.5"_s);
        // The way follows from how the sale was paid and not from who the customer is: the
        // cash-paid member gets cash.
        QCOMPARE(box(&refund, u"退还方式"_s)->text(), way);
        type(&refund, u"退货数量"_s, u"1"_s);
        // A change of the quantity works the amount out again: one piece at 12.5.
        QCOMPARE(box(&refund, u"退还金额"_s)->text(), u"12.5"_s);
        // The operator may then overwrite the amount, here with more than the piece cost, and the
        // typed 20 is what gets booked.
        type(&refund, u"退还金额"_s, u"20"_s);
        messages.answer(true);
        QVERIFY(refund.TuiHuo());
        QCOMPARE(messages.texts(), (QStringList{u"您确定退的是: \" 小说\""_s, u"完成!"_s}));

        QCOMPARE(stockOf(shop, u"A"_s), 5);
        QCOMPARE(balanceOf(shop, u"M01"_s), balance);
        // The member loses 20 points, the amount refunded. For the walk-in sale M01 is not
        // involved and keeps all 50.
        QCOMPARE(pointsOf(shop, u"M01"_s), card == u"M01"_s ? 30 : 50);
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 销售记录id, 销售单号, 商品id, 条形码, 商品名称, 数量, 退还金额, 日期, 会员卡号, 姓名, "
                       "管理员, 退还方式 from 退货记录"_s)
                && q.next());
        // The return row names the sale line by its id, which later returns need to count what is
        // already back.
        QCOMPARE(q.value(0).toLongLong(), saleId);
        QCOMPARE(q.value(1).toString(), u"7"_s);
        QCOMPARE(q.value(2).toLongLong(), goods);
        QCOMPARE(q.value(3).toString(), u"A"_s);
        QCOMPARE(q.value(4).toString(), u"小说"_s);
        QCOMPARE(q.value(5).toInt(), 1);
        QCOMPARE(moneyText(q.value(6)), u"20"_s);
        QCOMPARE(q.value(7).toDateTime(), Noon);
        QCOMPARE(q.value(8).toString(), card);
        QCOMPARE(q.value(9).toString(), card == u"散客"_s ? card : u"会员M01"_s);
        QCOMPARE(q.value(10).toString(), u"超级管理员"_s);
        QCOMPARE(q.value(11).toString(), way);
        // One return makes exactly one row.
        QVERIFY(!q.next());
    }

    void returnRefusals_data() { TestShop::addEngineRows(); }
    void returnRefusals()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addMember(shop, u"M01"_s, u"散客"_s, u"100"_s, 50);
        // No goods row has the id 99, as when goods were deleted after they were sold. The two
        // lines differ in price and quantity, so the boxes show which one they were filled from.
        QVERIFY(addSoldLine(shop, {.order = u"1"_s, .goodsId = 99, .barcode = u"GONE"_s, .name = u"旧书"_s,
                                   .unitPrice = u"3"_s, .quantity = 3, .total = u"9"_s, .card = u"M01"_s,
                                   .customer = u"会员M01"_s, .at = Noon.addDays(-3)}));
        QVERIFY(addSoldLine(shop, {.order = u"2"_s, .goodsId = 99, .barcode = u"GONE"_s, .name = u"旧书"_s,
                                   .unitPrice = u"4"_s, .quantity = 2, .total = u"8"_s, .card = u"M01"_s,
                                   .customer = u"会员M01"_s, .at = Noon.addDays(-1)}));
        addGoods(shop, u"OTHER"_s, u"3"_s, 4);
        MessageLog messages;

        TCustomerRefundFm refund;
        QVERIFY(!refund.TuiHuo());   // nothing searched yet: the boxes hold 1 and 0
        QCOMPARE(messages.last(), u"请填写退货数量和退还金额!"_s);
        messages.clear();
        // With no text the search returns without a message, so the list checked below holds just
        // the answer to "NONE".
        refund.search();             // empty text: nothing happens
        box(&refund, u"条形码"_s)->setText(u"NONE"_s);
        refund.search();
        QCOMPARE(messages.texts(), QStringList{u"没有找到!"_s});

        // Newest sale first and filled in.
        box(&refund, u"条形码"_s)->setText(u"GONE"_s);
        refund.search();
        QCOMPARE(refund.grid()->rowCount(), 2);
        QCOMPARE(refund.grid()->item(0, 8)->text(), u"2"_s);
        // 8 is the total of the sale made one day ago, so the newer line has filled the boxes.
        QCOMPARE(box(&refund, u"退还金额"_s)->text(), u"8"_s);
        // Moves the boxes to the older line: three pieces for 9.
        refund.fillFrom(1);
        refund.grid()->setCurrentCell(1, 0);
        QCOMPARE(box(&refund, u"退货数量"_s)->text(), u"3"_s);
        QCOMPARE(box(&refund, u"退还金额"_s)->text(), u"9"_s);

        // In each pair one of the two boxes is empty or zero, once with blanks around the zero.
        // Each must be refused with the same text, before any question is asked.
        const QList<std::pair<QString, QString>> unfilled = {
            {u""_s, u"9"_s}, {u"0"_s, u"9"_s}, {u"3"_s, u" 0 "_s}, {u"3"_s, u""_s}};
        for (const auto &[quantity, amount] : unfilled) {
            box(&refund, u"退货数量"_s)->setText(quantity);
            box(&refund, u"退还金额"_s)->setText(amount);
            messages.clear();
            QVERIFY(!refund.TuiHuo());
            QCOMPARE(messages.texts(), QStringList{u"请填写退货数量和退还金额!"_s});
        }
        // The loop left the amount box empty. It follows the quantity again: two at 3 make 6.
        box(&refund, u"退货数量"_s)->setText(u"2"_s);
        // A no to the question writes nothing.
        messages.answer(false);
        QVERIFY(!refund.TuiHuo());
        QCOMPARE(count(shop, u"退货记录"_s), 0);

        // Returned while the goods row is gone: recorded, no stock touched.
        messages.answer(true);
        QVERIFY(refund.TuiHuo());
        QCOMPARE(count(shop, u"退货记录"_s), 1);
        // The other goods have the same price but a different id and barcode, so they must not be
        // raised in place of the missing ones.
        QCOMPARE(stockOf(shop, u"OTHER"_s), 4);
        // The refund of 6 takes 6 points off the 50.
        QCOMPARE(pointsOf(shop, u"M01"_s), 44);

        // Of the 3 sold, 2 are back: 2 more are refused and nothing is written; 1 more is taken.
        TCustomerRefundFm again;
        box(&again, u"条形码"_s)->setText(u"GONE"_s);
        again.search();
        again.grid()->setCurrentCell(1, 0);
        again.fillFrom(1);
        box(&again, u"退货数量"_s)->setText(u"2"_s);
        messages.clear();
        messages.answer(true);
        {
            // While the refusal is on screen, another counter writes the sale rows: no lock is held.
            WriteWhileShown meanwhile(messages, shop, u"update 销售记录 set 数量 = 数量"_s);
            // The helper runs its update while the message is open and records whether it was
            // written. A transaction still open at that time would block it or make it fail.
            QVERIFY(!again.TuiHuo());
            QVERIFY(meanwhile.written);
            QCOMPARE(meanwhile.error, QString());
        }
        QCOMPARE(messages.last(), u"退货数量超过可退数量! 该销售记录已退 2 件, 最多还可退 1 件。"_s);
        // The first return is still the only row, and the points are still 44.
        QCOMPARE(count(shop, u"退货记录"_s), 1);
        QCOMPARE(pointsOf(shop, u"M01"_s), 44);
        // One piece is exactly what is left, so the limit itself is allowed.
        box(&again, u"退货数量"_s)->setText(u"1"_s);
        messages.answer(true);
        QVERIFY(again.TuiHuo());
        QCOMPARE(count(shop, u"退货记录"_s), 2);
        // All three pieces sold are back, and the refused two are not among them.
        QCOMPARE(shop.scalar(u"select sum(数量) from 退货记录"_s).toInt(), 3);
    }

    // The boxes follow the current line however it moved, and the return is booked against that line.
    // Enter searches only in the barcode box, which has the focus when the window opens; letter case
    // does not matter to the search.
    void returnFollowsTheCurrentLine_data() { TestShop::addEngineRows(); }
    void returnFollowsTheCurrentLine()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addMember(shop, u"M01"_s, u"散客"_s, u"100"_s, 50);
        const qint64 goods = addGoods(shop, u"AB"_s, u"12.5"_s, 4);
        // The older line was paid from the card and belongs to M01.
        QVERIFY(addSoldLine(shop, {.order = u"1"_s, .goodsId = goods, .barcode = u"AB"_s, .name = u"小说"_s,
                                   .unitPrice = u"12.5"_s, .quantity = 3, .total = u"37.5"_s, .card = u"M01"_s,
                                   .customer = u"会员M01"_s, .at = Noon.addDays(-2), .payment = u"卡内扣除"_s}));
        // The newer line is a cash sale to a walk-in customer. It differs from the other in
        // quantity, amount and way, so a box left over from the wrong line shows.
        QVERIFY(addSoldLine(shop, {.order = u"2"_s, .goodsId = goods, .barcode = u"AB"_s, .name = u"小说"_s,
                                   .unitPrice = u"20"_s, .quantity = 1, .total = u"20"_s, .at = Noon.addDays(-1)}));
        // The id of the card sale, compared with the return row at the end.
        const qint64 cardSale = shop.scalar(u"select id from 销售记录 where 销售单号 = '1'"_s).toLongLong();
        StoppedClock clock(Noon);
        MessageLog messages;
        TCustomerRefundFm refund;
        refund.show();
        // Without an active window the focus checks and the keys that follow would have no target.
        QVERIFY(QTest::qWaitForWindowActive(&refund));
        QCOMPARE(refund.focusWidget(), box(&refund, u"条形码"_s));
        // Typed in lower case against the stored "AB".
        keysAtFocus(&refund, u"ab"_s);
        QCOMPARE(refund.grid()->rowCount(), 2);
        QCOMPARE(box(&refund, u"退货数量"_s)->text(), u"1"_s);
        QCOMPARE(box(&refund, u"退还金额"_s)->text(), u"20"_s);
        QCOMPARE(box(&refund, u"退还方式"_s)->text(), u"现金返还"_s);

        // Down in the grid: the older, card-paid line.
        refund.grid()->setFocus();
        QTest::keyClick(refund.grid(), Qt::Key_Down);
        QCOMPARE(refund.grid()->currentRow(), 1);
        QCOMPARE(box(&refund, u"退货数量"_s)->text(), u"3"_s);
        QCOMPARE(box(&refund, u"退还金额"_s)->text(), u"37.5"_s);
        QCOMPARE(box(&refund, u"退还方式"_s)->text(), u"返还卡内"_s);

        // Enter in 退货数量 searches nothing again: what was typed stays.
        box(&refund, u"退货数量"_s)->setFocus();
        // Selected first, so that the typed 2 replaces the 3 and does not become 32 or 23.
        box(&refund, u"退货数量"_s)->selectAll();
        keysAtFocus(&refund, u"2"_s);
        QCOMPARE(box(&refund, u"退货数量"_s)->text(), u"2"_s);
        // Two at 12.5. Had Enter started the search again, the first line's 20 would be back here
        // and row 0 would be current.
        QCOMPARE(box(&refund, u"退还金额"_s)->text(), u"25"_s);
        QCOMPARE(refund.grid()->currentRow(), 1);
        QCOMPARE(messages.texts(), QStringList());

        // Enter on the focused 退货 presses it: the return of that line, onto the card.
        QPushButton *giveBack = nullptr;
        // Keeps the button whose caption matches and passes over the others.
        for (QPushButton *b : refund.findChildren<QPushButton *>())
            giveBack = b->text() == u"退货"_s ? b : giveBack;
        // The button needs the focus, since the Enter key is meant to press it and not to search.
        giveBack->setFocus();
        messages.answer(true);
        QTest::keyClick(giveBack, Qt::Key_Return);
        QCOMPARE(messages.texts(), (QStringList{u"您确定退的是: \" 小说\""_s, u"完成!"_s}));
        // The return is booked on the line that was current and not on the newest one.
        QCOMPARE(shop.scalar(u"select 销售记录id from 退货记录"_s).toLongLong(), cardSale);
        QCOMPARE(shop.scalar(u"select 退还方式 from 退货记录"_s).toString(), u"返还卡内"_s);
        // The refund of 25 went onto the card: 100 + 25.
        QCOMPARE(balanceOf(shop, u"M01"_s), u"125"_s);
        // Two pieces came back to the 4 in stock.
        QCOMPARE(stockOf(shop, u"AB"_s), 6);
    }

    // After part of a line came back, the boxes offer what is left of it, and more than that is refused
    // before the question.
    void returnOffersWhatIsLeft_data() { TestShop::addEngineRows(); }
    void returnOffersWhatIsLeft()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const qint64 goods = addGoods(shop, u"A"_s, u"12.5"_s, 4);
        // The total is 37.4 although three at 12.5 make 37.5, so the two ways of finding the
        // amount give different numbers.
        QVERIFY(addSoldLine(shop, {.order = u"1"_s, .goodsId = goods, .barcode = u"A"_s, .name = u"小说"_s,
                                   .unitPrice = u"12.5"_s, .quantity = 3, .total = u"37.4"_s, .at = Noon.addDays(-1)}));
        MessageLog messages;
        // Used for both windows, so they start from the same search.
        const auto search = [](TCustomerRefundFm &window) {
            box(&window, u"条形码"_s)->setText(u"A"_s);
            window.search();
        };
        {
            // The first window is gone before the second is opened, and nothing but the tables
            // links the two.
            TCustomerRefundFm refund;
            search(refund);
            // Nothing back yet: the line total as sold.
            QCOMPARE(box(&refund, u"退货数量"_s)->text(), u"3"_s);
            QCOMPARE(box(&refund, u"退还金额"_s)->text(), u"37.4"_s);
            // One piece is returned, and the amount follows at 12.5.
            box(&refund, u"退货数量"_s)->setText(u"1"_s);
            messages.answer(true);
            QVERIFY(refund.TuiHuo());
        }
        TCustomerRefundFm again;
        search(again);
        QCOMPARE(box(&again, u"退货数量"_s)->text(), u"2"_s);
        // For the rest the amount is worked out from the unit price: two at 12.5 are 25, and not
        // 37.4 less 12.5, which would be 24.9.
        QCOMPARE(box(&again, u"退还金额"_s)->text(), u"25"_s);
        box(&again, u"退货数量"_s)->setText(u"3"_s);
        messages.clear();
        // No answer is queued here, because the refusal has to come before the question.
        QVERIFY(!again.TuiHuo());
        // The text tells both numbers: one piece is back and two of the three are left.
        QCOMPARE(messages.texts(), QStringList{u"退货数量超过可退数量! 该销售记录已退 1 件, 最多还可退 2 件。"_s});
        QCOMPARE(count(shop, u"退货记录"_s), 1);
    }

    // The return is one write: when its last statement fails, the return row and stock stay as they were.
    void failedReturnWritesNothing_data() { TestShop::addEngineRows(); }
    void failedReturnWritesNothing()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const qint64 goods = addGoods(shop, u"A"_s, u"5"_s, 1);
        // Paid from a card, so the return has to write to the member table as well.
        QVERIFY(addSoldLine(shop, {.order = u"1"_s, .goodsId = goods, .barcode = u"A"_s, .name = u"a"_s,
                                   .unitPrice = u"5"_s, .quantity = 1, .total = u"5"_s, .card = u"M01"_s,
                                   .customer = u"m"_s, .at = Noon, .payment = u"卡内扣除"_s}));
        MessageLog messages;
        TCustomerRefundFm refund;
        box(&refund, u"条形码"_s)->setText(u"A"_s);
        refund.search();
        // Dropped after the search, so the line is filled in and the failure comes during the
        // return itself.
        QVERIFY(QSqlQuery(shop.db()).exec(u"drop table 会员库"_s));
        messages.answer(true);
        QVERIFY(!refund.TuiHuo());
        // Shown as an error and not as one of the window's refusals.
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Error);
        QCOMPARE(count(shop, u"退货记录"_s), 0);
        // The piece that would have come back is not in the stock: 1 and not 2.
        QCOMPARE(stockOf(shop, u"A"_s), 1);
    }

    // A counter that holds no number, or no row to hold it: the desk says so when it opens and the
    // commit refuses the same way, with nothing written (the data file took such a counter for 0).
    void counterWithoutANumberStopsTheSale_data()
    {
        // setUp is the statement that spoils the counter, and text is the message expected both on
        // opening and on selling.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("text");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            const QByteArray e = engine.toUtf8() + ' ';
            QTest::newRow(e + "no number") << engine << u"update 系统信息 set 销售单号 = 'A7'"_s
                                           << u"\"A7\" 不是有效的整数!"_s;
            // An empty text is treated like any other text that is no number; it is not taken for
            // 0.
            QTest::newRow(e + "empty") << engine << u"update 系统信息 set 销售单号 = ''"_s << u"\"\" 不是有效的整数!"_s;
            QTest::newRow(e + "no row") << engine << u"delete from 系统信息"_s << OrderCounter::NoRowText;
        }
    }
    void counterWithoutANumberStopsTheSale()
    {
        QFETCH(QString, engine);
        QFETCH(QString, setUp);
        QFETCH(QString, text);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addGoods(shop, u"A25"_s, u"25"_s, 5);
        // Run before the desk is made, because the desk reads the counter when it opens.
        QVERIFY(shop.exec(setUp));
        MessageLog messages;
        TSaleFm desk;
        desk.show();
        QCOMPARE(messages.texts(), QStringList{text});
        // No number is shown when none can be worked out.
        QCOMPARE(desk.headerText(u"单据号"_s), QString());
        // Goods can still be put into the cart; it is the booking that stops.
        enter(&desk, u"条形码"_s, u"A25"_s);
        messages.answer(true);
        QVERIFY(!desk.sell());
        // The booking reads the counter again and ends with the same text as the opening did.
        QCOMPARE(messages.last(), text);
        // Lines, income and stock are all untouched, so the counter is settled before anything of
        // the sale remains.
        QCOMPARE(count(shop, u"销售记录"_s), 0);
        QCOMPARE(count(shop, u"收入记录"_s), 0);
        QCOMPARE(stockOf(shop, u"A25"_s), 5);
    }

    // Points are counted over a sale's total with the fraction dropped; a sale returned a unit at a
    // time, over two lines, gives back exactly the points it gave.
    void returnUnitByUnitGivesBackExactlyThePoints_data() { TestShop::addEngineRows(); }
    void returnUnitByUnitGivesBackExactlyThePoints()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addMember(shop, u"M01"_s, u"散客"_s, u"100"_s, 7);
        const qint64 goods = addGoods(shop, u"B"_s, u"16.915"_s, 10);
        // Two lines of three at 16.915 each, 50.745 a line and 101.49 for the order. Both carry
        // order number 3, which makes them one sale.
        for (int line = 0; line < 2; ++line) {
            QVERIFY(addSoldLine(shop, {.order = u"3"_s, .goodsId = goods, .barcode = u"B"_s, .name = u"b"_s,
                                       .unitPrice = u"16.915"_s, .quantity = 3, .total = u"50.745"_s,
                                       .card = u"M01"_s, .customer = u"m"_s, .at = Noon}));
        }
        // What the desk gave for the sale of 101.49: 101 points.
        QVERIFY(shop.exec(u"update 会员库 set 会员积分 = 会员积分 + 101"_s));
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select * from 销售记录 order by id"_s));
        QList<QSqlRecord> lines;
        // The records are copied out, because each return needs its whole sale line.
        while (q.next())
            lines.append(q.record());
        // Ends the query, so that no open read is left when the returns begin to write.
        q.finish();
        // The points taken follow the sum refunded so far with its fraction dropped: 16.915 gives
        // 16, 33.83 gives 33, 50.745 gives 50, up to 101.49 with 101. Dropping the fraction for
        // each unit alone would take 6 * 16 = 96 and leave 5 too many.
        const QList<qint64> expected = {92, 75, 58, 41, 24, 7};   // 16 back, then 17 each
        for (int unit = 0; unit < 6; ++unit) {
            // The first three units come from the first line and the next three from the second,
            // so the sum has to run over the order and not over the line.
            const auto written = CustomerReturn::write(
                shop.db(), {lines[unit / 3], 1, *Money::parse(u"16.915"_s), u"超级管理员"_s, Noon});
            QVERIFY2(written.ok(), qPrintable(written.failure().text));
            QCOMPARE(pointsOf(shop, u"M01"_s), expected[unit]);
        }
    }

    // What the amount box of 顾客退货 will not take, pasted or put there, is no refund.
    void refundTakesNoNegativeAmount()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addMember(shop, u"M01"_s, u"散客"_s, u"100"_s, 50);
        const qint64 goods = addGoods(shop, u"A"_s, u"20"_s, 1);
        QVERIFY(addSoldLine(shop, {.order = u"1"_s, .goodsId = goods, .barcode = u"A"_s, .name = u"a"_s,
                                   .unitPrice = u"20"_s, .quantity = 1, .total = u"20"_s, .card = u"M01"_s,
                                   .customer = u"m"_s, .at = Noon, .payment = u"卡内扣除"_s}));
        MessageLog messages;
        TCustomerRefundFm refund;
        box(&refund, u"条形码"_s)->setText(u"A"_s);
        refund.search();
        QLineEdit *amount = box(&refund, u"退还金额"_s);
        // All is selected, so a paste that was accepted would replace the whole amount.
        amount->selectAll();
        QGuiApplication::clipboard()->setText(u"-20"_s);
        amount->paste();
        // A paste goes through the validator of the box, which rejects the minus sign and keeps
        // the old text.
        QCOMPARE(amount->text(), u"20"_s);
        // setText does not ask the validator, so now the check in TuiHuo has to hold.
        amount->setText(u"-20"_s);
        messages.answer(true);
        QVERIFY(!refund.TuiHuo());
        // The refusal is the only message, so the question was never asked although a yes was
        // queued for it.
        QCOMPARE(messages.texts(), QStringList{u"请填写退货数量和退还金额!"_s});
        QCOMPARE(count(shop, u"退货记录"_s), 0);
        // A negative refund would have lowered the balance and raised the points; neither has
        // moved.
        QCOMPARE(balanceOf(shop, u"M01"_s), u"100"_s);
        QCOMPARE(pointsOf(shop, u"M01"_s), 50);
    }

    // Tab leaves the list of 顾客退货 for the next box and moves no selection; so does Ctrl+Tab.
    void tabLeavesTheReturnList()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const qint64 goods = addGoods(shop, u"A"_s, u"5"_s, 1);
        // Three sales a second apart give a fixed order and a middle row with a neighbour on
        // either side, so a selection moving in either direction would be seen.
        for (const QString &order : {u"1"_s, u"2"_s, u"3"_s}) {
            QVERIFY(addSoldLine(shop, {.order = order, .goodsId = goods, .barcode = u"A"_s, .name = u"a"_s,
                                       .unitPrice = u"5"_s, .quantity = 1, .total = u"5"_s,
                                       .at = Noon.addSecs(order.toInt()), .payment = u"现金支付"_s}));
        }
        MessageLog messages;
        TCustomerRefundFm refund;
        // The focus is asked from the application below, which knows it only for an active window.
        QVERIFY(showActive(&refund));
        box(&refund, u"条形码"_s)->setText(u"A"_s);
        refund.search();
        // Both ways of pressing Tab start from the same place: the focus in the list and the
        // middle row selected.
        for (const auto modifier : {Qt::NoModifier, Qt::ControlModifier}) {
            refund.grid()->setFocus();
            refund.grid()->selectRow(1);
            QTest::keyClick(refund.grid(), Qt::Key_Tab, modifier);
            QCOMPARE(refund.grid()->currentRow(), 1);
            QWidget *focused = QApplication::focusWidget();
            // The focus has to be on a box or a button, which the list is not. On failure the
            // class that has the focus is named; with no focus at all both casts give null.
            QVERIFY2(qobject_cast<QLineEdit *>(focused) || qobject_cast<QPushButton *>(focused),
                     focused ? focused->metaObject()->className() : "nothing");
        }
    }

    // The sales desk offers the ways of the list only; every way but the card books the income under
    // its way, a way not in the list is refused, and the income statistics total each way.
    void paymentWaysOfTheList_data() { TestShop::addEngineRows(); }
    void paymentWaysOfTheList()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addGoods(shop, u"A25"_s, u"25"_s, 10);
        // Added before the desk is made, so that its list of ways includes them.
        QVERIFY(shop.exec(u"insert into 支付方式 (名称) values ('微信支付'), ('支付宝')"_s));
        // A row booked before the ways were named: cash.
        QVERIFY(shop.exec(u"insert into 收入记录 (项目, 金额, 日期, 会员卡号, 会员姓名) values ('商品销售', ?, ?, '散客', '散客')"_s,
                          {units(u"3"_s), Noon}));
        StoppedClock clock(Noon);
        MessageLog messages;
        TSaleFm desk;
        desk.show();
        QComboBox *payment = paymentBox(desk);
        // A list that cannot be typed into lets the operator choose its entries and nothing else.
        QVERIFY(!payment->isEditable());
        QStringList offered;
        for (int i = 0; i < payment->count(); ++i)
            offered.append(payment->itemText(i));
        // Cash and card come first, then the two added ways in the order they were inserted.
        QCOMPARE(offered, (QStringList{u"现金支付"_s, u"卡内扣除"_s, u"微信支付"_s, u"支付宝"_s}));
        // One way is used twice, so the statistics have something to add up. It is set again for
        // each sale.
        for (const QString &way : {u"微信支付"_s, u"现金支付"_s, u"微信支付"_s}) {
            enter(&desk, u"条形码"_s, u"A25"_s);
            payment->setCurrentText(way);
            messages.answer(true);
            QVERIFY(desk.sell());
        }
        QSqlQuery q(shop.db());
        // The row without a way is left out, which leaves the three sales of the desk in their
        // order.
        QVERIFY(q.exec(u"select 项目, 支付方式, 金额 from 收入记录 where 支付方式 is not null order by id"_s));
        for (const QString &way : {u"微信支付"_s, u"现金支付"_s, u"微信支付"_s}) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), u"商品销售"_s);
            QCOMPARE(q.value(1).toString(), way);
            QCOMPARE(moneyText(q.value(2)), u"25"_s);
        }
        QVERIFY(!q.next());

        SaleBooking::Line line;
        line.barcode = u"A25"_s;
        line.quantity = 1;
        line.total = *Money::parse(u"25"_s);
        // One character short of 现金支付. The desk cannot send such a text, so the booking is called
        // directly.
        const auto typo = SaleBooking::book(shop.db(), {{line}, u"散客"_s, u"散客"_s, u"金支付"_s, u"超级管理员"_s, Noon});
        QVERIFY(!typo.ok());
        QCOMPARE(typo.failure().text, SaleBooking::unknownPaymentText(u"金支付"_s));
        // Three sales from the desk; the income has one row more, the one inserted by hand. The
        // stock fell from 10 to 7.
        QCOMPARE(count(shop, u"销售记录"_s), 3);
        QCOMPARE(count(shop, u"收入记录"_s), 4);
        QCOMPARE(stockOf(shop, u"A25"_s), 7);

        TInComeStatFm stat;
        stat.show();
        // Waits until the window has loaded its data, as the totals are read after that.
        QTRY_VERIFY(stat.grid()->isReady());
        QString error;
        const auto totals = stat.totalsByPayment(&error);
        QVERIFY2(totals, qPrintable(error));
        // The map orders the ways by their text, so the comparison does not depend on the order of
        // the totals.
        QMap<QString, QString> byWay;
        for (const auto &[way, total] : *totals)
            byWay.insert(way, total.toString());
        // The unnamed 3 is added to the cash sale of 25, and the two sales of 25 by the other way
        // make 50. 支付宝 was offered but not used and is missing here.
        QCOMPARE(byWay, (QMap<QString, QString>{{u"现金支付"_s, u"28"_s}, {u"微信支付"_s, u"50"_s}}));
    }

    // Relative changes of stock, balances and points that would leave the range of a stored number
    // are refused before anything stays (the data file kept them as floating-point numbers).
    void changesBeyondTheRangeAreRefused_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("booking");
        QTest::addColumn<QString>("text");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            const QByteArray e = engine.toUtf8() + ' ';
            // A signed 64-bit number ends at 9223372036854775807, so 807 more are possible. On the
            // negative side, 808 less are.
            const QString nearMax = u"9223372036854775000"_s;
            // The top-up is 900000000000000, stored as 9 * 10^18, which fits by itself and goes
            // too far when added to this balance.
            QTest::newRow(e + "top-up") << engine << u"update 会员库 set 卡内金额 = "_s + nearMax << u"topup"_s
                                        << u"卡内金额超出范围!"_s;
            // A total of 5000000 gives as many points, far more than the 807 that still fit.
            QTest::newRow(e + "sale points") << engine << u"update 会员库 set 会员积分 = "_s + nearMax << u"sale"_s
                                             << u"会员积分超出范围!"_s;
            QTest::newRow(e + "card sale") << engine << u"update 会员库 set 卡内金额 = -"_s + nearMax << u"cardsale"_s
                                           << u"卡内金额超出范围!"_s;
            // The sale takes 1000 pieces off a stock that can fall by 808 at most. The return
            // below adds 1000 where 807 fit.
            QTest::newRow(e + "sale stock") << engine << u"update 销售库 set 库存 = -"_s + nearMax << u"sale"_s
                                            << u"库存超出范围!"_s;
            QTest::newRow(e + "return stock") << engine << u"update 销售库 set 库存 = "_s + nearMax << u"return"_s
                                              << u"库存超出范围!"_s;
        }
    }
    void changesBeyondTheRangeAreRefused()
    {
        QFETCH(QString, engine);
        QFETCH(QString, setUp);
        QFETCH(QString, booking);
        QFETCH(QString, text);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addMember(shop, u"M01"_s, u"散客"_s, u"0"_s, 0);
        const qint64 goods = addGoods(shop, u"A"_s, u"5"_s, 10);
        // A line of 1000 pieces at 5000, so its return moves stock by 1000 and money by 5000000,
        // the same amounts as the sale booked below.
        QVERIFY(addSoldLine(shop, {.order = u"1"_s, .goodsId = goods, .barcode = u"A"_s, .name = u"a"_s,
                                   .unitPrice = u"5000"_s, .quantity = 1000, .total = u"5000000"_s,
                                   .card = u"M01"_s, .customer = u"m"_s, .at = Noon}));
        // Comes after the fixtures, because it overwrites the balance, points or stock they were
        // given.
        QVERIFY(shop.exec(setUp));
        // Joins everything a booking could change into one text: balance, points, stock and the
        // number of income, sale and return rows. There is one member and one goods item, so no
        // condition is needed to pick them.
        const auto stored = [&] {
            return shop.scalar(u"select cast(卡内金额 as text) || '/' || cast(会员积分 as text) || '/' || "
                               "(select cast(库存 as text) from 销售库) || '/' || (select count(*) from 收入记录) || "
                               "'/' || (select count(*) from 销售记录) || '/' || (select count(*) from 退货记录) "
                               "from 会员库"_s).toString();
        };
        // Taken after setUp, so the extreme value is part of the state that must remain.
        const QString before = stored();
        SaleBooking::Line line;
        line.barcode = u"A"_s;
        line.goodsId = goods;
        line.quantity = 1000;
        line.total = *Money::parse(u"5000000"_s);
        Booking::Failure failure;
        // The three kinds of booking return different types, so each branch copies its failure out
        // for the common checks at the end.
        if (booking == u"topup"_s) {
            const TopUpBooking::TopUp topUp{.cardNumber = u"M01"_s, .memberName = u"m"_s,
                                            .amount = *Money::parse(u"900000000000000"_s),
                                            .amountText = u"900000000000000"_s, .operatorName = u"甲"_s,
                                            .moment = Noon};
            const auto done = TopUpBooking::book(shop.db(), topUp);
            QVERIFY(!done.ok());
            failure = done.failure();
        } else if (booking == u"return"_s) {
            // The return needs the sale line as a record, read here as it is stored.
            QSqlQuery q(shop.db());
            QVERIFY(q.exec(u"select * from 销售记录"_s) && q.next());
            const auto done = CustomerReturn::write(shop.db(), {q.record(), 1000, line.total, u"甲"_s, Noon});
            QVERIFY(!done.ok());
            failure = done.failure();
        } else {
            // Sale and cardsale share this branch and differ in the way of paying, which decides
            // whether the balance is touched.
            const QString way = booking == u"cardsale"_s ? SaleBooking::CardPayment : SaleBooking::CashPayment;
            const auto done = SaleBooking::book(shop.db(), {{line}, u"M01"_s, u"m"_s, way, u"甲"_s, Noon});
            QVERIFY(!done.ok());
            failure = done.failure();
        }
        QCOMPARE(failure.text, text);
        // The range is checked by the booking, so the outcome is a refusal with its own text and
        // not an error from the database.
        QCOMPARE(int(failure.kind), int(Booking::FailureKind::Refused));
        // One comparison covers all the columns and row counts, so a booking that wrote part of
        // its rows before refusing would fail here.
        QCOMPARE(stored(), before);
    }
};

QTEST_MAIN(TestSaleDesk)
#include "tst_saledesk.moc"

