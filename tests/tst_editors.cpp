// What the member-type, supplier and income/expenditure item editors add to the list editor.
#include "cashbook/ProvideComUt.h"
#include "cashbook/ShouZhiTypeUt.h"
#include "members/HyTypeUt.h"
#include "platform/ListModel.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The boxes are found by object name, which is the database column's name. findChild gives null
// for an unknown name and the callers use the result at once, so the column must match a box in
// the window.
QCheckBox *tick(QWidget *window, const QString &column)
{
    return window->findChild<QCheckBox *>(column);
}

// The titles of the grid's shown columns, left to right.
QStringList gridTitles(QTableView *grid)
{
    QStringList titles;
    QHeaderView *header = grid->horizontalHeader();
    // The loop runs over visual positions and maps each to its logical index, because the model's
    // titles and the hidden flags go by logical index. A moved column is thus listed where the
    // operator sees it.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            titles.append(grid->model()->headerData(logical, Qt::Horizontal).toString());
    }
    return titles;
}

// Gives the first row of the result, or an empty record when the statement fails or finds nothing.
// Values of an empty record are null and convert to 0, false or an empty text, so a comparison
// with such a value does not by itself prove that the row exists.
QSqlRecord row(TestShop &shop, const QString &sql)
{
    QSqlQuery q(shop.db());
    if (!q.exec(sql) || !q.next())
        return {};
    return q.record();
}

} // namespace

