// The list editor as the operator works it: states, saving, refusals, deleting, closing. Each test
// runs on both engines; the storage-place, medium and goods-type editors stand for the family.
#include "cashbook/ProvideComUt.h"
#include "cashbook/ShouZhiTypeUt.h"
#include "core/Session.h"
#include "core/ShopLists.h"
#include "members/HyTypeUt.h"
#include "platform/CheckedSave.h"
#include "platform/Connection.h"
#include "platform/ListModel.h"
#include "platform/Money.h"
#include "platform/NumberEdit.h"
#include "reference/MediumUt.h"
#include "reference/PlaceUt.h"
#include "reference/SpTypeUt.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"

#include <QAction>
#include <QFormLayout>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Asks the window's actions, not its buttons, and compares the caption exactly. An unknown caption
// gives false just like a disabled command, so a check for "not enabled" means something only if
// the same caption is seen enabled elsewhere, as browseAndEditingStates does for all six.
bool enabled(QWidget *window, const QString &caption)
{
    for (QAction *a : window->findChildren<QAction *>()) {
        if (a->text() == caption)
            return a->isEnabled();
    }
    return false;
}

// The text is joined to the query as it stands, so callers may add a condition, as in 商品类型 where
// 名称 = '新片'.
int count(TestShop &shop, const QString &table)
{
    return shop.scalar(u"select count(*) from "_s + table).toInt();
}

// Reads the name from the list's model, not from the edit box, so a name being typed does not show
// here.
QString shownName(ListEditor *editor, int row)
{
    return editor->model()->nameAt(row);
}

// Makes the database refuse every new row of the table, as a constraint of its own would.
bool refuseInserts(TestShop &shop, const QString &table)
{
    QSqlQuery q(shop.db());
    // The embedded engine takes the refusal inside the trigger itself, while PostgreSQL needs a
    // function for the trigger to call. Both raise the text 不收新行, which
    // databaseRefusalKeepsTheRowPending looks for in the message.
    if (!shop.isPostgres())
        return q.exec(u"create trigger refuse before insert on "_s + table
                      + u" begin select raise(abort, '不收新行'); end"_s);
    return q.exec(u"create function refuse() returns trigger language plpgsql as "
                  "$$ begin raise exception '不收新行'; end $$"_s)
        && q.exec(u"create trigger refuse before insert on "_s + table
                  + u" for each row execute function refuse()"_s);
}

// Drops the trigger, so that inserts go through again; PostgreSQL wants the table named as well.
// The function stays behind there, which does no harm to the inserts, but a second refuseInserts
// in the same shop would find its name taken.
bool acceptInserts(TestShop &shop, const QString &table)
{
    QSqlQuery q(shop.db());
    return q.exec(shop.isPostgres() ? u"drop trigger refuse on "_s + table : u"drop trigger refuse"_s);
}

// A second counter on the same shop: a connection of its own and the goods-type editor on it.
class OtherCounter
{
public:
    explicit OtherCounter(TestShop &shop)
    {
        // Opens the session's own database a second time, under another connection name, so the
        // two editors do not share a connection. If the string cannot be parsed, nothing is
        // opened, ok() gives false and the error text stays empty.
        const auto target = Connection::parse(Session::connectionString(), shop.folder());
        if (target)
            m_db = Connection::open(*target, Name, {}, &m_error);
    }
    // The order matters: Qt wants no user of a connection left when it is removed. The editor
    // holds the database, so it goes first, then the handle kept here, and then the connection is
    // closed by name.
    ~OtherCounter()
    {
        m_editor.reset();
        m_db.reset();
        Connection::close(Name);
    }
    bool ok() const { return m_db.has_value(); }
    const QString &error() const { return m_error; }
    ListEditor *goodsTypes();

private:
    // There is one fixed name, so two of these objects must not exist at the same time.
    static inline const QString Name = QStringLiteral("other-counter");
    // Empty until the connection is open; goodsTypes() reads it without asking, so ok() has to be
    // checked before.
    std::optional<QSqlDatabase> m_db;
    QString m_error;
    std::unique_ptr<ListEditor> m_editor;
};

