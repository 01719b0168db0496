// The list grid: paging, sorting, value filters, the footer and the rows it hands to reports, on
// both engines over the shop's sales records.
#include "platform/Connection.h"
#include "platform/DataGrid.h"
#include "platform/DataGridHeader.h"
#include "platform/DataGridKeys.h"
#include "platform/Money.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// 红楼梦 stands twice, first and last, so that sorting by name meets equal values under different ids
// and the filter menu has a duplicate to drop. There are seven names, and saleNumber picks them by
// i % 7.
const QStringList Names = {u"红楼梦"_s, u"三国演义"_s, u"Avatar"_s, u"水浒传"_s, u"西游记"_s, u"Zorro"_s, u"红楼梦"_s};

// One generated sales line; the grid's rows are checked against these.
struct Sale
{
    // The database's own number: i + 1 for the line made from i, so sales[n] has id n + 1.
    int id;
    QString order;
    QVariant name;      // null for every eleventh line
    int count;
    // 8700 here is 0.87 on the screen.
    qint64 total;       // ten-thousandths
    QDateTime moment;
    QString customer;
};

Sale saleNumber(int i)
{
    return {i + 1,
            u"S%1"_s.arg(i, 5, 10, QChar(u'0')),
            i % 11 == 0 ? QVariant() : QVariant(Names[i % Names.size()]),
            i % 5,
            qint64((i * 37) % 1000) * 100 + 5000,
            QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 3600 + (i % 3) * 60),
            i % 4 == 0 ? u"张三"_s : u"散客"_s};
}

// Inserts the lines in one transaction and returns them in id order. The id is not inserted but
// given by the database, so it matches saleNumber's i + 1 only while the table has had no rows
// before: call it once per shop, on a fresh one.
QList<Sale> addSales(TestShop &shop, int count)
{
    QList<Sale> sales;
    QSqlDatabase db = shop.db();
    db.transaction();
    for (int i = 0; i < count; ++i) {
        const Sale s = saleNumber(i);
        // A default QVariant has no type, so a missing name is bound as a null of type string
        // instead.
        shop.exec(u"insert into 销售记录 (销售单号, 商品名称, 数量, 合计, 日期, 姓名) values (?, ?, ?, ?, ?, ?)"_s,
                  {s.order, s.name.isNull() ? QVariant(QMetaType::fromType<QString>()) : s.name, s.count, s.total,
                   s.moment, s.customer});
        sales.append(s);
    }
    db.commit();
    return sales;
}

// The values are positions in saleColumns and serve as model columns and header sections alike, so
// both lists must keep the same order.
enum Col { IdCol, OrderCol, NameCol, CountCol, TotalCol, MomentCol, CustomerCol };

QList<DataGridColumn> saleColumns()
{
    using Kind = DataGridColumn::Kind;
    // The false on 单号 is what hides that column. It stays in the grid at position OrderCol, so the
    // columns after it keep their numbers.
    return {{u"id"_s, u"编号"_s, Kind::Number},
            {u"销售单号"_s, u"单号"_s, Kind::Text, false},
            {u"商品名称"_s, u"商品名称"_s, Kind::Text},
            {u"数量"_s, u"数量"_s, Kind::Number},
            {u"合计"_s, u"合计"_s, Kind::Money},
            {u"日期"_s, u"日期"_s, Kind::DateTime},
            {u"姓名"_s, u"姓名"_s, Kind::Text}};
}

// Prepares a grid up to the point where a test gives it a query. The key settles the order of
// equal values. The window is kept small and is shown, because the paging tests depend on rows
// that lie outside the view.
void setUp(DataGrid &grid)
{
    grid.setColumns(saleColumns());
    grid.setKeyField(u"id"_s);
    grid.setFooter({{u"id"_s, DataGridQuery::Aggregate::Count},
                    {u"数量"_s, DataGridQuery::Aggregate::Sum},
                    {u"合计"_s, DataGridQuery::Aggregate::Sum}});
    grid.resize(700, 400);
    grid.show();
}

// Rows arrive through the event loop, which qWaitFor keeps running. After 20 seconds it gives
// false, so call it inside QVERIFY, and again after each change of query, sorting or filter before
// reading the grid.
bool waitReady(DataGrid &grid)
{
    return QTest::qWaitFor([&] { return grid.isReady(); }, 20000);
}

// Every row the grid shows, as the report walks them: the field of that name of each.
QVariantList shownField(const DataGrid &grid, const QString &field, DataGridRows::Form form = DataGridRows::Form::Stored)
{
    // Walks the whole list, not just the pages fetched for the screen, so it can be compared with
    // the full expected list.
    const auto rows = grid.shownRows(form);
    // With no field of that name the index stays -1 and value(-1) gives an empty QVariant per row:
    // the comparison then fails with a readable difference instead of reading out of range.
    int index = -1;
    for (int f = 0; f < rows->fieldCount(); ++f) {
        if (rows->fieldName(f).compare(field, Qt::CaseInsensitive) == 0)
            index = f;
    }
    QVariantList values;
    // Returning true keeps the walk going to the last row.
    rows->forEachRow([&](const QVariantList &row) {
        values.append(row.value(index));
        return true;
    });
    return values;
}