// Drives the three editor windows through their button captions and field names, then compares the
// stored rows with what the boxes and the grid show. The tests run once per database engine, and
// each opens its own shop and logs in before it builds the editor. The message log is also created
// before any button is pressed, so that it holds the texts and gives the answers to questions
// asked during the press.
class TestEditors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newMemberTypeWithOnlyAName_data() { TestShop::addEngineRows(); }
    void newMemberTypeWithOnlyAName()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        THyTypeFm editor;
        QCOMPARE(editor.windowTitle(), u"会员类型设置"_s);
        QCOMPARE(gridTitles(editor.grid()), (QStringList{u"名称"_s, u"可借数量"_s, u"折扣"_s, u"开户费"_s}));
        // No edit is open yet, so the tick boxes must be locked.
        for (const QString &column : {u"有效期限制"_s, u"归还时租金卡内扣除"_s, u"免押金"_s})
            QVERIFY2(!tick(&editor, column)->isEnabled(), qPrintable(column));

        press(&editor, u"添加"_s);
        // Adding opens the row for editing with each box enabled and definitely unticked.
        for (const QString &column : {u"有效期限制"_s, u"归还时租金卡内扣除"_s, u"免押金"_s}) {
            QVERIFY2(tick(&editor, column)->isEnabled(), qPrintable(column));
            QVERIFY2(!tick(&editor, column)->isChecked(), qPrintable(column));
        }
        // Nothing is typed yet, so saving is refused. The row stays pending: the name below goes
        // into it without a second press of 添加.
        press(&editor, u"保存"_s);
        QCOMPARE(messages.texts(), QStringList{u"请填写完整！"_s});
        type(&editor, u"名称"_s, u"银卡"_s);
        press(&editor, u"保存"_s);
        // Still one message, the earlier refusal. With a name the save goes through, though the
        // three number boxes were left blank.
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY(!editor.isEditing());

        const QSqlRecord saved = row(shop, u"select * from 会员类型 where 名称 = '银卡'"_s);
        // Blank numbers are stored as 999 for 可借数量, 1 for 折扣 (the full price) and 0 for 开户费.
        QCOMPARE(saved.value(u"可借数量"_s).toInt(), 999);
        QCOMPARE(saved.value(u"折扣"_s).toDouble(), 1.0);
        QCOMPARE(saved.value(u"开户费"_s).toLongLong(), 0);
        // The null check has to come first: toBool() is false for null as well, so the second
        // check alone would accept a column that was never filled.
        for (const QString &column : {u"有效期限制"_s, u"归还时租金卡内扣除"_s, u"免押金"_s, u"免租金"_s}) {
            QVERIFY2(!saved.value(column).isNull(), qPrintable(column));
            QVERIFY2(!saved.value(column).toBool(), qPrintable(column));
        }
        // After the save the boxes show the filled-in values instead of staying blank.
        QCOMPARE(box(&editor, u"可借数量"_s)->text(), u"999"_s);
        QCOMPARE(box(&editor, u"折扣"_s)->text(), u"1"_s);
        QCOMPARE(box(&editor, u"开户费"_s)->text(), u"0"_s);
    }

    void memberTypeSwitchesAndNumbers_data() { TestShop::addEngineRows(); }
    void memberTypeSwitchesAndNumbers()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        THyTypeFm editor;
        press(&editor, u"添加"_s);
        type(&editor, u"名称"_s, u"金卡"_s);
        type(&editor, u"可借数量"_s, u"5"_s);
        type(&editor, u"折扣"_s, u"0.9"_s);
        type(&editor, u"开户费"_s, u"20.5"_s);
        tick(&editor, u"免押金"_s)->click();
        tick(&editor, u"归还时租金卡内扣除"_s)->click();
        press(&editor, u"保存"_s);
        QVERIFY(messages.texts().isEmpty());
        const QSqlRecord saved = row(shop, u"select * from 会员类型 where 名称 = '金卡'"_s);
        QCOMPARE(saved.value(u"可借数量"_s).toInt(), 5);
        QCOMPARE(saved.value(u"折扣"_s).toDouble(), 0.9);
        // Money is stored as a whole number of ten-thousandths: 20.5 * 10000 = 205000.
        QCOMPARE(saved.value(u"开户费"_s).toLongLong(), 205000);
        QVERIFY(saved.value(u"免押金"_s).toBool());
        QVERIFY(saved.value(u"归还时租金卡内扣除"_s).toBool());
        QVERIFY(!saved.value(u"有效期限制"_s).toBool());
        QVERIFY(tick(&editor, u"免押金"_s)->isChecked());
        // Row 1 is the new type, since 散客 already stands in row 0 of a new shop, and column 3 is
        // 开户费. The grid shows the amount, 20.5, and not the stored 205000.
        QCOMPARE(editor.grid()->model()->data(editor.grid()->model()->index(1, 3)).toString(), u"20.5"_s);

        // Unticking stores false again.
        press(&editor, u"修改"_s);
        // The saved row is still the current one, so 修改 reopens 金卡 without a selection, and the
        // click turns the ticked box off.
        tick(&editor, u"免押金"_s)->click();
        press(&editor, u"保存"_s);
        QCOMPARE(shop.scalar(u"select 免押金 from 会员类型 where 名称 = '金卡'"_s).toBool(), false);
    }

    // 折扣 is a share of the price with at most four decimals, as prices are reckoned: other factors are
    // refused with a message, nothing is stored and the row stays pending.
    void memberTypeFactorIsAShareOfThePrice_data()
    {
        // The engine column is built here by hand because every factor has to be combined with
        // both engines: 2 engines * 6 factors = 12 runs.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");   // negative: refused
        for (const char *engine : {"embedded", "postgres"}) {
            // Starts a row named like "embedded/free" and fills in its engine. It returns the row
            // by reference so that the caller can stream in the typed text and the expected value,
            // in the order of the columns above. Inside this function it hides the row() helper
            // that reads from the database.
            const auto row = [engine](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString::fromLatin1(engine) + u'/' + QString::fromLatin1(name)))
                       << QString::fromLatin1(engine);
            };
            // Both ends of the range are allowed: 0 and 1 are stored as typed.
            row("free") << u"0"_s << 0.0;
            row("full price") << u"1"_s << 1.0;
            row("four decimals") << u"0.1234"_s << 0.1234;
            // 0.12345 lies between 0 and 1, so only its fifth decimal can get it refused.
            row("five decimals") << u"0.12345"_s << -1.0;
            row("above one") << u"998"_s << -1.0;
            // 1.0001 has just four decimals, so here only the upper limit can refuse it.
            row("just above one") << u"1.0001"_s << -1.0;
        }
    }
    void memberTypeFactorIsAShareOfThePrice()
    {
        QFETCH(QString, engine);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        THyTypeFm editor;
        press(&editor, u"添加"_s);
        type(&editor, u"名称"_s, u"金卡"_s);
        type(&editor, u"折扣"_s, typed);
        press(&editor, u"保存"_s);
        // This tail serves both queries below: the count after a refusal and the stored factor
        // after a save.
        const QString saved = u"会员类型 where 名称 = '金卡'"_s;
        if (stored < 0) {
            QCOMPARE(messages.texts(), QStringList{u"折扣必须是0到1之间的数(最多四位小数)!"_s});
            QVERIFY(editor.isEditing());
            QCOMPARE(shop.scalar(u"select count(*) from "_s + saved).toInt(), 0);
            return;
        }
        QCOMPARE(messages.texts(), QStringList());
        // QCOMPARE allows doubles a tiny relative difference, which 0.1234 may need. For 0 that
        // allowance is nothing, so the free factor must be stored as exactly 0.
        QCOMPARE(shop.scalar(u"select 折扣 from "_s + saved).toDouble(), stored);
        QCOMPARE(box(&editor, u"折扣"_s)->text(), typed);
    }

    void walkInTypeIsReserved_data() { TestShop::addEngineRows(); }
    void walkInTypeIsReserved()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        QVERIFY(shop.exec(u"insert into 会员类型 (名称, 可借数量, 折扣, 开户费) values ('普卡', 3, 1, 0)"_s));
        // A member carries 普卡, so the deletion further down is tried on a type in use.
        QVERIFY(shop.exec(u"insert into 会员库 (会员卡号, 会员姓名, 会员类型) values ('001', '张三', '普卡')"_s));
        MessageLog messages;
        THyTypeFm editor;
        // The window opens with 散客 as the current row, so 删除 and 修改 act on it without a selection.
        QCOMPARE(box(&editor, u"名称"_s)->text(), u"散客"_s);
        press(&editor, u"删除"_s);
        // One message in all: the deletion is refused outright, without the usual question first.
        QCOMPARE(messages.texts(), QStringList{u"散客类型不能删除!"_s});

        press(&editor, u"修改"_s);
        // Only the name is locked. The other values of 散客 can still be changed, as the save of 2
        // shows.
        QVERIFY(!box(&editor, u"名称"_s)->isEnabled());
        QVERIFY(box(&editor, u"可借数量"_s)->isEnabled());
        type(&editor, u"可借数量"_s, u"2"_s);
        press(&editor, u"保存"_s);
        QCOMPARE(shop.scalar(u"select 可借数量 from 会员类型 where 名称 = '散客'"_s).toInt(), 2);

        // Any other type keeps no name lock and goes after Yes, though members still carry it.
        editor.grid()->selectRow(editor.model()->rowNamed(u"普卡"_s));
        press(&editor, u"修改"_s);
        QVERIFY(box(&editor, u"名称"_s)->isEnabled());
        // The edit was opened only to look at the name box. Cancelling closes it before the
        // deletion is tried.
        press(&editor, u"取消"_s);
        // The answer is set before the press because the question is asked while the button is
        // being handled.
        messages.answer(true);
        press(&editor, u"删除"_s);
        QCOMPARE(messages.last(), u"您是否要删除\" 普卡\""_s);
        QCOMPARE(shop.scalar(u"select count(*) from 会员类型"_s).toInt(), 1);
        // The member's row keeps the name of the deleted type: it is neither cleared nor removed.
        QCOMPARE(shop.scalar(u"select 会员类型 from 会员库"_s).toString(), u"普卡"_s);
    }

    void suppliers_data() { TestShop::addEngineRows(); }
    void suppliers()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        TProvideComFm editor;
        QCOMPARE(editor.windowTitle(), u"供应商信息"_s);
        QCOMPARE(gridTitles(editor.grid()), (QStringList{u"名称"_s, u"联系方式"_s, u"联系人"_s, u"所欠货款"_s}));
        // An empty list: nothing to change or delete.
        press(&editor, u"修改"_s);
        press(&editor, u"删除"_s);
        QVERIFY(!editor.isEditing());
        QVERIFY(messages.texts().isEmpty());

        press(&editor, u"添加"_s);
        // A contact alone is not enough: the name is required, and this editor has its own wording
        // for that.
        type(&editor, u"联系人"_s, u"王五"_s);
        press(&editor, u"保存"_s);
        QCOMPARE(messages.texts(), QStringList{u"请填写名称！"_s});
        // The refused row is still pending, so these texts go into it. Spaces around them are cut
        // off before storing, as the comparisons below show.
        type(&editor, u"名称"_s, u"  远方书社 "_s);
        type(&editor, u"联系人"_s, u" 王五 "_s);
        press(&editor, u"保存"_s);
        QCOMPARE(messages.texts().size(), 1);
        QSqlRecord saved = row(shop, u"select * from 供应商"_s);
        QCOMPARE(saved.value(u"名称"_s).toString(), u"远方书社"_s);
        QCOMPARE(saved.value(u"联系人"_s).toString(), u"王五"_s);
        // A null and an empty text compare equal here, so either may be stored for the address
        // that was not filled in.
        QCOMPARE(saved.value(u"地址"_s).toString(), QString());
        QCOMPARE(saved.value(u"所欠货款"_s).toLongLong(), 0);

        // What the shop owes may be negative: the box takes the minus sign.
        press(&editor, u"修改"_s);
        type(&editor, u"所欠货款"_s, u"-1234.5678"_s);
        press(&editor, u"保存"_s);
        // All four decimals survive: -1234.5678 * 10000 = -12345678.
        QCOMPARE(shop.scalar(u"select 所欠货款 from 供应商"_s).toLongLong(), -12345678);
        QCOMPARE(box(&editor, u"所欠货款"_s)->text(), u"-1234.5678"_s);

        // A purchase record names this supplier. The deletion must still go through and leave the
        // name in that record.
        QVERIFY(shop.exec(u"insert into 进货记录 (条形码, 供应商) values ('B1', '远方书社')"_s));
        messages.answer(true);
        press(&editor, u"删除"_s);
        QCOMPARE(messages.last(), u"您是否要删除\" 远方书社\""_s);
        QCOMPARE(shop.scalar(u"select count(*) from 供应商"_s).toInt(), 0);
        QCOMPARE(shop.scalar(u"select 供应商 from 进货记录"_s).toString(), u"远方书社"_s);
        // The last supplier is gone, so the boxes must be emptied and not keep showing the deleted
        // row.
        QCOMPARE(box(&editor, u"名称"_s)->text(), QString());
    }

    void incomeAndExpenditureItems_data() { TestShop::addEngineRows(); }
    void incomeAndExpenditureItems()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        TShouZhiTypeFm editor;
        // In this window the kind and the name are entry fields: 添加 stores them at once, with no
        // separate save.
        auto *kind = editor.findChild<QComboBox *>(u"类型"_s);
        auto *name = editor.findChild<QLineEdit *>(u"名称"_s);
        QCOMPARE(kind->currentText(), u"收入"_s);
        QCOMPARE(kind->count(), 2);

        // A name of spaces alone counts as empty, and nothing is stored.
        name->setText(u"   "_s);
        press(&editor, u"添加"_s);
        QCOMPARE(shop.scalar(u"select count(*) from 收支类型"_s).toInt(), 0);

        kind->setCurrentText(u"支出"_s);
        name->setText(u" 水电费 "_s);
        press(&editor, u"添加"_s);
        // The name box keeps its text after a successful add, so the next press submits the same
        // name again.
        QCOMPARE(name->text(), u" 水电费 "_s);
        // The database refuses the name a second time.
        press(&editor, u"添加"_s);
        QCOMPARE(messages.texts(), QStringList{u"错误"_s});
        QCOMPARE(shop.scalar(u"select count(*) from 收支类型"_s).toInt(), 1);
        // The refused item must not linger in the grid either: it shows one row, like the table.
        QCOMPARE(editor.grid()->model()->rowCount(), 1);
        kind->setCurrentText(u"收入"_s);
        name->setText(u"罚款"_s);
        press(&editor, u"添加"_s);
        // The item is found under the name without the spaces it was typed with.
        QCOMPARE(shop.scalar(u"select 类型 from 收支类型 where 名称 = '水电费'"_s).toString(), u"支出"_s);

        // Listed by kind, 收入 before 支出.
        QAbstractItemModel *list = editor.grid()->model();
        QCOMPARE(gridTitles(editor.grid()), (QStringList{u"名称"_s, u"类型"_s}));
        QCOMPARE(list->rowCount(), 2);
        // 罚款 was added last but stands first, so the order comes from the kind and not from the
        // order of entry.
        QCOMPARE(list->data(list->index(0, 0)).toString(), u"罚款"_s);
        QCOMPARE(list->data(list->index(1, 0)).toString(), u"水电费"_s);

        editor.grid()->selectRow(1);
        // Answered with No, the deletion changes nothing and row 1 stays selected, so the second
        // press below asks about the same item.
        messages.answer(false);
        press(&editor, u"删除"_s);
        QCOMPARE(messages.last(), u"您是否要删除\" 水电费\""_s);
        QCOMPARE(list->rowCount(), 2);
        messages.answer(true);
        press(&editor, u"删除"_s);
        QCOMPARE(shop.scalar(u"select count(*) from 收支类型"_s).toInt(), 1);
        QCOMPARE(list->rowCount(), 1);
        QCOMPARE(list->data(list->index(0, 0)).toString(), u"罚款"_s);
    }
};

QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
