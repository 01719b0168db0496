// Due dates from the goods type's period, overdue items at both desks and in 逾期未还, and the note of a
// title the member rented before.
#include "core/DueDates.h"
#include "core/MemberCard.h"
#include "platform/DataGrid.h"
#include "platform/Money.h"
#include "reference/SpTypeUt.h"
#include "rental/OverdueUt.h"
#include "rental/RentUt.h"
#include "rental/ReturnUt.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Fixed moments, so the dates written out in the tests hold on whatever day they run. WeekLater is
// 2026-12-08 10:00, when something rented at RentedAt for seven days is due.
const QDateTime RentedAt(QDate(2026, 12, 1), QTime(10, 0));
const QDateTime WeekLater = RentedAt.addDays(7);

// A type with a week's period and one without, an item of each, a member with a contact.
bool seed(TestShop &shop)
{
    // Stops at the first insert that fails and gives false, so callers put it in QVERIFY. Money is
    // in ten-thousandths: 周租 costs 1 a day with a deposit of 5, 无期 costs 2 a day. A null period
    // means no due date.
    return shop.exec(u"insert into 商品类型 (名称, 每日租金, 押金, 租期) values ('周租', 10000, 50000, 7), ('无期', 20000, 0, null)"_s)
        && shop.exec(u"insert into 出租库 (条形码, 商品名称, 商品类型, 状态, 借出次数) values "
                     "('W1', '三国', '周租', '待租', 0), ('N1', '水浒', '无期', '待租', 0)"_s)
        && shop.exec(u"insert into 会员类型 (名称, 可借数量, 折扣, 开户费) values ('普通', 5, 1, 0)"_s)
        && shop.exec(u"insert into 会员库 (会员卡号, 会员姓名, 会员类型, 卡内金额, 联系方式) values "
                     "('M1', '张三', '普通', 0, '13900000000'), ('M2', '李四', '普通', 0, '')"_s);
}

// Every listed row of the window as "field=value" texts of those fields.
QStringList listed(RecordWindow &window, const QStringList &fields)
{
    // A list that never gets ready comes back as one telling line, which makes the caller's
    // comparison fail with that text.
    if (!QTest::qWaitFor([&] { return window.grid()->isReady(); }, 20000))
        return {u"not ready"_s};
    QStringList out;
    const auto rows = window.grid()->shownRows(DataGridRows::Form::Stored);
    rows->forEachRow([&](const QVariantList &row) {
        QStringList values;
        // Only the values go in, joined by spaces in the order asked for, as in "A 1".
        for (const QString &field : fields)
            values.append(row.at(rows->fieldIndex(field)).toString());
        out.append(values.join(u' '));
        return true;
    });
    // Sorted as text, so the tests do not depend on the window's own order. An expected list has
    // to be sorted the same way.
    out.sort();
    return out;
}

// The record is open unless returned is given as 是. An invalid due date is stored as null, as for
// goods without a period.
bool addOpenRecord(TestShop &shop, const QString &barcode, const QString &card, const QDateTime &due,
                   const QString &returned = u"否"_s)
{
    return shop.exec(u"insert into 出租记录 (条形码, 商品名称, 会员卡号, 会员姓名, 出租日期, 应还日期, 押金, 已还) "
                     "values (?, '书', ?, '张三', ?, ?, 50000, ?)"_s,
                     {barcode, card, RentedAt, due.isValid() ? QVariant(due) : QVariant(QMetaType::fromType<QDateTime>()),
                      returned});
}

} // namespace

