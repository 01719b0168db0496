// 使用帮助: the manual has a section for every window and every picture it shows; the menu opens it
// at its start, F1 at the section of the window in front.
#include "app/HelpUt.h"
#include "app/ManualBrowser.h"
#include "app/MUt.h"
#include "support/TestSupport.h"
#include "system/DataImportUt.h"

#include <QAction>
#include <QApplication>
#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The macro is a string literal joined to the path at compile time, so the tests read the manual
// of the source tree. The help window and the direct file checks below share this folder and
// therefore look at the same pages and pictures.
const QString ManualFolder = QStringLiteral(RENTAVO_SOURCE_DIR "/share/manual");

// Every window of the program a shop assistant meets, by class.
const QStringList WindowClasses = {
    u"TLgFm"_s, u"TMFm"_s, u"TAboutFm"_s, u"TSysInfoSetFM"_s, u"TSetDataFm"_s, u"TAdminFm"_s,
    u"TChangeAdminPwdFm"_s, u"TAdminLogFm"_s, u"TProvideComFm"_s, u"TPayWayFm"_s, u"TCleanDataFm"_s, u"TRestoreFm"_s,
    u"TDataImportFm"_s, u"TRentFm"_s, u"TRentGoodsChoiceFm"_s, u"TRentHyWeiHuanFm"_s, u"TRentYaJinXiuGaiFm"_s,
    u"TReturnFm"_s, u"TReturnHyWeiHuanFm"_s, u"TReturnZuJinXiuGaiFm"_s, u"TSaleFm"_s, u"TSaleGoodsChoiceFm"_s,
    u"TSalePriceXiuGaiFm"_s, u"TCustomerRefundFm"_s, u"THyKuFm"_s, u"THyAddFm"_s, u"THyEditFm"_s,
    u"THyMoneyModifyFm"_s, u"THyChongZhiFm"_s, u"THyTypeFm"_s, u"TRentKuFm"_s, u"TRentAddFm"_s, u"TRentEditFm"_s,
    u"TRentEditPicFm"_s, u"TSaleKuFm"_s, u"TSaleAddFm"_s, u"TSaleEditFm"_s, u"TPurchaseFm"_s,
    u"TSaleStockModifyFm"_s, u"TPayFm"_s, u"TZhiChuFm"_s, u"TShouZhiTypeFm"_s, u"TPlaceFm"_s, u"TMediumFm"_s,
    u"TSpTypeFm"_s, u"TRentDetailFm"_s, u"TSaleDetailFm"_s, u"TPurchaseRecordFm"_s, u"TRefundStatFm"_s,
    u"TInComeStatFm"_s, u"TZhiChuStatFm"_s, u"TDataCheckFm"_s,
};

// Anchor names sit in the character format of text fragments, so the walk goes block by block and
// then fragment by fragment. A name that occurs twice counts once in the set.
QSet<QString> anchorsOf(const QTextDocument *document)
{
    QSet<QString> anchors;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            for (const QString &name : it.fragment().charFormat().anchorNames())
                anchors.insert(name);
        }
    }
    return anchors;
}

// The pictures of the manual's page as shown: name, block and size.
struct ShownPicture
{
    QTextBlock block;
    // Taken from the image format in the document, so it is the size the page shows and not the
    // size of the picture file.
    QSizeF size;
};