// Ids go in as qlonglong to have the same type as what asLongs makes of the grid's values.
QVariantList ids(const QList<Sale> &sales)
{
    QVariantList out;
    for (const Sale &s : sales)
        out.append(qlonglong(s.id));
    return out;
}

// Brings whatever integer type a driver returned to one type. A null would become 0, which no id
// is, so it still shows up as a difference.
QVariantList asLongs(const QVariantList &values)
{
    QVariantList out;
    for (const QVariant &v : values)
        out.append(v.toLongLong());
    return out;
}

// Reads the text as the view would paint it. A row that has not been fetched gives an empty
// string, so after scrolling the first read has to be a waiting one.
QString cellText(const DataGrid &grid, int row, int column)
{
    return grid.view()->model()->index(row, column).data().toString();
}

// Takes ten-thousandths and gives the text of a cell or footer: 8700 becomes 0.87.
QString money(qint64 stored)
{
    return Money::fromStored(stored).toString();
}

// Nulls first going up, last going down; equal values in key order.
bool saleBefore(const Sale &a, const Sale &b, int column, Qt::SortOrder order)
{
    // Only name, total and moment have a case of their own; other columns fall through to the id.
    // A test that sorts by count or customer needs a case here first, or its expected order will
    // be plain id order.
    auto key = [column](const Sale &s) -> QVariant {
        switch (column) {
        case NameCol: return s.name;
        case TotalCol: return s.total;
        case MomentCol: return s.moment;
        default: return s.id;
        }
    };
    // A null is less than a value and equal to another null. Texts are compared by their UTF-8
    // bytes, not by a language's rules, so Avatar and Zorro come before 三国演义, then 水浒传, 红楼梦 and
    // 西游记.
    const QVariant ka = key(a), kb = key(b);
    const QPartialOrdering c = ka.isNull() || kb.isNull()
        ? (ka.isNull() == kb.isNull() ? QPartialOrdering::Equivalent
                                      : (ka.isNull() ? QPartialOrdering::Less : QPartialOrdering::Greater))
        : (ka.typeId() == QMetaType::QString ? (ka.toString().toUtf8() < kb.toString().toUtf8()
                                                    ? QPartialOrdering::Less
                                                    : (ka.toString() == kb.toString() ? QPartialOrdering::Equivalent
                                                                                      : QPartialOrdering::Greater))
                                             : QVariant::compare(ka, kb));
    // Ties are settled before the direction is looked at, so equal values run up by id even in a
    // descending sort. Reversing an ascending list would therefore not give the expected one.
    if (c == QPartialOrdering::Equivalent)
        return a.id < b.id;
    // Descending simply asks for the greater value first, which is also what moves nulls to the
    // end.
    return order == Qt::AscendingOrder ? c == QPartialOrdering::Less : c == QPartialOrdering::Greater;
}

// The point to click for sorting. It centres on the section less 16 pixels of its width, so a
// section 100 wide is clicked at 42 and not at 50, away from the arrow that opens the menu.
// Positions are those of the header's viewport, so horizontal scrolling is already counted in.
QPoint titleCenter(DataGrid &grid, int column)
{
    QHeaderView *header = grid.view()->horizontalHeader();
    return {header->sectionViewportPosition(column) + (header->sectionSize(column) - 16) / 2, header->height() / 2};
}

// Asks DataGridHeader itself where its arrow lies within the section, so the click follows if the
// arrow is moved or resized.
QPoint arrowCenter(DataGrid &grid, int column)
{
    QHeaderView *header = grid.view()->horizontalHeader();
    const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
    return DataGridHeader::arrowRect(section).center();
}

// The menu may appear only after its values have been read, so this polls for a visible one and
// gives null after 20 seconds. Only menus below the grid in the object tree are found.
QMenu *waitForMenu(DataGrid &grid)
{
    QMenu *menu = nullptr;
    (void)QTest::qWaitFor([&] {
        // With two menus open the last one found wins, which is why the tests close a menu before
        // they ask for the next.
        for (QMenu *m : grid.findChildren<QMenu *>()) {
            if (m->isVisible())
                menu = m;
        }
        return menu != nullptr;
    }, 20000);
    return menu;
}

// Texts keep the menu's order, so a position in this list is also the position in actions() to
// trigger.
QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts.append(a->text());
    return texts;
}

} // namespace