class TestDueDates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserConfig(); }
    // Qt Test calls this after each test, also after one that failed, so a stopped clock cannot
    // leak into the next.
    void cleanup() { Clock::setSource({}); }

    void daysOverdueCountsABegunDay_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("days");
        // A day counts as soon as it has begun: the due moment itself gives 0, one second later 1,
        // a full day still 1, and one second more 2.
        QTest::newRow("before") << WeekLater.addSecs(-1) << 0LL;
        QTest::newRow("at the moment") << WeekLater << 0LL;
        QTest::newRow("a second past") << WeekLater.addSecs(1) << 1LL;
        QTest::newRow("a day past") << WeekLater.addDays(1) << 1LL;
        QTest::newRow("a day and a second") << WeekLater.addDays(1).addSecs(1) << 2LL;
        QTest::newRow("ten days") << WeekLater.addDays(10) << 10LL;
    }
    void daysOverdueCountsABegunDay()
    {
        QFETCH(QDateTime, now);
        QFETCH(qint64, days);
        QCOMPARE(DueDates::dueAt(RentedAt, 7), WeekLater);
        QCOMPARE(DueDates::daysOverdue(WeekLater, now), days);
        // Without a period there is no due date, and nothing is ever overdue.
        QVERIFY(!DueDates::dueAt(RentedAt, 0).isValid());
        // An invalid due date gives 0 for each of the moments in the table, so callers need no
        // check of their own.
        QCOMPARE(DueDates::daysOverdue(QDateTime(), now), qint64(0));
    }

    void goodsTypeEditorKeepsThePeriod_data() { TestShop::addEngineRows(); }
    void goodsTypeEditorKeepsThePeriod()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        TSpTypeFm editor;
        press(&editor, u"添加"_s);
        type(&editor, u"名称"_s, u"新片"_s);
        type(&editor, u"每日租金"_s, u"2"_s);
        type(&editor, u"押金"_s, u"0"_s);
        type(&editor, u"租期"_s, u"3"_s);
        press(&editor, u"保存"_s);
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(shop.scalar(u"select 租期 from 商品类型 where 名称 = '新片'"_s).toInt(), 3);
        // Emptied: no due date any more.
        press(&editor, u"修改"_s);
        // Emptying the box must store null, the mark for no due date, and not leave the old 3 in
        // place.
        type(&editor, u"租期"_s, QString());
        press(&editor, u"保存"_s);
        QCOMPARE(messages.texts(), QStringList());
        QVERIFY(shop.scalar(u"select 租期 from 商品类型 where 名称 = '新片'"_s).isNull());
    }

    void dueDateFromRentalToReturn_data() { TestShop::addEngineRows(); }
    void dueDateFromRentalToReturn()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(seed(shop));
        QVERIFY(shop.logIn());
        MessageLog messages;
        // The desks take the time from the clock, so it is stopped before the first one is opened.
        StoppedClock clock(RentedAt);
        {
            TRentFm desk;
            enter(&desk, u"会员卡号"_s, u"M1"_s);
            enter(&desk, u"条形码"_s, u"W1"_s);
            enter(&desk, u"条形码"_s, u"N1"_s);
            // The week's item shows its due date as soon as it is scanned; the one without a
            // period has an empty cell.
            QCOMPARE(column(desk.list(), TRentFm::ColDue), (QStringList{u"2026-12-08 10:00"_s, QString()}));
            // The answer is laid ready before commit is called, as the test cannot step in while
            // it runs.
            messages.answer(true);
            QVERIFY(desk.commit());
        }
        QCOMPARE(shop.scalar(u"select 应还日期 from 出租记录 where 条形码 = 'W1'"_s).toDateTime(), WeekLater);
        QVERIFY(shop.scalar(u"select 应还日期 from 出租记录 where 条形码 = 'N1'"_s).isNull());

        // Due, not yet overdue: no line.
        clock.set(WeekLater);
        QCOMPARE(MemberCard::find(shop.db(), u"M1"_s)->overdue, 0);
        {
            TRentFm desk;
            enter(&desk, u"会员卡号"_s, u"M1"_s);
            // isHidden tells whether the label itself was hidden, which does not depend on the
            // desk being on the screen, as isVisible would.
            QVERIFY(desk.findChild<QLabel *>(u"逾期"_s)->isHidden());
        }

        // Overdue: a red line in the member group, no box, and the scanner goes on.
        clock.set(WeekLater.addDays(2).addSecs(2 * 3600));
        messages.clear();
        {
            TRentFm desk;
            enter(&desk, u"会员卡号"_s, u"M1"_s);
            const QLabel *line = desk.findChild<QLabel *>(u"逾期"_s);
            QVERIFY(!line->isHidden());
            // M1 has two items out, but the one without a due date is not counted.
            QCOMPARE(line->text(), u"逾期未还 1 件，最早应于 2026-12-08 10:00 归还"_s);
            QCOMPARE(messages.texts(), QStringList());
            QCOMPARE(desk.focusWidget(), box(&desk, u"条形码"_s));
            // Back to the walk-in customer: the line goes.
            desk.IniData();
            QVERIFY(line->isHidden());
        }

        // The return desk: days overdue per line; the rent is the rent of the days kept, as before.
        {
            TReturnFm desk;
            enter(&desk, u"会员卡号"_s, u"M1"_s);
            enter(&desk, u"条形码"_s, u"W1"_s);
            enter(&desk, u"条形码"_s, u"N1"_s);
            // The two figures are rounded differently: overdue days count the begun day and give
            // 3, while the days kept stay at 9 for nine days and two hours. Rent goes by the
            // latter, 9 * 1 and 9 * 2. Goods without a due date show an empty cell, not 0.
            QCOMPARE(column(desk.list(), TReturnFm::ColOverdue), (QStringList{u"3"_s, QString()}));
            QCOMPARE(column(desk.list(), TReturnFm::ColDays), (QStringList{u"9"_s, u"9"_s}));
            QCOMPARE(column(desk.list(), TReturnFm::ColRent), (QStringList{u"9"_s, u"18"_s}));
        }

        TOverdueFm overdue;
        // The rows are taken in stored form, so the deposit of 5 reads 50000.
        QCOMPARE(listed(overdue, {u"会员卡号"_s, u"会员姓名"_s, u"联系方式"_s, u"商品名称"_s, u"条形码"_s, u"逾期天数"_s,
                                  u"押金"_s}),
                 QStringList{u"M1 张三 13900000000 三国 W1 3 50000"_s});
        // Printed with the fields its rows have.
        QStringList printed;
        for (const ReportColumn &c : overdue.printLayout()) {
            // A negative field would mean that the column found nothing of its name in the rows;
            // the caption is given so the failure says which one.
            QVERIFY2(c.field >= 0, qPrintable(c.caption));
            printed.append(c.caption);
        }
        QCOMPARE(printed.join(u','), u"会员卡号,会员姓名,联系方式,商品名称,条形码,应还日期,逾期天数,押金"_s);
    }

    // The list counts the days as the desks do, on both engines, and holds only open records past due.
    void overdueListTakesOpenRecordsPastDue_data() { TestShop::addEngineRows(); }
    void overdueListTakesOpenRecordsPastDue()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(seed(shop));
        QVERIFY(shop.logIn());
        const QDateTime now(QDate(2026, 12, 20), QTime(9, 30, 15));
        // Worked out from now: A is one second past and gives 1, B exactly a day and gives 1, C a
        // second more and gives 2, D ten days less an hour and gives 10. E lies months back and
        // gives 266.
        const QList<std::pair<QString, QDateTime>> overdue = {
            {u"A"_s, now.addSecs(-1)},
            {u"B"_s, now.addDays(-1)},
            {u"C"_s, now.addDays(-1).addSecs(-1)},
            {u"D"_s, now.addDays(-10).addSecs(3600)},
            {u"E"_s, QDateTime(QDate(2026, 3, 29), QTime(12, 30))},
        };
        QStringList expected;
        for (const auto &[barcode, due] : overdue) {
            QVERIFY(addOpenRecord(shop, barcode, u"M1"_s, due));
            // The expected days come from DueDates, so the list's own figures are held against the
            // function for both engines. The fixed texts further down keep the function itself in
            // check.
            expected.append(barcode + u' ' + QString::number(DueDates::daysOverdue(due, now)));
        }
        // Four records that must stay out: due in a second, due right now, without a due date, and
        // late but already returned.
        QVERIFY(addOpenRecord(shop, u"later"_s, u"M1"_s, now.addSecs(1)));
        QVERIFY(addOpenRecord(shop, u"at"_s, u"M1"_s, now));
        QVERIFY(addOpenRecord(shop, u"none"_s, u"M1"_s, QDateTime()));
        QVERIFY(addOpenRecord(shop, u"back"_s, u"M1"_s, now.addDays(-3), u"是"_s));
        expected.sort();

        StoppedClock clock(now);
        TOverdueFm window;
        QCOMPARE(listed(window, {u"条形码"_s, u"逾期天数"_s}), expected);
        QCOMPARE(expected.mid(0, 4), (QStringList{u"A 1"_s, u"B 1"_s, u"C 2"_s, u"D 10"_s}));
        const std::optional<MemberCard> card = MemberCard::find(shop.db(), u"M1"_s);
        QCOMPARE(card->overdue, 5);
        QCOMPARE(card->earliestDue, QDateTime(QDate(2026, 3, 29), QTime(12, 30)));
        // The five overdue ones plus later, at and none; the returned record no longer counts.
        QCOMPARE(card->unreturned, 8);
    }

    void rentedBeforeIsNotedInTheLine_data() { TestShop::addEngineRows(); }
    void rentedBeforeIsNotedInTheLine()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(seed(shop));
        QVERIFY(shop.logIn());
        // 三国 taken twice by M1 (another copy), 水浒 by someone else, both by the walk-in customer.
        for (const auto &[card, title, when] : {std::tuple{u"M1"_s, u"三国"_s, QDate(2026, 1, 5)},
                                                std::tuple{u"M1"_s, u"三国"_s, QDate(2026, 3, 2)},
                                                std::tuple{u"M2"_s, u"水浒"_s, QDate(2026, 4, 1)},
                                                std::tuple{u"散客"_s, u"三国"_s, QDate(2026, 4, 1)},
                                                std::tuple{u"散客"_s, u"水浒"_s, QDate(2026, 4, 1)}}) {
            QVERIFY(shop.exec(u"insert into 出租记录 (条形码, 商品名称, 会员卡号, 出租日期, 已还) values ('old', ?, ?, ?, '是')"_s,
                              {title, card, QDateTime(when, QTime(15, 0))}));
        }
        MessageLog messages;
        TRentFm desk;
        enter(&desk, u"会员卡号"_s, u"M1"_s);
        enter(&desk, u"条形码"_s, u"W1"_s);
        enter(&desk, u"条形码"_s, u"N1"_s);
        QCOMPARE(column(desk.list(), TRentFm::ColNote), (QStringList{u"曾于 2026-03-02 租过"_s, QString()}));
        QCOMPARE(messages.texts(), QStringList());

        // IniData goes back to the walk-in customer. That name stands for many people, so the
        // earlier 三国 record under 散客 must not produce a note.
        desk.IniData();
        desk.list()->clear();
        enter(&desk, u"条形码"_s, u"W1"_s);
        QCOMPARE(column(desk.list(), TRentFm::ColNote), QStringList{QString()});
    }
};

// Gives the test program its main and its application object; the moc file below belongs to the
// class declared in this source file.
QTEST_MAIN(TestDueDates)
#include "tst_duedates.moc"