// Keyed by file name without folder and ending: images/TRentFm.png is found as TRentFm. A picture
// shown twice keeps its last place. The result is a snapshot, so it has to be collected again
// after the window changes its width.
QHash<QString, ShownPicture> shownPictures(const QTextDocument *document)
{
    QHash<QString, ShownPicture> shown;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A fragment of plain text gives an invalid image format, which is how text is passed
            // over.
            const QTextImageFormat format = it.fragment().charFormat().toImageFormat();
            if (format.isValid())
                shown.insert(QFileInfo(format.name()).baseName(), {block, {format.width(), format.height()}});
        }
    }
    return shown;
}

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other tests. The F1 test installs no key handler itself and depends on
    // the one installed here; the help windows read the folder set here.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        isolateUserConfig();
        Help::setManualFolder(ManualFolder);
        Help::installKey(*qApp);
    }

    void manualHasASectionForEveryWindow()
    {
        THelpFm help;
        const QSet<QString> anchors = anchorsOf(help.browser()->document());
        // Missing windows are gathered first, so one failed run names them together instead of
        // stopping at the first.
        QStringList missing;
        for (const QString &window : WindowClasses) {
            if (!anchors.contains(window))
                missing.append(window);
        }
        QCOMPARE(missing, QStringList());
    }

    // The pictures come from make-screenshots.sh, one per window class it shoots.
    void everyPictureOfTheManualIsThere()
    {
        QFile manual(ManualFolder + u"/index.html"_s);
        QVERIFY(manual.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(manual.readAll());
        // The pattern expects src as the first attribute of the tag; a picture written otherwise
        // in the manual is not checked here.
        static const QRegularExpression image(u"<img src=\"([^\"]+)\""_s);
        int pictures = 0;
        for (const QRegularExpressionMatch &m : image.globalMatch(html)) {
            QVERIFY2(QFile::exists(ManualFolder + u'/' + m.captured(1)), qPrintable(m.captured(1)));
            QVERIFY2(WindowClasses.contains(QFileInfo(m.captured(1)).baseName()), qPrintable(m.captured(1)));
            ++pictures;
        }
        // Without a lower bound, a pattern that matches nothing would skip the loop and pass.
        QVERIFY(pictures >= 10);
    }

    // A picture wider than the window is shown at the window's width in its own proportions, one the
    // manual sets narrower as the manual sets it; a wider window shows it larger again, never beyond.
    // A click on a picture shows it whole.
    void picturesFitTheWindowAndAClickShowsThemWhole()
    {
        THelpFm help;
        help.resize(900, 700);
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        ManualBrowser *browser = help.browser();
        // The viewport is measured once the window is exposed, because its width without frame and
        // scroll bar is what the pictures have to fit.
        const int room = browser->viewport()->width();
        QHash<QString, ShownPicture> shown = shownPictures(browser->document());
        QVERIFY(shown.size() >= 10);
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            const QSize own = QImage(ManualFolder + u"/images/"_s + it.key() + u".png"_s).size();
            QVERIFY2(it->size.width() <= room && it->size.width() > 0, qPrintable(it.key()));
            // The shown height must follow from the shown width and the file's proportions, with
            // one pixel for rounding: a 960 by 560 file shown 840 wide has to be 490 high. A file
            // that cannot be loaded has size 0 by 0, which gives no number and fails.
            QVERIFY2(qAbs(it->size.height() - it->size.width() * own.height() / own.width()) <= 1, qPrintable(it.key()));
        }
        QVERIFY(shown[u"TRentFm"_s].size.width() >= room - 40);   // 960 wide
        QCOMPARE(shown[u"TLgFm"_s].size, QSizeF(300, 208));
        QCOMPARE(shown[u"TMFm"_s].size.width(), 640.0);           // as the manual sets it

        const QRectF block = browser->document()->documentLayout()->blockBoundingRect(shown[u"TRentFm"_s].block);
        browser->verticalScrollBar()->setValue(int(block.top()));
        // The scroll bar stops at its maximum, so the block need not reach the top. Subtracting
        // the bar's real value still hits it: with the block at 1000 and the bar stopped at 900,
        // the click goes to y = 130.
        const QPoint onPicture(int(block.left()) + 30, int(block.top()) - browser->verticalScrollBar()->value() + 30);
        QCOMPARE(browser->pictureAt(onPicture), u"images/TRentFm.png"_s);
        ModalLog modals;
        QSize whole;
        // Registered before the click, since the dialog's picture is read while the dialog is
        // open.
        modals.onNext([&](QDialog *d) {
            whole = d->findChild<QLabel *>()->pixmap().size();
            d->deleteLater();
            return 0;
        });
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, onPicture);
        QCOMPARE(modals.opened().size(), 1);
        QCOMPARE(whole, QSize(960, 560));

        help.resize(1400, 900);
        // The wait allows for a layout that follows the resize later, and the pictures are
        // collected anew on each try.
        QTRY_COMPARE(shownPictures(browser->document())[u"TRentFm"_s].size, QSizeF(960, 560));
        QCOMPARE(shownPictures(browser->document())[u"TMFm"_s].size.width(), 640.0);
    }

    void menuOpensTheManualAtItsStart()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TMFm main;
        ModalLog modals;
        // A start value that no section has tells a handler that never ran from a manual opened
        // without a section.
        QString section = u"unset"_s;
        QString title;
        modals.onNext([&](QDialog *d) {
            auto *help = qobject_cast<THelpFm *>(d);
            section = help ? help->section() : QString();
            title = help ? help->browser()->documentTitle() : QString();
            return 0;
        });
        QVERIFY(main.action(u"使用帮助"_s)->isEnabled());
        main.action(u"使用帮助"_s)->trigger();
        QCOMPARE(modals.opened(), QStringList{u"THelpFm"_s});
        QCOMPARE(section, QString());
        QCOMPARE(title, u"Rentavo 使用帮助"_s);
    }

    void f1OpensTheSectionOfTheWindowInFront()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TDataImportFm window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ModalLog modals;
        QString section;
        int scrolled = 0;
        modals.onNext([&](QDialog *d) {
            auto *help = qobject_cast<THelpFm *>(d);
            if (!help)
                return 0;
            section = help->section();
            // The scroll position means something only after the page is laid out, so the manual
            // is shown and given a moment before the bar is read.
            help->show();
            QTest::qWait(50);
            scrolled = help->browser()->verticalScrollBar()->value();
            // F1 in the manual itself leaves it where it is.
            QTest::keyClick(help->browser(), Qt::Key_F1);
            return 0;
        });
        // The key goes to the table inside the window, yet the section must be that of the window
        // around it.
        QTest::keyClick(window.preview(), Qt::Key_F1);
        // One entry also proves that F1 pressed inside the manual opened no second one.
        QCOMPARE(modals.opened(), QStringList{u"THelpFm"_s});
        QCOMPARE(section, u"TDataImportFm"_s);
        QVERIFY(scrolled > 0);
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