// The goods-type editor built on a given connection, which the tests need because TSpTypeFm is
// made without one. It edits the same table with the same three boxes, so both editors can hold
// the same row.
class GoodsTypesThere : public ListEditor
{
public:
    explicit GoodsTypesThere(const QSqlDatabase &db)
        : ListEditor({.caption = u"商品类型设置"_s,
                      .db = db,
                      .table = u"商品类型"_s,
                      .columns = listColumnsOf(u"商品类型"_s),
                      .nameColumn = u"名称"_s,
                      .gridColumns = {u"名称"_s, u"每日租金"_s, u"押金"_s},
                      .requiredMessage = u"请填写完整！"_s},
                     nullptr)
    {
        auto *form = new QFormLayout;
        addBox({.column = u"名称"_s, .label = u"名称"_s, .required = true}, form);
        // Without field names the order is column, label, kind, required. Amount makes it a money
        // box, so 8 typed here is stored as 80000.
        addBox({u"每日租金"_s, u"每日租金"_s, ListBox::Kind::Amount, true}, form);
        addBox({u"押金"_s, u"押金"_s, ListBox::Kind::Amount, true}, form);
        layOut(form);
        // Called last, when the boxes and the layout are in place.
        start();
    }
};

// Makes a new editor at each call and drops the one before, so an earlier pointer is no longer
// valid. The object keeps ownership; callers must not delete the editor.
ListEditor *OtherCounter::goodsTypes()
{
    m_editor = std::make_unique<GoodsTypesThere>(*m_db);
    return m_editor.get();
}

// Selects the row as a click would, so its values come into the boxes. The name must be in the
// list.
void selectNamed(ListEditor *editor, const QString &name)
{
    editor->grid()->selectRow(editor->model()->rowNamed(name));
}

// Reads what the list holds for the row, which may differ from the edit boxes while a change is
// pending. saveNoticesAnotherCountersChange needs exactly that difference.
QString shownValue(ListEditor *editor, const QString &name, const QString &column)
{
    ListModel *model = editor->model();
    return model->index(model->rowNamed(name), model->fieldIndex(column)).data().toString();
}

} // namespace