// The grid tests share a pattern: fill a fresh shop, set up a grid, give it a query, wait until it
// is ready, then compare with rows worked out in the program. No state is kept in the class, so a
// test can be run alone or moved.
class TestDataGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot named after the test plus _data first, then runs the test once for
    // each row it added. The engine name fetched in the test comes from there.
    void opensWithFooterAndFirstRows_data() { TestShop::addEngineRows(); }
    void opensWithFooterAndFirstRows()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        // 450 lines make more than two pages of 200, so the figures below cannot come from the
        // first page alone.
        const QList<Sale> sales = addSales(shop, 450);
        DataGrid grid(shop.db());
        setUp(grid);
        grid.setQuery(u"select * from 销售记录"_s);
        QVERIFY(waitReady(grid));

        QCOMPARE(grid.rowCount(), 450);
        // Both sums are made in the program, in whole numbers, to have something independent to
        // hold against the footer. The counts run 0 to 4 and add up to 900 over 450 lines.
        qint64 total = 0, counted = 0;
        for (const Sale &s : sales) {
            total += s.total;
            counted += s.count;
        }
        QCOMPARE(grid.footerText(IdCol), u"450"_s);
        QCOMPARE(grid.footerText(CountCol), QString::number(counted));
        QCOMPARE(grid.footerText(TotalCol), money(total));
        // No aggregate was set for the name column, so its footer stays empty.
        QCOMPARE(grid.footerText(NameCol), QString());

        // Money in its shortest form, moments with their time, null as nothing, hidden columns hidden.
        QCOMPARE(cellText(grid, 1, TotalCol), money(sales[1].total));
        // A fixed text beside the computed one: if the money helper itself went wrong, the line
        // above would still agree with the grid.
        QCOMPARE(cellText(grid, 1, TotalCol), u"0.87"_s);
        QCOMPARE(cellText(grid, 1, MomentCol), u"2024-01-01 09:01:00"_s);
        QCOMPARE(cellText(grid, 0, NameCol), QString());
        QCOMPARE(cellText(grid, 2, NameCol), Names[2]);
        QVERIFY(grid.view()->isColumnHidden(OrderCol));
        // The role may also hold a vertical alignment, so only the right-hand bit is compared.
        QCOMPARE(grid.view()->model()->index(1, TotalCol).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
                 int(Qt::AlignRight));

        // The first row is current, and its record carries every field of the query.
        QCOMPARE(grid.currentRow(), 0);
        const QSqlRecord first = grid.currentRecord();
        QCOMPARE(first.value(u"销售单号"_s).toString(), u"S00000"_s);
        // 支付方式 is not a column of the grid, yet the query selects it, so the record must have it.
        QVERIFY(first.contains(u"支付方式"_s));
        QCOMPARE(asLongs(shownField(grid, u"id"_s)), ids(sales));
    }

    void fetchesRowsAsTheyComeIntoView_data() { TestShop::addEngineRows(); }
    void fetchesRowsAsTheyComeIntoView()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        const QList<Sale> sales = addSales(shop, 1000);
        DataGrid grid(shop.db());
        setUp(grid);
        grid.setQuery(u"select * from 销售记录"_s);
        QVERIFY(waitReady(grid));
        QVERIFY(cellText(grid, 999, IdCol).isEmpty());   // not fetched while out of view

        grid.view()->scrollToBottom();
        QTRY_COMPARE_WITH_TIMEOUT(cellText(grid, 999, IdCol), u"1000"_s, 20000);
        // The row above the last comes in with it, so this one is read without another wait.
        QCOMPARE(cellText(grid, 998, TotalCol), money(sales[998].total));
        // Row 999 is beyond the first page; making it current must give the record of that row,
        // not of one at the same place in another page.
        grid.setCurrentRow(999);
        QCOMPARE(grid.currentRecord().value(u"销售单号"_s).toString(), sales[999].order);
        // And back at the top.
        grid.view()->scrollToTop();
        // Row 3 is id 4, again waited for, as the grid need not have kept the first page while it
        // showed the end.
        QTRY_COMPARE_WITH_TIMEOUT(cellText(grid, 3, IdCol), u"4"_s, 20000);
    }

    void sortsByTitle_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("key");
        // The engines are listed by hand here because each is combined with a column, a number of
        // clicks and a key.
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow(e + " text up, nulls and ties") << engine << int(NameCol) << 1 << u"id"_s;
            QTest::newRow(e + " text down") << engine << int(NameCol) << 2 << u"id"_s;
            // The order numbers are padded to five digits, so as text they run in the same order
            // as the ids and the expected list needs no second tie rule.
            QTest::newRow(e + " text down, a text key") << engine << int(NameCol) << 2 << u"销售单号"_s;
            QTest::newRow(e + " money down") << engine << int(TotalCol) << 2 << u"id"_s;
            QTest::newRow(e + " moment up") << engine << int(MomentCol) << 1 << u"id"_s;
            // The third click turns the sorting up again; it does not lift it.
            QTest::newRow(e + " moment again up") << engine << int(MomentCol) << 3 << u"id"_s;
        }
    }
    void sortsByTitle()
    {
        QFETCH(QString, engine);
        QFETCH(int, column);
        QFETCH(int, clicks);
        QFETCH(QString, key);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QList<Sale> sales = addSales(shop, 450);
        DataGrid grid(shop.db());
        setUp(grid);
        // Replaces the key chosen by setUp, before the query is given.
        grid.setKeyField(key);
        grid.setQuery(u"select * from 销售记录"_s);
        QVERIFY(waitReady(grid));

        // One click sorts up, the next on the same title turns it round. Each is waited for, so
        // that the next click meets a finished sort.
        for (int i = 0; i < clicks; ++i) {
            QTest::mouseClick(grid.view()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                              titleCenter(grid, column));
            QVERIFY(waitReady(grid));
        }
        const Qt::SortOrder order = clicks % 2 ? Qt::AscendingOrder : Qt::DescendingOrder;
        QVERIFY(grid.view()->horizontalHeader()->isSortIndicatorShown());
        QCOMPARE(grid.view()->horizontalHeader()->sortIndicatorSection(), column);
        QCOMPARE(grid.view()->horizontalHeader()->sortIndicatorOrder(), order);
        // saleBefore never leaves two different lines equal, so there is exactly one right order.
        std::stable_sort(sales.begin(), sales.end(),
                         [&](const Sale &a, const Sale &b) { return saleBefore(a, b, column, order); });

        // The report walks the grid's order; the screen shows it across the first page boundary too.
        QCOMPARE(asLongs(shownField(grid, u"id"_s)), ids(sales));
        QCOMPARE(grid.rowCount(), 450);
        QCOMPARE(cellText(grid, 0, IdCol), QString::number(sales[0].id));
        grid.view()->scrollTo(grid.view()->model()->index(260, IdCol), QAbstractItemView::PositionAtTop);
        QTRY_COMPARE_WITH_TIMEOUT(cellText(grid, 260, IdCol), QString::number(sales[260].id), 20000);
        // Rows 199 and 200 are the last of the first page and the first of the second. They are
        // read without waiting, so they must still be held although row 260 is now at the top of
        // the view. A row lost or doubled at the join would show here.
        QCOMPARE(cellText(grid, 199, IdCol), QString::number(sales[199].id));
        QCOMPARE(cellText(grid, 200, IdCol), QString::number(sales[200].id));
        // Far from the top too (the rows past the first page are read by their keys).
        grid.view()->scrollToBottom();
        QTRY_COMPARE_WITH_TIMEOUT(cellText(grid, 449, IdCol), QString::number(sales[449].id), 20000);
        // These rows are taken as they stand, with no scrolling of their own, so reaching the end
        // must have brought in this stretch too.
        for (int row : {400, 420, 448})
            QCOMPARE(cellText(grid, row, IdCol), QString::number(sales[row].id));
    }

    // The footer of a list that fits in its first page is summed from the rows themselves; longer
    // lists are counted by the database: the same figures either way, also for no rows at all.
    void footerOfShortAndLongLists_data() { TestShop::addEngineRows(); }
    void footerOfShortAndLongLists()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        const QList<Sale> sales = addSales(shop, 450);
        DataGrid grid(shop.db());
        setUp(grid);
        // 199, 200 and 201 lie on both sides of the page size, where the way of summing changes; 0
        // checks that sums over nothing read as 0 and not as empty. The same grid takes the
        // queries in turn, so a footer left over from the one before would fail as well.
        for (int rows : {0, 1, 199, 200, 201, 450}) {
            grid.setQuery(u"select * from 销售记录 where id <= ?"_s, {rows});
            QVERIFY(waitReady(grid));
            qint64 count = 0, total = 0;
            // Ids start at 1 without gaps, so the condition id <= rows picks just the first that
            // many sales; mid(0, 0) is empty.
            for (const Sale &s : sales.mid(0, rows)) {
                count += s.count;
                total += s.total;
            }
            QCOMPARE(grid.footerText(IdCol), QString::number(rows));
            QCOMPARE(grid.footerText(CountCol), QString::number(count));
            QCOMPARE(grid.footerText(TotalCol), money(total));
        }
    }

    // The database's sum of whole numbers (on the server a floating-point number) shows whole, and so
    // does the sum of a short list.
    void footerShowsWholeSumsWhole_data() { TestShop::addEngineRows(); }
    void footerShowsWholeSumsWhole()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QSqlDatabase db = shop.db();
        db.transaction();
        for (int i = 0; i < 250; ++i)
            shop.exec(u"insert into 销售记录 (数量, 合计) values (400, 10000)"_s);
        db.commit();
        DataGrid grid(shop.db());
        setUp(grid);
        // 250 rows of 400 make 100000, two make 800, one list longer than a page and one shorter.
        // Neither may show a fraction or an exponent. Each row's total is 10000 ten-thousandths,
        // which is 1, so the money footer reads the same as the number of rows.
        for (const auto &[rows, sum] : {std::pair{250, u"100000"_s}, std::pair{2, u"800"_s}}) {
            grid.setQuery(u"select * from 销售记录 where id <= ?"_s, {rows});
            QVERIFY(waitReady(grid));
            QCOMPARE(grid.footerText(CountCol), sum);
            QCOMPARE(grid.footerText(TotalCol), QString::number(rows));
        }
    }

    // A long sorted list scrolled far from both ends reads its rows by their keys, sorted once: by the
    // program on the data file, by the server on the server (there the first such page is read by
    // offset while the keys come); near the ends by offset, from the top or from the end. Digits of
    // one length order the same under any collation.
    void longSortedListScrolledAnywhere_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("column");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            QTest::addRow("%s, by money", qPrintable(engine)) << engine << int(TotalCol);
            QTest::addRow("%s, by text", qPrintable(engine)) << engine << int(NameCol);
        }
    }
    void longSortedListScrolledAnywhere()
    {
        QFETCH(QString, engine);
        QFETCH(int, column);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        const int count = 25000;
        // The database makes the rows itself, from 1 to count. Each gets i * 7919 % 1000 both as
        // its total and, padded to three digits, as its name: i = 1 gives 919, i = 679 gives 1 and
        // the name 001. Because of the padding, sorting by text and by money gives one order, and
        // a single expected list serves both.
        QVERIFY(shop.exec(u"insert into 销售记录 (销售单号, 商品名称, 合计) with recursive n(i) as (select 1 union all "
                          "select i + 1 from n where i < ?) select 'S' || i, case when i * 7919 % 1000 < 10 then '00' "
                          "when i * 7919 % 1000 < 100 then '0' else '' end || (i * 7919 % 1000), i * 7919 % 1000 from n"_s,
                          {count}));
        QList<std::pair<qint64, int>> rows;   // (合计, id), in the order the grid must show
        // 7919 shares no factor with 1000, so each value from 0 to 999 comes up 25 times in 25000
        // rows. The many ties make the key matter in every stretch of the list.
        for (int id = 1; id <= count; ++id)
            rows.append({(qint64(id) * 7919) % 1000, id});
        // Only the value is compared. The rows were added by rising id and the sort is stable, so
        // equal values keep their ids going up, as the grid must show them.
        std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        DataGrid grid(shop.db());
        setUp(grid);
        grid.setQuery(u"select * from 销售记录"_s);
        QVERIFY(waitReady(grid));
        grid.sortBy(column, Qt::DescendingOrder);
        QVERIFY(waitReady(grid));
        // The first jump goes to the middle, before any keys can be at hand, then near the end,
        // back, near the top and to the middle again. Row 12345 lies in the run from 12325 to
        // 12349, whose value is 506, and is the 21st id of that run.
        for (int row : {12345, 24990, 20000, 5000, 7, 13579}) {
            grid.view()->scrollTo(grid.view()->model()->index(row, IdCol), QAbstractItemView::PositionAtTop);
            QTRY_COMPARE_WITH_TIMEOUT(cellText(grid, row, IdCol), QString::number(rows[row].second), 20000);
            // The neighbour is read at once: a page put one row out of place would fail here or on
            // the line before.
            QCOMPARE(cellText(grid, row + 1, IdCol), QString::number(rows[row + 1].second));
            QCOMPARE(cellText(grid, row, TotalCol), money(rows[row].first));
        }
        QCOMPARE(grid.rowCount(), count);
    }

    // A long list's keys, as the drivers give them: whole numbers of any integer type (PostgreSQL's
    // bigint comes as qulonglong unless negative) stay numbers, bound as such; one text key turns them
    // all to text, each keeping its value.
    void keysKeepTheirValues()
    {
        DataGridKeys keys;
        // An unsigned, a negative signed and a plain int key, added one after another; all must
        // come back as qlonglong.
        for (const QVariant &key : {QVariant(qulonglong(5)), QVariant(qlonglong(-3)), QVariant(7)})
            keys.append(key);
        QCOMPARE(keys.slice(0, 3), (QVariantList{qlonglong(5), qlonglong(-3), qlonglong(7)}));
        // From the first text key on, the earlier numbers are text too, so -3 must be given as the
        // text -3.
        keys.append(u"甲1"_s);
        QCOMPARE(keys.size(), 4);
        // Asking for ten keys from position 1 of four gives the three that are left, not an error
        // or empty places.
        QCOMPARE(keys.slice(1, 10), (QVariantList{u"-3"_s, u"7"_s, u"甲1"_s}));
    }

    void filtersByValue_data() { TestShop::addEngineRows(); }
    void filtersByValue()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        const QList<Sale> sales = addSales(shop, 300);
        DataGrid grid(shop.db());
        setUp(grid);
        grid.setQuery(u"select * from 销售记录"_s);
        QVERIFY(waitReady(grid));

        // The arrow in a title offers the column's values; it does not sort.
        QTest::mouseClick(grid.view()->horizontalHeader()->viewport(), Qt::LeftButton, {}, arrowCenter(grid, NameCol));
        QMenu *menu = waitForMenu(grid);
        QVERIFY(menu);
        QCOMPARE(grid.view()->horizontalHeader()->sortIndicatorSection(), -1);
        QStringList distinct = Names;
        distinct.removeDuplicates();
        // The menu is expected in byte order, the same order as sorting by that column. After the
        // duplicate is dropped there are six names, with 红楼梦 at index 4.
        std::sort(distinct.begin(), distinct.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
        QCOMPARE(actionTexts(menu), QStringList({u"(全部)"_s, u"(空白)"_s}) + distinct);

        // The values begin after the two fixed entries, so 红楼梦 is action 2 + 4 = 6.
        menu->actions().at(2 + distinct.indexOf(u"红楼梦"_s))->trigger();
        // Triggering an action from code does not close the menu, and waitForMenu would otherwise
        // find this one again.
        menu->close();
        QVERIFY(waitReady(grid));
        // Copies the sales that pass the test, in id order, which is the order the grid uses while
        // nothing is sorted.
        auto expected = [&](auto keep) {
            QList<Sale> out;
            std::copy_if(sales.cbegin(), sales.cend(), std::back_inserter(out), keep);
            return out;
        };
        QList<Sale> rows = expected([](const Sale &s) { return s.name == u"红楼梦"_s; });
        QCOMPARE(grid.rowCount(), int(rows.size()));
        QCOMPARE(asLongs(shownField(grid, u"id"_s)), ids(rows));
        qint64 total = 0;
        for (const Sale &s : rows)
            total += s.total;
        QCOMPARE(grid.footerText(TotalCol), money(total));
        QCOMPARE(grid.footerText(IdCol), QString::number(rows.size()));

        // A second column's filter narrows further; its menu offers only what the first lets through.
        grid.showFilterMenu(CountCol);
        menu = waitForMenu(grid);
        QVERIFY(menu);
        // There is no entry for blanks, as each sale has a count. That leaves one fixed entry in
        // front, so action 3 is the value 2.
        QCOMPARE(actionTexts(menu), QStringList({u"(全部)"_s, u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
        menu->actions().at(3)->trigger();
        menu->close();
        QVERIFY(waitReady(grid));
        rows = expected([](const Sale &s) { return s.name == u"红楼梦"_s && s.count == 2; });
        QCOMPARE(asLongs(shownField(grid, u"id"_s)), ids(rows));

        // The current filter is ticked; "(全部)" lifts it.
        grid.showFilterMenu(NameCol);
        menu = waitForMenu(grid);
        QVERIFY(menu);
        QVERIFY(menu->actions().at(2 + distinct.indexOf(u"红楼梦"_s))->isChecked());
        menu->actions().at(0)->trigger();
        menu->close();
        QVERIFY(waitReady(grid));
        // Lifting the name filter must leave the filter on the count in force.
        rows = expected([](const Sale &s) { return s.count == 2; });
        QCOMPARE(asLongs(shownField(grid, u"id"_s)), ids(rows));

        // Rows without a value.
        grid.clearFilter(CountCol);
        // An empty QVariant as the filter value means rows where the column is null; it does not
        // lift the filter, which is what clearFilter does.
        grid.setFilter(NameCol, QVariant());
        QVERIFY(waitReady(grid));
        rows = expected([](const Sale &s) { return s.name.isNull(); });
        QCOMPARE(asLongs(shownField(grid, u"id"_s)), ids(rows));

        // Moments and money filter by their stored values.
        grid.clearFilter(NameCol);
        grid.setFilter(MomentCol, sales[7].moment);
        grid.setFilter(TotalCol, sales[7].total);
        QVERIFY(waitReady(grid));
        QCOMPARE(asLongs(shownField(grid, u"id"_s)), QVariantList{qlonglong(8)});
    }

    void filteredTitleShowsTheValue_data() { TestShop::addEngineRows(); }
    void filteredTitleShowsTheValue()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.exec(u"insert into 收支类型 (名称, 类型) values ('罚款', '收入'), ('水电费', '支出')"_s));
        DataGrid grid(shop.db());
        grid.setColumns({{u"名称"_s, u"名称"_s}, {u"类型"_s, u"类型"_s}});
        // The key is a text here, so the list also pages and breaks ties without a number column.
        grid.setKeyField(u"名称"_s);
        grid.setQuery(u"select 名称, 类型 from 收支类型"_s);
        QVERIFY(waitReady(grid));
        auto *header = qobject_cast<DataGridHeader *>(grid.view()->horizontalHeader());
        QVERIFY(header);
        QCOMPARE(header->shownTitle(1), u"类型"_s);
        // The menu is left out: setFilter does the same from code, by column position. Only the
        // title of the filtered column may change.
        grid.setFilter(1, u"收入"_s);
        QVERIFY(waitReady(grid));
        QCOMPARE(header->shownTitle(1), u"类型 = 收入"_s);
        QCOMPARE(header->shownTitle(0), u"名称"_s);
        QCOMPARE(grid.rowCount(), 1);
        // Both filters now hold at once. The title is checked and not the rows, since it must name
        // the filter even when nothing matches.
        grid.setFilter(0, QVariant());
        QVERIFY(waitReady(grid));
        QCOMPARE(header->shownTitle(0), u"名称 = (空白)"_s);
        // Two changes in a row need only one wait; the grid must end up in the state after the
        // second.
        grid.clearFilter(1);
        grid.clearFilter(0);
        QVERIFY(waitReady(grid));
        QCOMPARE(header->shownTitle(1), u"类型"_s);
        QCOMPARE(grid.rowCount(), 2);
    }

    void handsShownRowsToReports_data() { TestShop::addEngineRows(); }
    void handsShownRowsToReports()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        // Every fourth of 40 lines belongs to 张三, so ten rows are expected.
        const QList<Sale> sales = addSales(shop, 40);
        DataGrid grid(shop.db());
        setUp(grid);
        // The window's search box goes in as a bound value.
        grid.setQuery(u"select * from 销售记录 where 姓名 = ?"_s, {u"张三"_s});
        QVERIFY(waitReady(grid));
        // The sorted request must still pass the bound value along, or rows of other customers
        // would come in.
        grid.sortBy(TotalCol, Qt::DescendingOrder);
        QVERIFY(waitReady(grid));

        QList<Sale> rows;
        std::copy_if(sales.cbegin(), sales.cend(), std::back_inserter(rows), [](const Sale &s) { return s.customer == u"张三"_s; });
        std::stable_sort(rows.begin(), rows.end(), [](const Sale &a, const Sale &b) { return saleBefore(a, b, TotalCol, Qt::DescendingOrder); });
        QCOMPARE(grid.rowCount(), int(rows.size()));

        const auto stored = grid.shownRows(DataGridRows::Form::Stored);
        QCOMPARE(stored->rowCount(), rows.size());
        QCOMPARE(stored->fieldName(0).toLower(), u"id"_s);
        // The rows have every field of the select, not just the grid's seven columns. Adding a
        // column to 销售记录 changes this number, here and in the test of clear().
        QCOMPARE(stored->fieldCount(), 15);
        QVariantList totals, shownTotals, shownMoments, orders;
        for (const Sale &s : rows) {
            // Stored totals are whole ten-thousandths, shown ones are the texts of the cells. Both
            // lists are built in the grid's sorted order.
            totals.append(s.total);
            shownTotals.append(money(s.total));
            shownMoments.append(s.moment.toString(u"yyyy-MM-dd hh:mm:ss"_s));
            orders.append(s.order);
        }
        QCOMPARE(asLongs(shownField(grid, u"合计"_s)), totals);
        QCOMPARE(shownField(grid, u"合计"_s, DataGridRows::Form::Shown), shownTotals);
        QCOMPARE(shownField(grid, u"日期"_s, DataGridRows::Form::Shown), shownMoments);
        // A hidden column shows as it is stored.
        QCOMPARE(shownField(grid, u"销售单号"_s, DataGridRows::Form::Shown), orders);

        // A walk stops when the visitor says so.
        int visited = 0;
        // The visitor gives true, true and then false on the third row, so a walk that ignored the
        // answer would count all ten.
        stored->forEachRow([&](const QVariantList &) { return ++visited < 3; });
        QCOMPARE(visited, 3);
    }

    // A list's workers, with their open connections, serve the next lists, which get only their own
    // answers (also after a list that went away with its statements running); closing the
    // connection lets go of the data file.
    void nextListsReuseWorkersAndCloseLetsGo()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        addSales(shop, 450);
        // Before each list another one is started and destroyed at once. It would have had 450
        // rows, so a late answer from it reaching the next grid would show in the lists of 7 and
        // 200.
        for (int rows : {450, 7, 200}) {
            { DataGrid gone(shop.db()); setUp(gone); gone.setQuery(u"select * from 销售记录"_s); }
            DataGrid grid(shop.db());
            setUp(grid);
            grid.setQuery(u"select * from 销售记录 where id <= ?"_s, {rows});
            QVERIFY(waitReady(grid));
            QCOMPARE(grid.rowCount(), rows);
            QCOMPARE(grid.footerText(0), QString::number(rows));
        }
        // The links under /proc/self/fd give resolved paths, so the file's own path has to be
        // resolved as well before the two can be equal.
        const QString file = QFileInfo(shop.folder() + u"/data.mdb"_s).canonicalFilePath();
        // Counts this process's open descriptors for the data file. It reads /proc, so this test
        // needs Linux.
        const auto openHandles = [&file] {
            int count = 0;
            for (const QFileInfo &fd : QDir(u"/proc/self/fd"_s).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
                count += fd.symLinkTarget() == file ? 1 : 0;
            return count;
        };
        // Without this check the zero below would prove nothing, for instance if the path never
        // matched.
        QVERIFY(openHandles() > 1);   // the shop's own connection and the kept workers'
        // Closing by name must reach the workers' connections too, though their grids are gone by
        // now.
        Connection::close(shop.db().connectionName());
        QCOMPARE(openHandles(), 0);
    }

    void refreshKeepsPlaceAndClearEmpties_data() { TestShop::addEngineRows(); }
    void refreshKeepsPlaceAndClearEmpties()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        addSales(shop, 30);
        DataGrid grid(shop.db());
        setUp(grid);
        grid.setQuery(u"select * from 销售记录"_s);
        QVERIFY(waitReady(grid));
        // Row 5 is id 6. Once that is deleted, id 7 moves up into row 5: the place kept is the row
        // number, not the record.
        grid.setCurrentRow(5);
        QVERIFY(shop.exec(u"delete from 销售记录 where id = ?"_s, {grid.currentRecord().value(u"id"_s)}));
        grid.refresh();
        QVERIFY(waitReady(grid));
        QCOMPARE(grid.rowCount(), 29);
        QCOMPARE(grid.footerText(IdCol), u"29"_s);
        QCOMPARE(grid.currentRow(), 5);
        QCOMPARE(grid.currentRecord().value(u"id"_s).toInt(), 7);

        // Clearing drops the rows, the footer figures and the current record but keeps the fields,
        // so a report can still be laid out on an empty list.
        grid.clear();
        QCOMPARE(grid.rowCount(), 0);
        QCOMPARE(grid.footerText(IdCol), u"0"_s);
        QVERIFY(grid.currentRecord().isEmpty());
        const auto rows = grid.shownRows(DataGridRows::Form::Stored);
        QCOMPARE(rows->fieldCount(), 15);
        int visited = 0;
        // The visitor never asks to stop, so the count stays 0 only because there is no row to
        // visit.
        rows->forEachRow([&](const QVariantList &) { return ++visited > 0; });
        QCOMPARE(visited, 0);
    }

    // Names that are not plain identifiers are quoted, on both engines.
    void sortsAndFiltersAnOddlyNamedColumn_data() { TestShop::addEngineRows(); }
    void sortsAndFiltersAnOddlyNamedColumn()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        // Three rows with ids 1 to 3, the first and last alike, so the sort has a tie and the
        // filter two hits. The slash in 主演/导演 is what makes the column name need quotes.
        for (const QString &cast : {u"成龙"_s, u"周星驰"_s, u"成龙"_s})
            QVERIFY(shop.exec(u"insert into 销售库 (条形码, 商品名称, \"主演/导演\") values (?, ?, ?)"_s, {cast, cast, cast}));
        DataGrid grid(shop.db());
        grid.setColumns({{u"商品id"_s, u"商品id"_s}, {u"主演/导演"_s, u"主演/导演"_s}});
        grid.setKeyField(u"商品id"_s);
        grid.setQuery(u"select * from 销售库"_s);
        QVERIFY(waitReady(grid));
        grid.sortBy(1, Qt::AscendingOrder);
        QVERIFY(waitReady(grid));
        // 周 comes before 成 in byte order, as in the other sorted lists.
        QCOMPARE(shownField(grid, u"主演/导演"_s), QVariantList({u"周星驰"_s, u"成龙"_s, u"成龙"_s}));
        grid.setFilter(1, u"成龙"_s);
        QVERIFY(waitReady(grid));
        QCOMPARE(asLongs(shownField(grid, u"商品id"_s)), QVariantList({qlonglong(1), qlonglong(3)}));
    }

    void reportsAFailingQuery()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        // Must exist before the query is given, so that it is there to take the message.
        MessageLog messages;
        DataGrid grid(shop.db());
        grid.setColumns({{u"id"_s, u"id"_s}});
        grid.setQuery(u"select * from 没有这个表"_s);
        // A failed query also ends in the ready state, with no rows; otherwise each caller that
        // waits would hang until its time ran out.
        QVERIFY(waitReady(grid));
        QCOMPARE(grid.rowCount(), 0);
        QVERIFY(!messages.shown().isEmpty());
        QCOMPARE(messages.shown().first().kind, Messages::Kind::Error);
    }
};

// Supplies main with an application object, which the widgets need, and runs the slots. The moc
// file is included below because the class with Q_OBJECT is declared in this source file and not
// in a header.
QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
