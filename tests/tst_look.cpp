// What the operator sees: the deposit choice on the rental banner, room in the return desk's list,
// date boxes that show and take a date, and a long shop title that keeps the login window on screen.
#include "app/AboutUt.h"
#include "platform/DateBox.h"
#include "platform/IniFile.h"
#include "rental/RentDetailUt.h"
#include "rental/RentUt.h"
#include "rental/ReturnUt.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The mean lightness of the widget as it shows on its parent, 0 (black) to 255 (white).
double lightness(QWidget *widget)
{
    const QImage image = widget->parentWidget()->grab(widget->geometry()).toImage();
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightness();
    }
    return sum / (image.width() * image.height());
}

} // namespace

class TestLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserConfig(); }

    // On the black banner the chosen deposit rule is the bright one, whichever it is.
    void depositChoiceIsPlainAtAGlance()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TRentFm desk;
        QVERIFY(QTest::qWaitForWindowExposed((desk.show(), &desk)));
        QRadioButton *collect = nullptr;
        QRadioButton *waive = nullptr;
        for (QRadioButton *choice : desk.findChildren<QRadioButton *>())
            (choice->text() == u"收押金"_s ? collect : waive) = choice;
        QVERIFY(collect && waive && collect->isChecked());
        QVERIFY2(lightness(collect) > 1.5 * lightness(waive), qPrintable(u"%1 / %2"_s.arg(lightness(collect)).arg(lightness(waive))));
        waive->click();
        QVERIFY2(lightness(waive) > 1.5 * lightness(collect), qPrintable(u"%1 / %2"_s.arg(lightness(waive)).arg(lightness(collect))));
    }

    // Every column of the return desk's list is wider than its title and what it shows, with room
    // to spare, and the list has no empty strip at its right.
    void returnDeskColumnsHaveRoom()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        MessageLog messages;
        QVERIFY(shop.exec(u"insert into 会员库 (会员卡号, 会员姓名, 卡内金额) values ('M001', '欧阳修文', 0)"_s));
        QVERIFY(shop.exec(u"insert into 出租记录 (出租单号, 条形码, 商品名称, 会员卡号, 会员姓名, 出租日期, 押金, 每日租金, 已还) "
                          "values ('1', 'B00012345-10', '中国古典文学名著', 'M001', '欧阳修文', ?, 1234500, 15000, '否')"_s,
                          {QDateTime(QDate(2026, 1, 2), QTime(10, 0))}));
        TReturnFm desk;
        QVERIFY(showActive(&desk));
        desk.findChild<QLineEdit *>(u"会员卡号"_s)->setFocus();
        keysAtFocus(&desk, u"M001"_s);
        keysAtFocus(&desk, u"B00012345-10"_s);
        QTreeWidget *list = desk.list();
        QCOMPARE(list->topLevelItemCount(), 1);
        const QFontMetrics metrics = list->fontMetrics();
        int total = 0;
        for (int c = 0; c < list->columnCount(); ++c) {
            const int text = qMax(metrics.horizontalAdvance(list->headerItem()->text(c)),
                                  metrics.horizontalAdvance(list->topLevelItem(0)->text(c)));
            QVERIFY2(list->columnWidth(c) >= text + 2 * metrics.averageCharWidth(),
                     qPrintable(list->headerItem()->text(c)));
            total += list->columnWidth(c);
        }
        QCOMPARE(total, list->viewport()->width());
    }

    // A record window's date boxes show the whole date, and take one typed from the year, or into
    // the part that was clicked.
    void dateBoxesShowAndTakeADate()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TRentDetailFm records;
        QVERIFY(showActive(&records));
        QDateEdit *from = records.fromDate(0);
        records.dateCheck(0)->setChecked(true);
        QVERIFY(from->width() >= from->fontMetrics().horizontalAdvance(u"2026-12-31"_s) + 20);

        from->setDate(QDate(2020, 6, 15));
        records.dateCheck(0)->setFocus();
        QTest::keyClick(records.dateCheck(0), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), from);
        keys(from, u"2024-01-05"_s);
        QCOMPARE(from->date(), QDate(2024, 1, 5));
        records.dateCheck(0)->setFocus();
        QTest::keyClick(records.dateCheck(0), Qt::Key_Tab);
        keys(from, u"20230708"_s);
        QCOMPARE(from->date(), QDate(2023, 7, 8));

        auto *text = from->findChild<QLineEdit *>();
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->fontMetrics().horizontalAdvance(u"2023-0"_s), text->height() / 2));
        QCoreApplication::processEvents();
        keys(from, u"11"_s);
        QCOMPARE(from->date(), QDate(2023, 11, 8));
    }

    // A shop title far too long for any screen is cut at the login window and in the About box; the
    // whole title stays in the tooltip.
    void longShopTitleKeepsTheWindowsOnScreen()
    {
        QTemporaryDir dir;
        const QString title = QString(u"华夏书屋图书音像租售连锁店"_s).repeated(20);
        QVERIFY(IniFile(dir.filePath(u"de.ini"_s)).setValue(u"part1"_s, u"softname"_s, title));
        MessageLog messages;
        ModalLog modals;
        TLgFm login(dir.filePath(u"de.ini"_s));
        login.startUp();   // no data file: the failure is told, the settings window opens
        const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
        QLabel *shown = nullptr;
        for (QLabel *label : login.findChildren<QLabel *>()) {
            if (label->toolTip() == title)
                shown = label;
        }
        QVERIFY(shown);
        QVERIFY(shown->text().endsWith(u'…'));
        QVERIFY(login.sizeHint().width() < qMin(screenWidth, 800));
        QVERIFY(login.findChild<QPushButton *>()->isVisibleTo(&login));

        TAboutFm about;
        QCOMPARE(about.findChild<QLabel *>(u"title"_s)->toolTip(), title);
        QVERIFY(about.sizeHint().width() < qMin(screenWidth, 800));
    }
};

QTEST_MAIN(TestLook)
#include "tst_look.moc"