// Each test that needs a database makes its own shop, so no test sees rows of another and the
// order does not matter. Inside a test the shop is declared before the editors, so that it is
// destroyed after them.
class TestListEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numberBoxesTakeOnlyWhatFormsANumber_data()
    {
        QTest::addColumn<NumberEdit::Kind>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // The same keys go into each kind of box. Whole keeps the digits and gives 12345; Decimal
        // also keeps the point and gives 12.345; SignedDecimal also keeps the minus where it was
        // typed and gives 12.3-45. So typing is filtered character by character, and whether the
        // result is a number is not judged there.
        const QString typed = u"1a2 .3-4元,5"_s;
        QTest::newRow("whole") << NumberEdit::Kind::Whole << typed << u"12345"_s;
        QTest::newRow("decimal") << NumberEdit::Kind::Decimal << typed << u"12.345"_s;
        QTest::newRow("signed decimal") << NumberEdit::Kind::SignedDecimal << typed << u"12.3-45"_s;
    }
    void numberBoxesTakeOnlyWhatFormsANumber()
    {
        QFETCH(NumberEdit::Kind, kind);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        NumberEdit edit(kind);
        keys(&edit, typed);
        QCOMPARE(edit.text(), shown);
        // The editing keys must get through the filter as well. From 12345, Backspace leaves 1234,
        // then Home and Delete leave 234, which is the expected text without its first and last
        // character.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QTest::keyClick(&edit, Qt::Key_Home);
        QTest::keyClick(&edit, Qt::Key_Delete);
        QCOMPARE(edit.text(), shown.mid(1).chopped(1));
    }

    // Pasted (Ctrl+V, the middle button) or dropped, a text with a character the box does not take
    // gets no further than typing it would; and a box that holds no sign gives no negative amount,
    // whatever the window put there.
    void numberBoxesRefuseWhatIsPastedOrDropped_data()
    {
        QTest::addColumn<NumberEdit::Kind>("kind");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("amount");   // what money() gives for the text set; empty: nothing
        // The text is refused as a whole: the box keeps 5 and does not become 520 with the sign
        // left out. The last column is empty because money() must give nothing for -20 in a box
        // without a sign.
        QTest::newRow("decimal, negative") << NumberEdit::Kind::Decimal << u"-20"_s << u"5"_s << QString();
        QTest::newRow("decimal, plus") << NumberEdit::Kind::Decimal << u"+20"_s << u"5"_s << QString();
        QTest::newRow("decimal, amount") << NumberEdit::Kind::Decimal << u"20.5"_s << u"520.5"_s << u"20.5"_s;
        // The point keeps 2.5 out of a whole-number box when pasted, yet money() still reads 2.5
        // once the text is set by the program.
        QTest::newRow("whole, point") << NumberEdit::Kind::Whole << u"2.5"_s << u"5"_s << u"2.5"_s;
        QTest::newRow("whole, negative") << NumberEdit::Kind::Whole << u"-2"_s << u"5"_s << QString();
        // Every character is allowed in this kind of box, so the paste goes through and shows
        // 5-20, although that is no number.
        QTest::newRow("signed, negative") << NumberEdit::Kind::SignedDecimal << u"-20"_s << u"5-20"_s << u"-20"_s;
    }
    // Tries the same text in three ways: pasted, dropped, and set by the program. The first two
    // must leave the same text in the box; the third goes past the filter, so there money() is put
    // to the test.
    void numberBoxesRefuseWhatIsPastedOrDropped()
    {
        QFETCH(NumberEdit::Kind, kind);
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        QFETCH(QString, amount);
        NumberEdit edit(kind);
        // After setText the cursor stands at the end, so an accepted paste comes after the 5: 20.5
        // gives 520.5.
        edit.setText(u"5"_s);
        QGuiApplication::clipboard()->setText(pasted);
        edit.paste();
        QCOMPARE(edit.text(), shown);
        edit.setText(u"5"_s);
        QMimeData data;
        data.setText(pasted);
        // A point at the right edge, behind the 5, so that a drop lands where the paste did and
        // the same expected text fits both.
        const QPoint end(edit.width() - 1, edit.height() / 2);
        // No real drag takes place, so the events are sent by hand, the enter event before the
        // drop as in a real one.
        QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&edit, &enter);
        QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&edit, &drop);
        QCOMPARE(edit.text(), shown);
        edit.setText(pasted);
        const std::optional<Money> money = edit.money();
        // No amount is compared as an empty string, which is how the data rows write it.
        QCOMPARE(money ? money->toString() : QString(), amount);
    }

    // addEngineRows supplies the engine column that the test fetches, so the test runs once for
    // each engine. The tests below that need both engines do the same.
    void browseAndEditingStates_data() { TestShop::addEngineRows(); }
    void browseAndEditingStates()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TSpTypeFm editor;
        QCOMPARE(editor.windowTitle(), u"商品类型设置"_s);
        // A new shop has one goods type, 普通 with a rent of 1 and a deposit of 0. Its values must
        // be in the boxes right after opening, without a click.
        QCOMPARE(box(&editor, u"名称"_s)->text(), u"普通"_s);
        QCOMPARE(box(&editor, u"每日租金"_s)->text(), u"1"_s);
        QCOMPARE(box(&editor, u"押金"_s)->text(), u"0"_s);
        // The browsing state, checked on opening and again after 取消. A failed check inside the
        // lambda leaves just the lambda: the failure is recorded, but the rest of the test still
        // runs.
        const auto browsing = [&] {
            for (const QString &b : {u"添加"_s, u"修改"_s, u"删除"_s, u"退出"_s})
                QVERIFY2(enabled(&editor, b), qPrintable(b));
            for (const QString &b : {u"保存"_s, u"取消"_s})
                QVERIFY2(!enabled(&editor, b), qPrintable(b));
            QVERIFY(editor.grid()->isEnabled());
            QVERIFY(!editor.isEditing());
        };
        browsing();
        // The boxes show the row but take no typing.
        keys(box(&editor, u"名称"_s), u"新x"_s);
        QCOMPARE(box(&editor, u"名称"_s)->text(), u"普通"_s);

        press(&editor, u"添加"_s);
        // 退出 stays available during editing; closing then drops the pending row, as
        // closingDropsThePendingRow shows.
        for (const QString &b : {u"保存"_s, u"取消"_s, u"退出"_s})
            QVERIFY2(enabled(&editor, b), qPrintable(b));
        for (const QString &b : {u"添加"_s, u"修改"_s, u"删除"_s})
            QVERIFY2(!enabled(&editor, b), qPrintable(b));
        QVERIFY(!editor.grid()->isEnabled());
        // The window is not shown in this test, so the editor is asked for its own focus widget
        // and not the application.
        QCOMPARE(editor.focusWidget(), box(&editor, u"名称"_s));
        for (const QString &column : {u"名称"_s, u"每日租金"_s, u"押金"_s})
            QCOMPARE(box(&editor, column)->text(), QString());
        // The pending row is already in the model, though not in the database: two rows here, one
        // again after 取消.
        QCOMPARE(editor.model()->rowCount(), 2);
        type(&editor, u"名称"_s, u"新片"_s);

        press(&editor, u"取消"_s);
        browsing();
        QCOMPARE(editor.model()->rowCount(), 1);
        QCOMPARE(box(&editor, u"名称"_s)->text(), u"普通"_s);
        QCOMPARE(count(shop, u"商品类型"_s), 1);
    }

    void pendingRowHoldsTheGrid_data() { TestShop::addEngineRows(); }
    void pendingRowHoldsTheGrid()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // A new shop already has one place, so the list now has three rows, and the third has
        // index 2.
        QVERIFY(shop.exec(u"insert into 存放位置 (名称) values ('一号架'), ('二号架')"_s));
        TPlaceFm editor;
        // The window must be on the screen, since the clicks below need a grid that is laid out.
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTableView *grid = editor.grid();
        QCOMPARE(grid->currentIndex().row(), 0);
        // Taken from the list and not written out, so the test does not depend on how the places
        // are sorted.
        const QString first = shownName(&editor, 0);

        press(&editor, u"修改"_s);
        type(&editor, u"名称"_s, u"改名中"_s);
        const QRect third = grid->visualRect(editor.model()->index(2, 0));
        // visualRect counts in the viewport's coordinates, so the click has to go to the viewport
        // too.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(box(&editor, u"名称"_s)->text(), u"改名中"_s);
        // The old name is still in the database, so the click neither moved the selection nor
        // saved the row behind the operator's back.
        QCOMPARE(shop.scalar(u"select count(*) from 存放位置 where 名称 = ?"_s, {first}).toInt(), 1);

        press(&editor, u"取消"_s);
        // The same click works once nothing is pending, which proves that the first one hit a real
        // row and was held back by the editing.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(box(&editor, u"名称"_s)->text(), shownName(&editor, 2));
    }

    void saveChecksRequiredBoxesAndNames_data() { TestShop::addEngineRows(); }
    void saveChecksRequiredBoxesAndNames()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        TSpTypeFm editor;
        press(&editor, u"添加"_s);
        type(&editor, u"名称"_s, u"  新片  "_s);
        // The deposit is left empty on purpose: it is a required box, so the first 保存 must be
        // refused with one message and the row stays pending.
        type(&editor, u"每日租金"_s, u"2.5"_s);
        press(&editor, u"保存"_s);
        QCOMPARE(messages.texts(), QStringList{u"请填写完整！"_s});
        QVERIFY(editor.isEditing());
        QCOMPARE(count(shop, u"商品类型"_s), 1);

        // The name is trimmed, also when it is compared with the names already there.
        type(&editor, u"押金"_s, u"0"_s);
        type(&editor, u"名称"_s, u" 普通 "_s);
        press(&editor, u"保存"_s);
        QCOMPARE(messages.last(), u"名称已经存在!"_s);
        QVERIFY(editor.isEditing());
        QCOMPARE(count(shop, u"商品类型"_s), 1);

        type(&editor, u"名称"_s, u"  新片  "_s);
        press(&editor, u"保存"_s);
        // Still the two refusals from before, since a save that succeeds shows no message.
        QCOMPARE(messages.texts().size(), 2);
        QVERIFY(!editor.isEditing());
        // Money is stored in ten-thousandths, so 2.5 is 25000 in the column.
        QCOMPARE(shop.scalar(u"select 每日租金 from 商品类型 where 名称 = '新片'"_s).toLongLong(), 25000);
        QCOMPARE(shop.scalar(u"select 押金 from 商品类型 where 名称 = '新片'"_s).toLongLong(), 0);
        // The saved row stays selected, its name as stored.
        QCOMPARE(box(&editor, u"名称"_s)->text(), u"新片"_s);
        QCOMPARE(box(&editor, u"每日租金"_s)->text(), u"2.5"_s);

        // A row keeps its own name on 修改, but cannot take another row's.
        press(&editor, u"修改"_s);
        // Just the deposit changes. The check for taken names must leave out the row being edited,
        // or 新片 would collide with itself. 30 is stored as 300000.
        type(&editor, u"押金"_s, u"30"_s);
        press(&editor, u"保存"_s);
        QCOMPARE(messages.texts().size(), 2);
        QCOMPARE(shop.scalar(u"select 押金 from 商品类型 where 名称 = '新片'"_s).toLongLong(), 300000);
        press(&editor, u"修改"_s);
        type(&editor, u"名称"_s, u"普通"_s);
        press(&editor, u"保存"_s);
        QCOMPARE(messages.last(), u"名称已经存在!"_s);
        press(&editor, u"取消"_s);
        // The refused rename has changed nothing: after 取消 the row is still there under its own
        // name.
        QCOMPARE(count(shop, u"商品类型 where 名称 = '新片'"_s), 1);
    }

    // Values the columns cannot hold never reach the database; the row stays pending.
    void valuesTheColumnCannotHold_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString money = u"开户费不是正确的金额(最多四位小数)!"_s;
        QTest::newRow("five decimals") << u"开户费"_s << u"1.00001"_s << money;
        QTest::newRow("two points") << u"开户费"_s << u"1.2.3"_s << money;
        // Amounts are kept as 64-bit whole numbers of ten-thousandths, so 922337203685477.5807 is
        // the largest, and this is one step more. largestValuesAreStoredExactly saves the largest
        // itself.
        QTest::newRow("beyond money") << u"开户费"_s << u"922337203685477.5808"_s << money;
        QTest::newRow("negative fee") << u"开户费"_s << u"-5"_s << money;
        // One more than the largest 32-bit integer, 2147483647.
        QTest::newRow("beyond int") << u"可借数量"_s << u"2147483648"_s
                                    << u"可借数量必须是0到2147483647之间的整数!"_s;
        // A factor is a share of the price, reckoned to four decimals like the prices.
        const QString factor = u"折扣必须是0到1之间的数(最多四位小数)!"_s;
        QTest::newRow("factor with two points") << u"折扣"_s << u"0.9.5"_s << factor;
        QTest::newRow("factor with five decimals") << u"折扣"_s << u"0.12345"_s << factor;
        QTest::newRow("factor above one") << u"折扣"_s << u"998"_s << factor;
        // The smallest step above the limit that four decimals can write, so the limit itself is
        // tested and not the count of decimals.
        QTest::newRow("factor just above one") << u"折扣"_s << u"1.0001"_s << factor;
        QTest::newRow("negative factor") << u"折扣"_s << u"-0.5"_s << factor;
    }
    void valuesTheColumnCannotHold()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        THyTypeFm editor;
        press(&editor, u"添加"_s);
        // Besides the name, only the tested box is filled, and the single message expected must be
        // the one for that column.
        type(&editor, u"名称"_s, u"金卡"_s);
        box(&editor, column)->setText(text);   // pasted: the key filter does not see it
        press(&editor, u"保存"_s);
        // Exactly one message, and below it the count of 1: the member type a new shop comes with,
        // and no second row.
        QCOMPARE(messages.texts(), QStringList{message});
        QVERIFY(editor.isEditing());
        QCOMPARE(count(shop, u"会员类型"_s), 1);
    }

    void largestValuesAreStoredExactly_data() { TestShop::addEngineRows(); }
    void largestValuesAreStoredExactly()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        THyTypeFm editor;
        press(&editor, u"添加"_s);
        type(&editor, u"名称"_s, u"金卡"_s);
        type(&editor, u"可借数量"_s, u"2147483647"_s);
        type(&editor, u"折扣"_s, u"0.85"_s);
        // The largest amount that fits the column. A double cannot hold it exactly, so a detour
        // through floating point on the way in or out would show in the checks below.
        type(&editor, u"开户费"_s, u"922337203685477.5807"_s);
        press(&editor, u"保存"_s);
        // No message may come; if one does, its text goes into the test report.
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'|')));
        QSqlQuery q(shop.db());
        QVERIFY(q.exec(u"select 可借数量, 折扣, 开户费 from 会员类型 where 名称 = '金卡'"_s));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), 2147483647LL);
        // QCOMPARE allows doubles a tiny difference, which a factor such as 0.85 needs. The two
        // whole numbers are compared exactly.
        QCOMPARE(q.value(1).toDouble(), 0.85);
        QCOMPARE(q.value(2).toLongLong(), std::numeric_limits<qint64>::max());
        QCOMPARE(box(&editor, u"开户费"_s)->text(), u"922337203685477.5807"_s);
        QCOMPARE(box(&editor, u"折扣"_s)->text(), u"0.85"_s);
    }

    void databaseRefusalKeepsTheRowPending_data() { TestShop::addEngineRows(); }
    void databaseRefusalKeepsTheRowPending()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The trigger is set before the row is typed, so the refusal comes from the database at 保存
        // and not from the editor's own checks.
        QVERIFY(refuseInserts(shop, u"介质"_s));
        MessageLog messages;
        TMediumFm editor;
        press(&editor, u"添加"_s);
        type(&editor, u"名称"_s, u"磁带"_s);
        press(&editor, u"保存"_s);
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown()[0].kind, Messages::Kind::Error);
        // The operator must see the database's own reason, not just that something went wrong.
        QVERIFY2(messages.last().contains(u"不收新行"_s), qPrintable(messages.last()));
        QVERIFY(editor.isEditing());
        QVERIFY(enabled(&editor, u"保存"_s) && enabled(&editor, u"取消"_s));
        QCOMPARE(box(&editor, u"名称"_s)->text(), u"磁带"_s);
        QCOMPARE(count(shop, u"介质"_s), 1);

        // Once the database takes it, the same pending row goes in.
        QVERIFY(acceptInserts(shop, u"介质"_s));
        // Nothing is typed again: the same pending row is saved. The count of messages stays at 1,
        // that of the earlier refusal.
        press(&editor, u"保存"_s);
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY(!editor.isEditing());
        QCOMPARE(count(shop, u"介质 where 名称 = '磁带'"_s), 1);
        // The new row is in the list once, next to the medium the shop started with.
        QCOMPARE(editor.model()->rowCount(), 2);
    }

    void itemRefusedByTheDatabase_data() { TestShop::addEngineRows(); }
    // In this window 添加 stores the name from the box at once, without a pending row. A refusal
    // shows the plain word 错误, and neither the list nor the table may have gained a row.
    void itemRefusedByTheDatabase()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(refuseInserts(shop, u"收支类型"_s));
        MessageLog messages;
        TShouZhiTypeFm editor;
        editor.findChild<QLineEdit *>(u"名称"_s)->setText(u"罚款"_s);
        press(&editor, u"添加"_s);
        QCOMPARE(messages.texts(), QStringList{u"错误"_s});
        QCOMPARE(editor.grid()->model()->rowCount(), 0);
        QCOMPARE(count(shop, u"收支类型"_s), 0);
    }

    void deleteGuardsAndAsks_data() { TestShop::addEngineRows(); }
    void deleteGuardsAndAsks()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 商品类型 (名称, 每日租金, 押金) values ('精装', 0, 0)"_s));
        // Stock that names the type keeps the name after the type is gone.
        QVERIFY(shop.exec(u"insert into 出租库 (条形码, 商品名称, 商品类型) values ('B1', '书', '精装')"_s));
        MessageLog messages;
        TSpTypeFm editor;
        QCOMPARE(shownName(&editor, 0), u"普通"_s);
        // 普通 is the row selected on opening. It must be refused outright, with one message and
        // without a question.
        press(&editor, u"删除"_s);
        QCOMPARE(messages.texts(), QStringList{u"(普通)不能删除！"_s});

        editor.grid()->selectRow(editor.model()->rowNamed(u"精装"_s));
        QCOMPARE(box(&editor, u"名称"_s)->text(), u"精装"_s);
        // The answer is set before the press, because the question comes up while the press is
        // still being handled.
        messages.answer(false);
        press(&editor, u"删除"_s);
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Question);
        // The space after the first quotation mark is part of the text and is compared too.
        QCOMPARE(messages.last(), u"您是否要删除\" 精装\""_s);
        QCOMPARE(count(shop, u"商品类型"_s), 2);
        messages.answer(true);
        press(&editor, u"删除"_s);
        QCOMPARE(count(shop, u"商品类型"_s), 1);
        QCOMPARE(editor.model()->rowCount(), 1);
        // After the deletion the selection goes to the row that is left, and the boxes follow it.
        QCOMPARE(box(&editor, u"名称"_s)->text(), u"普通"_s);
        QCOMPARE(shop.scalar(u"select 商品类型 from 出租库"_s).toString(), u"精装"_s);
    }

    // Combines both engines with both tables, four rows in all, such as "embedded 介质". The engine
    // column is added here by hand because each row needs the table as well.
    void lastPlaceOrMediumStays_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("table");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            for (const QString &table : {u"存放位置"_s, u"介质"_s})
                QTest::newRow(qPrintable(engine + u' ' + table)) << engine << table;
        }
    }
    void lastPlaceOrMediumStays()
    {
        QFETCH(QString, engine);
        QFETCH(QString, table);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        std::unique_ptr<ListEditor> editor;
        if (table == u"存放位置"_s)
            editor = std::make_unique<TPlaceFm>();
        else
            editor = std::make_unique<TMediumFm>();
        // A new shop has one entry in either list, and it is selected, so the refusal must come
        // right away.
        press(editor.get(), u"删除"_s);
        QCOMPARE(messages.texts(), QStringList{u"至少留有一个！！"_s});
        QCOMPARE(count(shop, table), 1);

        press(editor.get(), u"添加"_s);
        type(editor.get(), u"名称"_s, u"第二"_s);
        press(editor.get(), u"保存"_s);
        QCOMPARE(count(shop, table), 2);
        messages.answer(true);
        // The row just saved is still selected, so the question names 第二 and that is the row that
        // goes.
        press(editor.get(), u"删除"_s);
        QCOMPARE(messages.last(), u"您是否要删除\" 第二\""_s);
        QCOMPARE(count(shop, table), 1);
        press(editor.get(), u"删除"_s);
        // The answer was set to yes, but no question comes for the last entry; the refusal does
        // not depend on the answer.
        QCOMPARE(messages.last(), u"至少留有一个！！"_s);
        QCOMPARE(count(shop, table), 1);
    }

    // Two counters change the same row: the later save does not overwrite the earlier one unseen.
    void saveNoticesAnotherCountersChange_data() { TestShop::addEngineRows(); }
    void saveNoticesAnotherCountersChange()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 商品类型 (名称, 每日租金, 押金) values ('精装', 10000, 0)"_s));
        // Declared after the shop and before the local editor, so the second connection is closed
        // while the shop still exists.
        OtherCounter other(shop);
        QVERIFY2(other.ok(), qPrintable(other.error()));
        MessageLog messages;
        TSpTypeFm here;
        ListEditor *there = other.goodsTypes();
        // Both editors now hold the row with a deposit of 0. What each of them has seen is what
        // its later save is measured against.
        selectNamed(&here, u"精装"_s);
        selectNamed(there, u"精装"_s);

        press(&here, u"修改"_s);
        type(&here, u"押金"_s, u"5"_s);
        press(there, u"修改"_s);
        type(there, u"押金"_s, u"8"_s);
        // The other counter has seen the latest state, so its save goes through without a message
        // and stores 80000 for 8.
        press(there, u"保存"_s);
        QVERIFY(messages.texts().isEmpty());
        QCOMPARE(shop.scalar(u"select 押金 from 商品类型 where 名称 = '精装'"_s).toLongLong(), 80000);

        // This editor saw a deposit of 0 but the table now says 8. The save must stop with a
        // warning, leave 80000 in place and keep the typed 5 in its box.
        press(&here, u"保存"_s);
        QCOMPARE(messages.texts(), QStringList{CheckedSave::changedElsewhereText()});
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Warning);
        QCOMPARE(shop.scalar(u"select 押金 from 商品类型 where 名称 = '精装'"_s).toLongLong(), 80000);
        QVERIFY(here.isEditing());
        QCOMPARE(box(&here, u"押金"_s)->text(), u"5"_s);
        QCOMPARE(box(&here, u"名称"_s)->text(), u"精装"_s);
        // The list shows the row as the other counter left it.
        QCOMPARE(shownValue(&here, u"精装"_s, u"押金"_s), u"8"_s);

        // Having seen it, the operator saves what was typed.
        press(&here, u"保存"_s);
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY(!here.isEditing());
        // After the warning the editor knows the new state, so the second save passes and 5 is
        // stored as 50000. The row count below shows that it was an update and not another row.
        QCOMPARE(shop.scalar(u"select 押金 from 商品类型 where 名称 = '精装'"_s).toLongLong(), 50000);
        QCOMPARE(count(shop, u"商品类型"_s), 2);
    }

    // A row renamed at another counter is never written again under its old name, and no save of it
    // is taken for done.
    void rowRenamedElsewhereIsNotSaved_data() { TestShop::addEngineRows(); }
    void rowRenamedElsewhereIsNotSaved()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 商品类型 (名称, 每日租金, 押金) values ('精装', 10000, 0)"_s));
        OtherCounter other(shop);
        QVERIFY2(other.ok(), qPrintable(other.error()));
        MessageLog messages;
        TSpTypeFm here;
        ListEditor *there = other.goodsTypes();
        selectNamed(&here, u"精装"_s);
        selectNamed(there, u"精装"_s);

        press(&here, u"修改"_s);
        type(&here, u"押金"_s, u"5"_s);
        press(there, u"修改"_s);
        // The rename takes away the name by which the first editor knows its row; the deposit
        // stays 0.
        type(there, u"名称"_s, u"平装"_s);
        press(there, u"保存"_s);
        QVERIFY(messages.texts().isEmpty());

        // Two attempts, because a single warning is enough to let a changed row through the second
        // time. Here there is no row under the old name to write to, so every 保存 must warn again,
        // keep the typed text and leave the table as it is.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            press(&here, u"保存"_s);
            QCOMPARE(messages.texts().size(), attempt);
            QCOMPARE(messages.last(), CheckedSave::changedElsewhereText());
            QVERIFY(here.isEditing());
            QCOMPARE(box(&here, u"押金"_s)->text(), u"5"_s);
            // A save that fell back to inserting would bring 精装 back, and one that followed the
            // row would give 平装 a deposit of 50000. Neither may happen.
            QCOMPARE(count(shop, u"商品类型 where 名称 = '精装'"_s), 0);
            QCOMPARE(shop.scalar(u"select 押金 from 商品类型 where 名称 = '平装'"_s).toLongLong(), 0);
            QCOMPARE(count(shop, u"商品类型"_s), 2);
        }
        // The list has been read again and shows the new name, so the operator can see what became
        // of the row.
        QVERIFY(here.model()->rowNamed(u"平装"_s) >= 0);
        press(&here, u"取消"_s);
        QVERIFY(!here.isEditing());
    }

    // A row nobody else touched saves at once, whatever its columns hold: factors, switches, money,
    // empty columns.
    void untouchedRowsSaveAtOnce_data() { TestShop::addEngineRows(); }
    void untouchedRowsSaveAtOnce()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // Values that could look changed when compared with what was read: a factor with decimals,
        // an amount of 12.3456 stored as 123456, and a switch. The switch is bound as a parameter,
        // so the query needs no literal that suits both engines.
        QVERIFY(shop.exec(u"insert into 会员类型 (名称, 可借数量, 折扣, 开户费, 免押金) values ('金卡', 5, 0.85, 123456, ?)"_s,
                          {true}));
        // Just the name is given, so the supplier's other columns are left unfilled.
        QVERIFY(shop.exec(u"insert into 供应商 (名称) values ('远方书社')"_s));
        MessageLog messages;
        {
            THyTypeFm types;
            selectNamed(&types, u"金卡"_s);
            press(&types, u"修改"_s);
            type(&types, u"可借数量"_s, u"6"_s);
            press(&types, u"保存"_s);
            // A message here would mean that the editor took its own reading of the row for a
            // change made elsewhere.
            QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'|')));
            QVERIFY(!types.isEditing());
        }
        QCOMPARE(shop.scalar(u"select 可借数量 from 会员类型 where 名称 = '金卡'"_s).toInt(), 6);
        // The factor was not touched and must come back as it was after the save of the other
        // column.
        QCOMPARE(shop.scalar(u"select 折扣 from 会员类型 where 名称 = '金卡'"_s).toDouble(), 0.85);
        {
            TProvideComFm suppliers;
            // The one supplier is the selected row on opening, so no selection is needed.
            press(&suppliers, u"修改"_s);
            type(&suppliers, u"联系人"_s, u"李四"_s);
            press(&suppliers, u"保存"_s);
            QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'|')));
        }
        QCOMPARE(shop.scalar(u"select 联系人 from 供应商"_s).toString(), u"李四"_s);
    }

    void closingDropsThePendingRow_data() { TestShop::addEngineRows(); }
    void closingDropsThePendingRow()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // Created with new because the editor deletes itself on closing; the pointer turns null
        // when that has happened.
        QPointer<ListEditor> editor = new TPlaceFm;
        editor->show();
        press(editor, u"添加"_s);
        type(editor, u"名称"_s, u"仓库"_s);
        press(editor, u"退出"_s);
        // Waits with the event loop running, since the deletion may come only after the press has
        // returned.
        QTRY_VERIFY(editor.isNull());
        // The one place left is the one the shop started with; 仓库 was never stored.
        QCOMPARE(count(shop, u"存放位置"_s), 1);
    }
};

// Makes the main function with a QApplication for the widgets; the moc include has to follow the
// class because its Q_OBJECT is in this .cpp file.
QTEST_MAIN(TestListEditor)
#include "tst_listeditor.moc"
