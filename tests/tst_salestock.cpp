// The sales stock: its list with search, deletion and the copy into the rental stock; the edit window
// with the stock correction; new goods and restocking with their purchase records; on both engines.
#include "core/Schema.h"
#include "platform/CheckedSave.h"
#include "platform/DataGrid.h"
#include "platform/DmUt.h"
#include "platform/Money.h"
#include "platform/Spreadsheet.h"
#include "sales/PurchaseUt.h"
#include "sales/SaleAddUt.h"
#include "sales/SaleEditUt.h"
#include "sales/SaleKuUt.h"
#include "sales/SaleStockModifyUt.h"
#include "support/TestSupport.h"
#include "support/WindowDriver.h"
#include "support/Workbook.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPrintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Turns a decimal text into the variant in which amounts are bound and compared, so expected
// values take the same road through Money as inserted ones. The parse result is dereferenced at
// once, so pass text that Money::parse accepts.
QVariant units(const QString &amount) { return Money::parse(amount)->toVariant(); }

// The table name is joined into the statement because SQL has no placeholder for identifiers; pass
// a literal name.
qlonglong count(TestShop &shop, const QString &table)
{
    return shop.scalar(u"select count(*) from "_s + table).toLongLong();
}

// A goods row as stock-in leaves it; its 商品id.
qlonglong addGoods(TestShop &shop, const QString &barcode, const QString &name, const QVariant &type,
                   const QString &price, int stock, const QString &py = u"PY"_s)
{
    // Shelf and medium are fixed, and the description is built from the name: 红楼梦 is stored with
    // 红楼梦的简介. Tests that look at these boxes later rely on exactly these values. The type is a
    // variant so that a caller can store NULL.
    shop.exec(u"insert into 销售库 (条形码, 商品名称, py, 商品类型, 定价, 库存, 存放位置, 介质, 简介) "
              "values (?, ?, ?, ?, ?, ?, '一号架', '纸质', ?)"_s,
              {barcode, name, py, type, units(price), stock, name + u"的简介"_s});
    // The highest id belongs to the row just inserted as long as ids ascend and nothing else
    // inserts between the two statements.
    return shop.scalar(u"select max(商品id) from 销售库"_s).toLongLong();
}

// Returns the first matching row, or an empty record when the query fails or finds nothing;
// reading a field of that gives an invalid variant, so a comparison with a real value fails. The
// condition is joined in as text and may carry an order, as in "1 = 1 order by id"; the values
// fill its question marks from left to right.
QSqlRecord row(TestShop &shop, const QString &table, const QString &where, const QVariantList &values = {})
{
    QSqlQuery q(shop.db());
    q.prepare(u"select * from "_s + table + u" where "_s + where);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return {};
    return q.record();
}

// Keeps the event loop running until the grid reports itself ready, for at most 20 seconds, and
// returns false on timeout. Call it again after a search or a command that reloads the list,
// before reading rows.
bool waitReady(TSaleKuFm &window)
{
    return QTest::qWaitFor([&] { return window.grid()->isReady(); }, 20000);
}

// Reads the displayed texts from top to bottom, so the result also shows the sort order. The
// column is a model index, which counts hidden columns too.
QStringList column(const DataGrid &grid, int col)
{
    QStringList values;
    for (int r = 0; r < grid.rowCount(); ++r)
        values.append(grid.view()->model()->index(r, col).data().toString());
    return values;
}

// Selects the list row with this barcode.
bool selectBarcode(TSaleKuFm &window, const QString &barcode)
{
    // A missing barcode gives -1 and leaves the selection alone; among duplicates the first row is
    // taken.
    const int row = int(column(*window.grid(), 0).indexOf(barcode));
    if (row < 0)
        return false;
    window.grid()->setCurrentRow(row);
    return true;
}

// Presses the first button below the window whose caption matches exactly. QFAIL leaves just this
// helper: the test is marked as failed, but the caller's next statements still run.
void click(QWidget *window, const QString &caption)
{
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (b->text() == caption) {
            b->click();
            return;
        }
    }
    QFAIL(qPrintable(u"no button "_s + caption));
}

// Input widgets are found by object name, which is the name of the database column they edit.
// Without such a child the result is null, and the callers here use it unchecked.
QComboBox *dropDown(QWidget *window, const QString &column) { return window->findChild<QComboBox *>(column); }
QPlainTextEdit *memo(QWidget *window, const QString &column) { return window->findChild<QPlainTextEdit *>(column); }

// Fills the new-goods window with one goods item: 中文书, 定价 20, 进货单价 15, 进货数量 4.
void typeNewGoods(TSaleAddFm &window, const QString &barcode)
{
    // These values give a factor of 15 / 20 = 0.75 and a total of 15 × 4 = 60, which the saving
    // tests expect. A test that needs another value overwrites the box afterwards.
    type(&window, u"条形码"_s, barcode);
    type(&window, u"商品名称"_s, u"中文书"_s);
    dropDown(&window, u"商品类型"_s)->setEditText(u"小说"_s);
    type(&window, u"定价"_s, u"20"_s);
    type(&window, u"进货单价"_s, u"15"_s);
    type(&window, u"进货数量"_s, u"4"_s);
    dropDown(&window, u"供应商"_s)->setEditText(u"新华书店"_s);
    // The blanks around the shelf are deliberate: the stored value is expected as 二号架, without
    // them.
    dropDown(&window, u"存放位置"_s)->setEditText(u" 二号架 "_s);
    memo(&window, u"简介"_s)->setPlainText(u"一本书"_s);
}

// A printer whose pages are painted into images (300 dpi, A4 less 10 mm margins) and whose texts are
// kept in the order they are drawn, so a test reads a report as it would come out of the printer.
class ImagePaintEngine : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating transforms or brushes itself, so
    // drawing commands arrive here as the report issued them.
    ImagePaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    void setPageSize(QSize size) { m_size = size; }
    // The first page is opened here, so newPage is needed just between pages: begin, newPage, end
    // gives two images.
    bool begin(QPaintDevice *) override { startPage(); return true; }
    bool end() override { finishPage(); return true; }
    void newPage() { finishPage(); startPage(); }
    // Passes the changed transform, pen, brush and font on to the painter of the page image. The
    // drawing functions below carry no state of their own, so without this step shapes would land
    // untransformed and in default colours.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyTransform)
            m_painter.setTransform(state.transform());
        if (state.state() & DirtyPen)
            m_painter.setPen(state.pen());
        if (state.state() & DirtyBrush)
            m_painter.setBrush(state.brush());
        if (state.state() & DirtyFont)
            m_painter.setFont(state.font());
    }
    void drawPath(const QPainterPath &path) override { m_painter.drawPath(path); }
    void drawRects(const QRectF *rects, int count) override { m_painter.drawRects(rects, count); }
    // A polyline stays open and unfilled, while the other modes are drawn as a closed, filled
    // shape.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        if (mode == PolylineMode)
            m_painter.drawPolyline(points, count);
        else
            m_painter.drawPolygon(points, count);
    }
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override { m_painter.drawPixmap(r, pm, sr); }
    // Text is collected and not painted, so the page images hold shapes and pixmaps without
    // lettering. Nothing is put between two items: a price of 20 followed by a stock of 1 reads as
    // 201.
    void drawTextItem(const QPointF &, const QTextItem &item) override { texts += item.text(); }
    Type type() const override { return QPaintEngine::User; }

    QList<QImage> pages;
    // Grows over all pages and is not reset by begin, so use a fresh printer for each report whose
    // text is compared.
    QString texts;

private:
    // A new QImage has undefined contents, hence the white fill before painting. The size must
    // have been set by now, as a page keeps the size it started with.
    void startPage()
    {
        m_page = QImage(m_size, QImage::Format_RGB32);
        m_page.fill(Qt::white);
        m_painter.begin(&m_page);
    }
    // The inactive check makes a call without an open page harmless, so no empty image is added.
    // The painter has to end before the image is stored and before startPage replaces it, because
    // a painter must not outlive its device's use.
    void finishPage()
    {
        if (!m_painter.isActive())
            return;
        m_painter.end();
        pages.append(m_page);
    }

    QSize m_size;
    QImage m_page;
    // Declared after the image it paints on, so it is destroyed first, even if a page was left
    // open.
    QPainter m_painter;
};

class ImagePrintEngine : public QPrintEngine
{
public:
    // One resolution serves both the image size and the metrics reported to QPrinter; if the two
    // differed, a layout computed from the metrics would miss the edges of the image.
    static constexpr int Dpi = 300;

    explicit ImagePrintEngine(ImagePaintEngine *paint) : m_paint(paint)
    {
        // The layout's default initializer has already run here, although the field stands last.
        // A4 less 10 mm on each side is 190 by 277 mm, at 300 dpi about 2244 by 3272 pixels.
        m_paint->setPageSize(m_layout.paintRectPixels(Dpi).size());
    }
    // Only a page layout is kept, and other properties are dropped. The size is handed on in
    // either case, and a changed one takes effect with the next page started.
    void setProperty(PrintEnginePropertyKey key, const QVariant &value) override
    {
        if (key == PPK_QPageLayout)
            m_layout = value.value<QPageLayout>();
        m_paint->setPageSize(m_layout.paintRectPixels(Dpi).size());
    }
    QVariant property(PrintEnginePropertyKey key) const override
    {
        switch (key) {
        case PPK_QPageLayout: return QVariant::fromValue(m_layout);
        case PPK_Resolution: return Dpi;
        default: return {};
        }
    }
    bool newPage() override { m_paint->newPage(); return true; }
    bool abort() override { return false; }
    // Describes the printable area and not the whole sheet, in step with the image size, so that a
    // report which fits the reported width and height also fits the image. The default branch
    // answers the logical and physical dpi questions alike.
    int metric(QPaintDevice::PaintDeviceMetric metric) const override
    {
        const QRect paint = m_layout.paintRectPixels(Dpi);
        const QRectF mm = m_layout.paintRect(QPageLayout::Millimeter);
        switch (metric) {
        case QPaintDevice::PdmWidth: return paint.width();
        case QPaintDevice::PdmHeight: return paint.height();
        case QPaintDevice::PdmWidthMM: return int(mm.width());
        case QPaintDevice::PdmHeightMM: return int(mm.height());
        case QPaintDevice::PdmNumColors: return INT_MAX;
        case QPaintDevice::PdmDepth: return 32;
        case QPaintDevice::PdmDevicePixelRatio: return 1;
        // Qt expects this ratio multiplied by its fixed scale factor, so a plain ratio of 1 is
        // reported as the factor itself.
        case QPaintDevice::PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return Dpi;
        }
    }
    QPrinter::PrinterState printerState() const override { return QPrinter::Active; }

private:
    ImagePaintEngine *m_paint;
    QPageLayout m_layout{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                         QPageLayout::Millimeter};
};

// Holds the engines in a base class because bases are built in order: as the first base of
// ImagePrinter they exist before QPrinter and are destroyed after it, which members could not
// achieve.
struct ImageEngines
{
    ImagePaintEngine paint;
    // Takes the address of the paint engine and calls it while being constructed, so the paint
    // engine has to stay declared above it.
    ImagePrintEngine print{&paint};
};

class ImagePrinter : private ImageEngines, public QPrinter
{
public:
    // QPrinter does not take ownership of engines set this way; they live and die with the
    // ImageEngines base. The call is protected in QPrinter, which is why a subclass is needed.
    ImagePrinter() { setEngines(&this->print, &this->paint); }
    const QString &texts() const { return ImageEngines::paint.texts; }
    const QList<QImage> &pages() const { return ImageEngines::paint.pages; }
};

// The codes zbarimg reads from the pages, sorted.
QStringList decode(const QList<QImage> &pages)
{
    // Needs the zbarimg program on the search path. Failures come back as a marker text in place
    // of codes, so the caller's comparison fails and prints the reason. Each page gets its own
    // temporary directory, removed at the end of its round.
    QStringList found;
    for (const QImage &page : pages) {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"page.png"_s);
        if (!page.save(file))
            return {u"<not saved>"_s};
        QProcess zbar;
        // All symbologies are switched off first and Code 128 alone is switched on again, so bars
        // that happen to resemble another code are not reported.
        zbar.start(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, u"-Sdisable"_s, u"-Scode128.enable"_s, file});
        if (!zbar.waitForFinished(60000))
            return {u"<zbarimg did not finish>"_s};
        // The program prints one code per line; skipping empty parts drops the piece after the
        // last line break.
        found += QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Sorting makes the result independent of the order in which the program finds codes on a
    // page.
    found.sort();
    return found;
}

// Runs a tool-bar command that shows a report preview and prints what it shows.
void printFrom(TSaleKuFm &window, const QString &command, ImagePrinter &printer)
{
    // The handler has to be in place before the command is pressed, since it acts on the dialog
    // which that command opens.
    ModalLog modals;
    modals.onNext([&](QDialog *dialog) {
        // Emitting the preview's own signal with the test's printer makes the report draw itself
        // into the images, just as it would draw for the preview. The cast relies on the dialog
        // being a print preview.
        Q_EMIT static_cast<QPrintPreviewDialog *>(dialog)->paintRequested(&printer);
        // Rejecting ends the preview without sending anything to a real printer.
        return int(QDialog::Rejected);
    });
    press(&window, command);
    QCOMPARE(modals.opened(), QStringList{u"ReportPreview"_s});
}

} // namespace

// Each test builds its own TestShop, so no test depends on rows left by another. The shop is
// declared before the windows and is therefore destroyed after them, and the login comes before a
// window is created. Slots ending in _data supply the rows for the test of the same name.
class TestSaleStock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests and moves the standard paths and the user configuration away from
    // those of the person running them.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        isolateUserConfig();
    }

    // Supplies the engine column, so the test body runs once for each database engine listed
    // there.
    void listShowsColumnsAndFooter_data() { TestShop::addEngineRows(); }
    void listShowsColumnsAndFooter()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"12.5"_s, 3);
        addGoods(shop, u"B2"_s, u"水浒传"_s, u"小说"_s, u"20"_s, -1);
        TSaleKuFm window;
        QVERIFY(waitReady(window));

        QCOMPARE(window.windowTitle(), u"销售库"_s);
        QStringList tools;
        for (const QAction *a : window.findChild<QToolBar *>()->actions())
            tools.append(a->text());
        QCOMPARE(tools, QStringList({u"新增商品"_s, u"商品进货"_s, u"编辑"_s, u"删除"_s, u"显示全部"_s, u"EXCEL"_s,
                                     u"打印"_s, u"转入出租库"_s, u"打印条码"_s, u"退出"_s}));
        QCOMPARE(dropDown(&window, u"查找列"_s)->currentText(), u"商品名称"_s);
        QStringList shown;
        const QTableView *view = window.grid()->view();
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            // Hidden columns are skipped, so this list checks what the operator sees and in which
            // order.
            if (!view->isColumnHidden(c))
                shown.append(view->model()->headerData(c, Qt::Horizontal).toString());
        }
        QCOMPARE(shown, QStringList({u"条形码"_s, u"商品名称"_s, u"商品类型"_s, u"定价"_s, u"存放位置"_s, u"介质"_s,
                                     u"库存"_s, u"商品id"_s}));
        // Amounts appear without padding zeros: 12.5 and 20, not 12.50 and 20.00.
        QCOMPARE(column(*window.grid(), 3), QStringList({u"12.5"_s, u"20"_s}));
        // The two equal texts mean different things: the first footer counts the two rows, while
        // the one under 库存 adds the stock, 3 + (-1) = 2. A negative stock lowers the sum.
        QCOMPARE(window.grid()->footerText(0), u"2"_s);
        QCOMPARE(window.grid()->footerText(6), u"2"_s);
    }

    void searchFindsTextAnywhere_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("searchColumn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        // Search depends on how the database compares text, so the cases are repeated on both
        // engines and must find the same rows.
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            const auto add = [&](const char *name, const QString &col, const QString &text, const QStringList &found) {
                QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name))) << engine << col << text << found;
            };
            // 国 stands in the middle of 三国演义, so a search that matched just the beginning of a
            // name would miss it.
            add("name inside", u"商品名称"_s, u"国"_s, {u"A_1"_s});
            add("name trimmed", u"商品名称"_s, u" 传 "_s, {u"AB1"_s});
            // As a LIKE wildcard the underscore would match a character of its own, and A_ would
            // find AB1 as well as A_1. In the same way an unescaped % in the next case would
            // return the whole list.
            add("underscore is no wildcard", u"条形码"_s, u"A_"_s, {u"A_1"_s});
            add("percent is no wildcard", u"条形码"_s, u"%"_s, {u"C%9"_s});
            // An empty type, NULL or empty text alike, is no type.
            add("empty type: rows with a type", u"商品类型"_s, u""_s, {u"A_1"_s, u"AB1"_s});
            add("nothing", u"商品名称"_s, u"红楼"_s, {});
            add("letter case aside", u"条形码"_s, u"ab"_s, {u"AB1"_s});
            // Combines both rules: the lower-case c must find C%9 while the percent sign is still
            // taken literally.
            add("letter case aside, escaped", u"条形码"_s, u"c%"_s, {u"C%9"_s});
        }
    }
    void searchFindsTextAnywhere()
    {
        QFETCH(QString, engine);
        QFETCH(QString, searchColumn);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addGoods(shop, u"A_1"_s, u"三国演义"_s, u"小说"_s, u"1"_s, 1);
        addGoods(shop, u"AB1"_s, u"水浒传"_s, u"小说"_s, u"1"_s, 1);
        // A typed but null text variant stores NULL, whereas the next row stores an empty text.
        // The search for an empty type must leave out both.
        addGoods(shop, u"C%9"_s, u"西游记"_s, QVariant(QMetaType::fromType<QString>()), u"1"_s, 1);
        addGoods(shop, u"D4"_s, u"聊斋"_s, u""_s, u"1"_s, 1);
        TSaleKuFm window;
        QVERIFY(waitReady(window));
        dropDown(&window, u"查找列"_s)->setCurrentText(searchColumn);
        box(&window, u"查找内容"_s)->setText(text);
        click(&window, u"查找"_s);
        QVERIFY(waitReady(window));
        QCOMPARE(column(*window.grid(), 0), found);

        // The list must return to its four rows whatever was searched before, including the two
        // without a type.
        press(&window, u"显示全部"_s);
        QVERIFY(waitReady(window));
        QCOMPARE(window.grid()->rowCount(), 4);
    }

    void priceBoxesFollowEachOther_data()
    {
        // The row names the box typed last, and the three final columns are the texts expected in
        // the factor, price and total boxes afterwards.
        QTest::addColumn<QString>("listPrice");
        QTest::addColumn<QString>("typedBox");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("unitPrice");
        QTest::addColumn<QString>("total");
        QTest::newRow("price gives factor") << u"20"_s << u"进货单价"_s << u"15"_s << u"4"_s << u"0.75"_s << u"15"_s << u"60"_s;
        QTest::newRow("factor gives price") << u"20"_s << u"折扣"_s << u"0.6"_s << u"1"_s << u"0.6"_s << u"12"_s << u"12"_s;
        // 1 / 32 = 0.03125 lies exactly between two values of four decimals; the even neighbour
        // 0.0312 is expected, where rounding half up would give 0.0313.
        QTest::newRow("quotient half to even") << u"32"_s << u"进货单价"_s << u"1"_s << u"3"_s << u"0.0312"_s << u"1"_s << u"3"_s;
        // 0.0005 × 0.5 = 0.00025 becomes 0.0002, again the even neighbour. The total is 2 × 0.0002
        // = 0.0004, taken from the rounded price; the unrounded one would give 0.0005.
        QTest::newRow("price half to even") << u"0.0005"_s << u"折扣"_s << u"0.5"_s << u"2"_s << u"0.5"_s << u"0.0002"_s << u"0.0004"_s;
        // A list price of 0 allows no division, so the factor stays empty while the total is still
        // computed: 5 × 2 = 10.
        QTest::newRow("list price 0: no factor") << u"0"_s << u"进货单价"_s << u"5"_s << u"2"_s << u""_s << u"5"_s << u"10"_s;
        // The factor 3.3333 / 9.99 is rounded to 0.3337, but the total comes from the typed price:
        // 3.3333 × 3 = 9.9999. Going back through the rounded factor would give about 10.001.
        QTest::newRow("exact total") << u"9.99"_s << u"进货单价"_s << u"3.3333"_s << u"3"_s << u"0.3337"_s << u"3.3333"_s << u"9.9999"_s;
    }
    void priceBoxesFollowEachOther()
    {
        QFETCH(QString, listPrice);
        QFETCH(QString, typedBox);
        QFETCH(QString, typed);
        QFETCH(QString, quantity);
        QFETCH(QString, discount);
        QFETCH(QString, unitPrice);
        QFETCH(QString, total);
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TSaleAddFm window;
        QCOMPARE(box(&window, u"进货数量"_s)->text(), u"1"_s);
        // List price and quantity go in first, so that the box under test is the last one typed
        // and decides which of factor and price is derived from the other.
        type(&window, u"定价"_s, listPrice);
        type(&window, u"进货数量"_s, quantity);
        type(&window, typedBox, typed);
        QCOMPARE(box(&window, u"折扣"_s)->text(), discount);
        QCOMPARE(box(&window, u"进货单价"_s)->text(), unitPrice);
        QCOMPARE(box(&window, u"总金额"_s)->text(), total);
    }

    // A typed factor of more than four decimals leaves the purchase price as it was, and saving refuses
    // it by name; with four decimals the goods are stored.
    void factorOfFiveDecimalsIsRefused_data() { TestShop::addEngineRows(); }
    void factorOfFiveDecimalsIsRefused()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TSaleAddFm window;
        MessageLog messages;
        typeNewGoods(window, u"F5"_s);
        // Typing a factor derives the price: 20 × 0.1234 = 2.468, and with a quantity of 4 the
        // total becomes 9.872.
        type(&window, u"折扣"_s, u"0.1234"_s);
        QCOMPARE(box(&window, u"进货单价"_s)->text(), u"2.468"_s);
        QCOMPARE(box(&window, u"总金额"_s)->text(), u"9.872"_s);
        // Adds a digit to the text already there, giving 0.12345. Price and total must keep the
        // values of the last acceptable factor.
        keys(box(&window, u"折扣"_s), u"5"_s);
        QCOMPARE(box(&window, u"折扣"_s)->text(), u"0.12345"_s);
        QCOMPARE(box(&window, u"进货单价"_s)->text(), u"2.468"_s);
        QCOMPARE(box(&window, u"总金额"_s)->text(), u"9.872"_s);
        QVERIFY(!window.BaoCun());
        QCOMPARE(messages.texts(), QStringList{u"请输入正确的折扣(最多四位小数)!"_s});
        // The refusal also puts the cursor into the box it names, so the operator can correct it
        // at once.
        QCOMPARE(window.focusWidget(), box(&window, u"折扣"_s));
        QCOMPARE(count(shop, u"销售库"_s), 0);
        QCOMPARE(count(shop, u"进货记录"_s), 0);

        // Removes the fifth decimal again and brings back 0.1234, which shows that the refusal
        // leaves the window usable.
        QTest::keyClick(box(&window, u"折扣"_s), Qt::Key_End);
        QTest::keyClick(box(&window, u"折扣"_s), Qt::Key_Backspace);
        QVERIFY(window.BaoCun());
        QCOMPARE(shop.scalar(u"select 折扣 from 进货记录"_s).toDouble(), 0.1234);
        QCOMPARE(shop.scalar(u"select 总金额 from 进货记录"_s), units(u"9.872"_s));
    }

    void newGoodsAreStoredWithTheirPurchase_data() { TestShop::addEngineRows(); }
    void newGoodsAreStoredWithTheirPurchase()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The supplier must exist before the window opens, because its drop-down list is checked
        // for this entry.
        shop.exec(u"insert into 供应商 (名称) values ('新华书店')"_s);
        TSaleKuFm list;
        QVERIFY(waitReady(list));
        ModalLog modals;
        MessageLog messages;
        modals.onNext([&](QDialog *dialog) {
            auto *window = qobject_cast<TSaleAddFm *>(dialog);
            if (!window)
                return int(QDialog::Rejected);
            // QCOMPARE and QVERIFY leave by a plain return, which a lambda with an int result does
            // not allow, so the checks sit in an inner void lambda. A failed check then ends just
            // the inner part, and the outer one still closes the dialog.
            [&] {
                QCOMPARE(window->windowTitle(), u"新增商品-销售库"_s);
                QCOMPARE(dropDown(window, u"供应商"_s)->itemText(0), u"新华书店"_s);
                typeNewGoods(*window, u" 9787 "_s);
                QVERIFY(window->BaoCun());
                // A second save with unchanged boxes is allowed and stores another goods row. The
                // barcode box keeps its typed blanks, as trimming affects the stored value alone.
                QVERIFY(window->BaoCun());
                QCOMPARE(box(window, u"条形码"_s)->text(), u" 9787 "_s);
                // With the box ticked, a successful save empties the inputs and sets the quantity
                // back to 1. The supplier text is cleared too, but the list of suppliers must keep
                // its one entry.
                window->findChild<QCheckBox *>()->setChecked(true);
                QVERIFY(window->BaoCun());
                QCOMPARE(box(window, u"条形码"_s)->text(), QString());
                QCOMPARE(box(window, u"进货数量"_s)->text(), u"1"_s);
                QCOMPARE(dropDown(window, u"供应商"_s)->currentText(), QString());
                QCOMPARE(dropDown(window, u"供应商"_s)->count(), 1);
            }();
            return int(QDialog::Rejected);
        });
        press(&list, u"新增商品"_s);
        QCOMPARE(modals.opened(), QStringList{u"TSaleAddFm"_s});
        QCOMPARE(messages.texts(), QStringList(3, u"保存成功!"_s));

        // Each save adds its own goods row and purchase record with the same values.
        QCOMPARE(count(shop, u"销售库"_s), 3);
        QCOMPARE(shop.scalar(u"select count(distinct 商品id) from 销售库"_s).toInt(), 3);
        // The condition matches everything and carries the order, so this is the first of the
        // three saved rows.
        const QSqlRecord goods = row(shop, u"销售库"_s, u"1 = 1 order by 商品id"_s);
        QCOMPARE(goods.value(u"条形码"_s).toString(), u"9787"_s);
        QCOMPARE(goods.value(u"py"_s).toString(), u"ZWS"_s);
        QCOMPARE(goods.value(u"商品类型"_s).toString(), u"小说"_s);
        QCOMPARE(goods.value(u"定价"_s), units(u"20"_s));
        QCOMPARE(goods.value(u"库存"_s).toInt(), 4);
        QCOMPARE(goods.value(u"存放位置"_s).toString(), u"二号架"_s);
        QCOMPARE(goods.value(u"简介"_s).toString(), u"一本书"_s);
        QCOMPARE(count(shop, u"进货记录"_s), 3);
        const QSqlRecord purchase = row(shop, u"进货记录"_s, u"1 = 1 order by id"_s);
        QCOMPARE(purchase.value(u"条形码"_s).toString(), u"9787"_s);
        QCOMPARE(purchase.value(u"商品名称"_s).toString(), u"中文书"_s);
        QCOMPARE(purchase.value(u"定价"_s), units(u"20"_s));
        QCOMPARE(purchase.value(u"进货单价"_s), units(u"15"_s));
        QCOMPARE(purchase.value(u"进货数量"_s).toInt(), 4);
        QCOMPARE(purchase.value(u"折扣"_s).toDouble(), 0.75);
        QCOMPARE(purchase.value(u"总金额"_s), units(u"60"_s));
        QCOMPARE(purchase.value(u"供应商"_s).toString(), u"新华书店"_s);
        QCOMPARE(purchase.value(u"管理员"_s).toString(), u"超级管理员"_s);
        QCOMPARE(purchase.value(u"说明"_s).toString(), u"一本书"_s);
        QVERIFY(purchase.value(u"进货日期"_s).toDateTime().isValid());

        // The list shows the new goods.
        QVERIFY(waitReady(list));
        QCOMPARE(list.grid()->rowCount(), 3);
        // Three saves of 4 pieces each make 12.
        QCOMPARE(list.grid()->footerText(6), u"12"_s);
    }

    void pinyinCodeFollowsBytePairs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("py");
        QTest::newRow("chinese") << u"中文书"_s << u"ZWS"_s;
        // One ASCII letter shifts the pairing: the pairs then straddle two characters.
        QTest::newRow("letter first") << u"A中文"_s << u" X"_s;
        // Two letters fill one pair, so the Chinese characters are in step again: a blank for AB,
        // then Z and W. With a single letter the pairs join halves of neighbouring characters,
        // which gives a blank, an unrelated X and a leftover byte without a code.
        QTest::newRow("two letters") << u"AB中文"_s << u" ZW"_s;
    }
    void pinyinCodeFollowsBytePairs()
    {
        QFETCH(QString, name);
        QFETCH(QString, py);
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TSaleAddFm window;
        MessageLog messages;
        typeNewGoods(window, u"X1"_s);
        type(&window, u"商品名称"_s, name);
        QVERIFY(window.BaoCun());
        QCOMPARE(shop.scalar(u"select py from 销售库"_s).toString(), py);
    }

    // Without a list price there is no factor, and NULL is stored for it, not 0. The total does
    // not need it: 5 × 4 = 20.
    void zeroListPriceIsStoredWithoutFactor()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TSaleAddFm window;
        MessageLog messages;
        typeNewGoods(window, u"Z0"_s);
        type(&window, u"定价"_s, u"0"_s);
        type(&window, u"进货单价"_s, u"5"_s);
        QCOMPARE(box(&window, u"折扣"_s)->text(), QString());
        QVERIFY(window.BaoCun());
        QVERIFY(shop.scalar(u"select 折扣 from 进货记录"_s).isNull());
        QCOMPARE(shop.scalar(u"select 总金额 from 进货记录"_s), units(u"20"_s));
    }

    void enterInBarcodeFillsTheBoxes_data() { TestShop::addEngineRows(); }
    void enterInBarcodeFillsTheBoxes()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const qlonglong first = addGoods(shop, u"K7"_s, u"红楼梦"_s, u"名著"_s, u"35.8"_s, 2);
        TSaleAddFm window;
        MessageLog messages;
        type(&window, u"条形码"_s, u"Q9"_s);
        // Enter on an unknown barcode is no error: the boxes stay empty and no message appears.
        QTest::keyClick(box(&window, u"条形码"_s), Qt::Key_Return);
        QCOMPARE(box(&window, u"商品名称"_s)->text(), QString());

        type(&window, u"条形码"_s, u" K7 "_s);
        QTest::keyClick(box(&window, u"条形码"_s), Qt::Key_Return);
        QCOMPARE(box(&window, u"商品名称"_s)->text(), u"红楼梦"_s);
        QCOMPARE(dropDown(&window, u"商品类型"_s)->currentText(), u"名著"_s);
        QCOMPARE(box(&window, u"定价"_s)->text(), u"35.8"_s);
        QCOMPARE(dropDown(&window, u"存放位置"_s)->currentText(), u"一号架"_s);
        QCOMPARE(dropDown(&window, u"介质"_s)->currentText(), u"纸质"_s);
        QCOMPARE(memo(&window, u"简介"_s)->toPlainText(), u"红楼梦的简介"_s);
        QVERIFY(messages.shown().isEmpty());


        // Saving adds a second row with the same barcode.
        type(&window, u"进货单价"_s, u"20"_s);
        QVERIFY(window.BaoCun());
        QCOMPARE(shop.scalar(u"select count(*) from 销售库 where 条形码 = 'K7'"_s).toInt(), 2);
        // The higher id proves that a new row was added and that the looked-up one was not
        // overwritten.
        QVERIFY(shop.scalar(u"select max(商品id) from 销售库"_s).toLongLong() > first);

        // Letter case aside, the goods just as typed first.
        const auto lookUp = [&window](const QString &typed) {
            // The name is cleared first, so a lookup that finds nothing returns an empty text and
            // not the name left from the previous one.
            box(&window, u"商品名称"_s)->clear();
            type(&window, u"条形码"_s, typed);
            QTest::keyClick(box(&window, u"条形码"_s), Qt::Key_Return);
            return box(&window, u"商品名称"_s)->text();
        };
        QCOMPARE(lookUp(u"k7"_s), u"红楼梦"_s);
        // With K7 and k7 both in stock, the spelling as typed decides. Before this row existed, k7
        // fell back to K7.
        addGoods(shop, u"k7"_s, u"金瓶梅"_s, u"名著"_s, u"1"_s, 1);
        QCOMPARE(lookUp(u"k7"_s), u"金瓶梅"_s);
        QCOMPARE(lookUp(u"K7"_s), u"红楼梦"_s);
    }

    void requiredBoxesMustBeFilled_data()
    {
        QTest::addColumn<QString>("emptied");
        // The row names are both object names of the inputs and texts of their labels, so one
        // value serves for emptying the box and for finding the label.
        for (const QString &box : {u"条形码"_s, u"商品名称"_s, u"定价"_s, u"进货单价"_s, u"进货数量"_s, u"商品类型"_s})
            QTest::newRow(qPrintable(box)) << box;
    }
    void requiredBoxesMustBeFilled()
    {
        QFETCH(QString, emptied);
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TSaleAddFm window;
        MessageLog messages;
        typeNewGoods(window, u"R1"_s);
        // Blanks count as empty; the number boxes take none.
        if (emptied == u"商品类型"_s)
            dropDown(&window, emptied)->setEditText(u"  "_s);
        else
            type(&window, emptied, u"  "_s);
        QVERIFY(!window.BaoCun());
        QCOMPARE(messages.texts(), QStringList{u"字体加重的项目必须填写!"_s});
        QCOMPARE(count(shop, u"销售库"_s), 0);
        QCOMPARE(count(shop, u"进货记录"_s), 0);
        // Ties the message to the screen: it speaks of the items in bold, so the label of the
        // emptied box has to be bold.
        bool bold = false;
        for (const QLabel *label : window.findChildren<QLabel *>()) {
            if (label->text() == emptied)
                bold = label->font().bold();
        }
        QVERIFY(bold);
    }

    void newGoodsWithoutPurchaseRecordAreNotStored()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TSaleAddFm window;
        MessageLog messages;
        typeNewGoods(window, u"F1"_s);
        // Without its table the purchase record cannot be written. The goods row must then be gone
        // as well, which the final count of 0 checks.
        QVERIFY(QSqlQuery(shop.db()).exec(u"drop table 进货记录"_s));
        QVERIFY(!window.BaoCun());
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().kind, Messages::Kind::Error);
        QVERIFY2(messages.last().startsWith(u"数据库操作失败: "_s), qPrintable(messages.last()));
        QCOMPARE(count(shop, u"销售库"_s), 0);
    }

    void restockAddsToTheStoredStock_data() { TestShop::addEngineRows(); }
    void restockAddsToTheStoredStock()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // A neighbour that must keep its 9 pieces, so an update that reached beyond the selected
        // goods would show.
        addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"20"_s, 9);
        const qlonglong id = addGoods(shop, u"B2"_s, u"水浒传"_s, u"小说"_s, u"20"_s, 5);
        TSaleKuFm list;
        QVERIFY(waitReady(list));
        QVERIFY(selectBarcode(list, u"B2"_s));
        ModalLog modals;
        MessageLog messages;
        modals.onNext([&](QDialog *dialog) {
            [&] {
                QCOMPARE(dialog->windowTitle(), u"商品进货-销售库"_s);
                QCOMPARE(box(dialog, u"条形码"_s)->text(), u"B2"_s);
                QCOMPARE(box(dialog, u"商品名称"_s)->text(), u"水浒传"_s);
                QCOMPARE(box(dialog, u"定价"_s)->text(), u"20"_s);
                QVERIFY(!box(dialog, u"定价"_s)->isEnabled());
                QCOMPARE(box(dialog, u"存放位置"_s)->text(), u"一号架"_s);
                QCOMPARE(dropDown(dialog, u"供应商"_s)->currentText(), u"无"_s);
                QCOMPARE(memo(dialog, u"说明"_s)->toPlainText(), u"水浒传的简介"_s);
                type(dialog, u"进货单价"_s, u"15"_s);
                type(dialog, u"进货数量"_s, u"3"_s);
                QCOMPARE(box(dialog, u"折扣"_s)->text(), u"0.75"_s);
                // Another counter sells two meanwhile.
                shop.exec(u"update 销售库 set 库存 = 库存 - 2 where 商品id = ?"_s, {id});
                click(dialog, u"确定"_s);
            }();
            return dialog->result();
        });
        press(&list, u"商品进货"_s);
        QCOMPARE(modals.opened(), QStringList{u"TPurchaseFm"_s});
        QCOMPARE(messages.texts(), QStringList{u"保存成功!"_s});
        QCOMPARE(shop.scalar(u"select 库存 from 销售库 where 商品id = ?"_s, {id}).toInt(), 6);
        QCOMPARE(shop.scalar(u"select 库存 from 销售库 where 条形码 = 'A1'"_s).toInt(), 9);
        const QSqlRecord purchase = row(shop, u"进货记录"_s, u"1 = 1"_s);
        QCOMPARE(count(shop, u"进货记录"_s), 1);
        QCOMPARE(purchase.value(u"条形码"_s).toString(), u"B2"_s);
        QCOMPARE(purchase.value(u"进货数量"_s).toInt(), 3);
        QCOMPARE(purchase.value(u"供应商"_s).toString(), u"无"_s);
        QCOMPARE(purchase.value(u"总金额"_s), units(u"45"_s));
        QCOMPARE(purchase.value(u"说明"_s).toString(), u"水浒传的简介"_s);
        QVERIFY(waitReady(list));
        // The reloaded list adds 9 for A1 and 6 for B2.
        QCOMPARE(list.grid()->footerText(6), u"15"_s);
    }

    // The stock and the purchase record are stored together or not at all.
    void restockThatCannotFinishChangesNothing_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QString>("message");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            // With the goods gone there is no row whose stock could be raised, and the operator
            // reads the same text as for a change made at another counter.
            QTest::newRow(qPrintable(engine + u" goods deleted"_s)) << engine << u"delete from 销售库"_s
                                                                 << CheckedSave::changedElsewhereText();
            // Only the beginning of the message is given, because the text of the database that
            // follows differs between engines.
            QTest::newRow(qPrintable(engine + u" record fails"_s)) << engine << u"drop table 进货记录"_s
                                                                  << u"数据库操作失败: "_s;
        }
    }
    void restockThatCannotFinishChangesNothing()
    {
        QFETCH(QString, engine);
        QFETCH(QString, breakage);
        QFETCH(QString, message);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        // The goods are inserted and read before the breakage, so the window works from a row that
        // no longer matches the database when it saves.
        QSqlRecord goods = row(shop, u"销售库"_s, u"商品id = ?"_s,
                               {addGoods(shop, u"B2"_s, u"水浒传"_s, u"小说"_s, u"20"_s, 5)});
        TPurchaseFm window(nullptr, goods);
        MessageLog messages;
        type(&window, u"进货单价"_s, u"15"_s);
        QVERIFY(QSqlQuery(shop.db()).exec(breakage));
        QVERIFY(!window.QueDing());
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY2(messages.last().startsWith(message), qPrintable(messages.last()));
        // The sum over an emptied table is NULL, which coalesce turns into 0. Where the goods
        // still exist, the stock must stay at 5 although its update could have run before the
        // record failed.
        QCOMPARE(shop.scalar(u"select coalesce(sum(库存), 0) from 销售库"_s).toInt(), breakage.startsWith(u"delete"_s) ? 0 : 5);
    }

    void restockOverAnEmptyListIsRefused()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        TSaleKuFm list;
        QVERIFY(waitReady(list));
        ModalLog modals;
        MessageLog messages;
        modals.onNext([&](QDialog *dialog) {
            [&] {
                QCOMPARE(box(dialog, u"条形码"_s)->text(), QString());
                type(dialog, u"进货单价"_s, u"15"_s);
                // An empty list opens the window without goods. Even with a price typed the
                // barcode and name are missing, so saving is refused before a purchase record is
                // written.
                QVERIFY(!static_cast<TPurchaseFm *>(dialog)->QueDing());
            }();
            return int(QDialog::Rejected);
        });
        press(&list, u"商品进货"_s);
        QCOMPARE(messages.texts(), QStringList{u"字体加重的项目必须填写!"_s});
        QCOMPARE(count(shop, u"进货记录"_s), 0);
    }

    void editSavesTheRowAndKeepsThePinyin_data() { TestShop::addEngineRows(); }
    void editSavesTheRowAndKeepsThePinyin()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        shop.exec(u"insert into 出版社 (名称) values ('人民文学'), ('中华书局')"_s);
        // The code is given explicitly so that the test can tell it was kept: the name changes to
        // 三国志, yet SGYY must remain.
        const qlonglong id = addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"20"_s, 3, u"SGYY"_s);
        TSaleKuFm list;
        QVERIFY(waitReady(list));
        ModalLog modals;
        MessageLog messages;
        modals.onNext([&](QDialog *dialog) {
            [&] {
                QCOMPARE(dialog->windowTitle(), u"编辑"_s);
                QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
                QCOMPARE(dropDown(dialog, u"出版社"_s)->itemText(1), u"中华书局"_s);
                QCOMPARE(box(dialog, u"py"_s)->text(), u"SGYY"_s);
                QVERIFY(!box(dialog, u"库存"_s)->isEnabled());
                type(dialog, u"商品名称"_s, u" 三国志 "_s);
                type(dialog, u"定价"_s, u"18.8"_s);
                dropDown(dialog, u"出版社"_s)->setEditText(u"中华书局"_s);
                // A sale at another counter does not stand in the way of the edit.
                shop.exec(u"update 销售库 set 库存 = 库存 - 1"_s);
                click(dialog, u"保存"_s);
            }();
            return dialog->result();
        });
        press(&list, u"编辑"_s);
        QVERIFY(messages.shown().isEmpty());
        const QSqlRecord goods = row(shop, u"销售库"_s, u"商品id = ?"_s, {id});
        QCOMPARE(goods.value(u"商品名称"_s).toString(), u"三国志"_s);
        QCOMPARE(goods.value(u"py"_s).toString(), u"SGYY"_s);
        QCOMPARE(goods.value(u"定价"_s), units(u"18.8"_s));
        QCOMPARE(goods.value(u"出版社"_s).toString(), u"中华书局"_s);
        QCOMPARE(goods.value(u"库存"_s).toInt(), 2);
        QVERIFY(waitReady(list));
        QCOMPARE(column(*list.grid(), 1), QStringList{u"三国志"_s});
    }

    void editNoticesAnotherCountersChange_data() { TestShop::addEngineRows(); }
    void editNoticesAnotherCountersChange()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const qlonglong id = addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"20"_s, 3);
        // The window keeps the row as it was read here and compares against it when saving; the
        // update of the name below happens behind its back.
        TSaleEditFm window(nullptr, row(shop, u"销售库"_s, u"商品id = ?"_s, {id}));
        MessageLog messages;
        type(&window, u"定价"_s, u"25"_s);
        shop.exec(u"update 销售库 set 商品名称 = '三国志' where 商品id = ?"_s, {id});

        QVERIFY(!window.BaoCun());
        QCOMPARE(messages.texts(), QStringList{CheckedSave::changedElsewhereText()});
        // The refused save keeps the typed price in its box, so nothing has to be entered again.
        QCOMPARE(box(&window, u"定价"_s)->text(), u"25"_s);
        QCOMPARE(shop.scalar(u"select 定价 from 销售库"_s), units(u"20"_s));
        QCOMPARE(shop.scalar(u"select 商品名称 from 销售库"_s).toString(), u"三国志"_s);

        // Saved again, after being told, the typed values win.
        QVERIFY(window.BaoCun());
        QCOMPARE(shop.scalar(u"select 定价 from 销售库"_s), units(u"25"_s));
        QCOMPARE(shop.scalar(u"select 商品名称 from 销售库"_s).toString(), u"三国演义"_s);
    }

    void stockCorrection_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("confirm");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            QTest::newRow(qPrintable(engine + u" 确定"_s)) << engine << true;
            QTest::newRow(qPrintable(engine + u" 取消"_s)) << engine << false;
        }
    }
    void stockCorrection()
    {
        QFETCH(QString, engine);
        QFETCH(bool, confirm);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const qlonglong id = addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"20"_s, 3);
        TSaleEditFm window(nullptr, row(shop, u"销售库"_s, u"商品id = ?"_s, {id}));
        ModalLog modals;
        MessageLog messages;
        // An edit not yet saved when the correction starts. Confirming the correction stores this
        // price along with the stock, while cancelling puts the box back to the stored 20.
        type(&window, u"定价"_s, u"22"_s);
        modals.onNext([&](QDialog *dialog) {
            [&] {
                QCOMPARE(dialog->windowTitle(), u"销售库存修改"_s);
                QCOMPARE(box(dialog, u"库存"_s)->text(), u"3"_s);
                // An empty count is refused with a message and the dialog stays open, so the same
                // dialog can go on to 12.
                type(dialog, u"库存"_s, u""_s);
                click(dialog, u"确定"_s);
                QCOMPARE(messages.texts(), QStringList{u"填写数量!"_s});
                type(dialog, u"库存"_s, u"12"_s);
                click(dialog, confirm ? u"确定"_s : u"取消"_s);
            }();
            return dialog->result();
        });
        click(&window, u"修改库存"_s);
        QCOMPARE(modals.opened(), QStringList{u"TSaleStockModifyFm"_s});
        const QSqlRecord goods = row(shop, u"销售库"_s, u"商品id = ?"_s, {id});
        QCOMPARE(goods.value(u"库存"_s).toInt(), confirm ? 12 : 3);
        QCOMPARE(goods.value(u"定价"_s), units(confirm ? u"22"_s : u"20"_s));
        QCOMPARE(box(&window, u"定价"_s)->text(), confirm ? u"22"_s : u"20"_s);
        QCOMPARE(box(&window, u"库存"_s)->text(), confirm ? u"12"_s : u"3"_s);
        // One log entry belongs to a stored correction, and a cancelled one leaves no trace.
        QCOMPARE(count(shop, u"管理员日志"_s), confirm ? 1 : 0);
        if (confirm) {
            const QSqlRecord log = row(shop, u"管理员日志"_s, u"1 = 1"_s);
            QCOMPARE(log.value(u"事件"_s).toString(), u"修改库存"_s);
            QCOMPARE(log.value(u"说明"_s).toString(), u"条形码:A1"_s);
            QCOMPARE(log.value(u"管理员"_s).toString(), u"超级管理员"_s);
            // The edit window goes on from the stored row: a further save finds it unchanged.
            type(&window, u"作者"_s, u"罗贯中"_s);
            QVERIFY(window.BaoCun());
        }
    }

    // A correction whose log entry cannot be written stores no stock either.
    void stockCorrectionWithoutLogChangesNothing_data() { TestShop::addEngineRows(); }
    void stockCorrectionWithoutLogChangesNothing()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const qlonglong id = addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"20"_s, 3);
        TSaleEditFm window(nullptr, row(shop, u"销售库"_s, u"商品id = ?"_s, {id}));
        QVERIFY(QSqlQuery(shop.db()).exec(u"drop table 管理员日志"_s));
        ModalLog modals;
        MessageLog messages;
        bool stayedOpen = false;
        modals.onNext([&](QDialog *dialog) {
            type(dialog, u"库存"_s, u"12"_s);
            click(dialog, u"确定"_s);
            // The state is taken right after the click, inside the handler, because the dialog is
            // finished once the handler returns.
            stayedOpen = dialog->result() != QDialog::Accepted;
            return dialog->result();
        });
        click(&window, u"修改库存"_s);
        QVERIFY(stayedOpen);
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().kind, Messages::Kind::Error);
        QCOMPARE(shop.scalar(u"select 库存 from 销售库"_s).toInt(), 3);
    }

    // The counted stock replaces the stored one only while nobody sold meanwhile; told so, the
    // operator confirms the count again.
    void stockCorrectionNoticesASaleElsewhere_data() { TestShop::addEngineRows(); }
    void stockCorrectionNoticesASaleElsewhere()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const qlonglong id = addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"20"_s, 3);
        TSaleEditFm window(nullptr, row(shop, u"销售库"_s, u"商品id = ?"_s, {id}));
        ModalLog modals;
        MessageLog messages;
        modals.onNext([&](QDialog *dialog) {
            [&] {
                // The sale comes after the dialog has read a stock of 3, so the first confirmation
                // meets a stored 2 and is refused without a log entry.
                shop.exec(u"update 销售库 set 库存 = 库存 - 1"_s);
                type(dialog, u"库存"_s, u"12"_s);
                click(dialog, u"确定"_s);
                QCOMPARE(messages.texts(), QStringList{CheckedSave::changedElsewhereText()});
                QCOMPARE(dialog->result(), int(QDialog::Rejected));
                QCOMPARE(shop.scalar(u"select 库存 from 销售库"_s).toInt(), 2);
                QCOMPARE(count(shop, u"管理员日志"_s), 0);
                // The second confirmation overwrites the 2 with the counted 12 and writes the one
                // log entry.
                click(dialog, u"确定"_s);
            }();
            return dialog->result();
        });
        click(&window, u"修改库存"_s);
        QCOMPARE(shop.scalar(u"select 库存 from 销售库"_s).toInt(), 12);
        QCOMPARE(count(shop, u"管理员日志"_s), 1);
    }

    void editRefusedByTheDatabaseStaysOpenSilently()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        const qlonglong id = addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"20"_s, 3);
        TSaleEditFm window(nullptr, row(shop, u"销售库"_s, u"商品id = ?"_s, {id}));
        MessageLog messages;
        type(&window, u"商品名称"_s, u"三国志"_s);
        // Removing the whole table makes the save fail in the database itself. The window must not
        // be accepted and must keep the typed name, and in this case no message is expected.
        QVERIFY(QSqlQuery(shop.db()).exec(u"drop table 销售库"_s));
        click(&window, u"保存"_s);
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(messages.shown().isEmpty());
        QCOMPARE(box(&window, u"商品名称"_s)->text(), u"三国志"_s);
    }

    void transferToRentalStock_data() { TestShop::addEngineRows(); }
    void transferToRentalStock()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"12.5"_s, 3, u"SGYY"_s);
        TSaleKuFm list;
        QVERIFY(waitReady(list));
        MessageLog messages;
        // Declining the question must leave the rental stock untouched.
        messages.answer(false);
        press(&list, u"转入出租库"_s);
        QCOMPARE(messages.texts(), QStringList{u"您是否要把条形码: A1,的商品转移到出租库?"_s});
        QCOMPARE(count(shop, u"出租库"_s), 0);

        messages.clear();
        messages.answer(true);
        press(&list, u"转入出租库"_s);
        QCOMPARE(messages.last(), u"转移成功,请自行根据需要删除本库的记录!"_s);
        const QSqlRecord item = row(shop, u"出租库"_s, u"条形码 = 'A1'"_s);
        QCOMPARE(item.value(u"商品名称"_s).toString(), u"三国演义"_s);
        QCOMPARE(item.value(u"py"_s).toString(), u"SGYY"_s);
        QCOMPARE(item.value(u"商品类型"_s).toString(), u"小说"_s);
        QCOMPARE(item.value(u"定价"_s), units(u"12.5"_s));
        QCOMPARE(item.value(u"状态"_s).toString(), u"待租"_s);
        QCOMPARE(item.value(u"借出次数"_s).toInt(), 0);
        // The transfer is a copy: the sales stock keeps its 3 pieces, and removing them is left to
        // the operator, as the message says.
        QCOMPARE(shop.scalar(u"select 库存 from 销售库"_s).toInt(), 3);
        QCOMPARE(count(shop, u"管理员日志"_s), 1);
        const QSqlRecord log = row(shop, u"管理员日志"_s, u"1 = 1"_s);
        QCOMPARE(log.value(u"事件"_s).toString(), u"销售转出租"_s);
        QCOMPARE(log.value(u"说明"_s).toString(), u"条形码:A1"_s);

        // The rental stock holds the barcode now: refused in words the operator reads, nothing logged.
        messages.clear();
        messages.answer(true);
        press(&list, u"转入出租库"_s);
        // The first message is the question and the second the refusal. Both counts below stay at
        // 1 from the earlier transfer.
        QCOMPARE(messages.shown().size(), 2);
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Error);
        QCOMPARE(messages.last(), u"出租库中已有条形码为 A1 的商品,没有转移!"_s);
        QCOMPARE(count(shop, u"出租库"_s), 1);
        QCOMPARE(count(shop, u"管理员日志"_s), 1);
    }

    // The rental item and its log entry are stored together or not at all.
    void transferWithoutLogCopiesNothing_data() { TestShop::addEngineRows(); }
    void transferWithoutLogCopiesNothing()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"12.5"_s, 3);
        TSaleKuFm list;
        QVERIFY(waitReady(list));
        // Without the log table the transfer breaks off after the question was answered with yes,
        // so the two messages are the question and the error. The rental item must not remain.
        QVERIFY(QSqlQuery(shop.db()).exec(u"drop table 管理员日志"_s));
        MessageLog messages;
        messages.answer(true);
        press(&list, u"转入出租库"_s);
        QCOMPARE(messages.shown().size(), 2);
        QCOMPARE(messages.shown().last().kind, Messages::Kind::Error);
        QCOMPARE(count(shop, u"出租库"_s), 0);
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("yes");
        for (const QString &engine : {u"embedded"_s, u"postgres"_s}) {
            QTest::newRow(qPrintable(engine + u" yes"_s)) << engine << true;
            QTest::newRow(qPrintable(engine + u" no"_s)) << engine << false;
        }
    }
    void deleteAsksFirst()
    {
        QFETCH(QString, engine);
        QFETCH(bool, yes);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"20"_s, 3);
        const qlonglong id = addGoods(shop, u"B2"_s, u"水浒传"_s, u"小说"_s, u"20"_s, 5);
        // A past sale of the goods, which has to survive their deletion.
        shop.exec(u"insert into 销售记录 (销售单号, 商品id, 条形码, 商品名称, 数量) values ('1', ?, 'B2', '水浒传', 1)"_s, {id});
        TSaleKuFm list;
        QVERIFY(waitReady(list));
        // B2 is not the first goods item added, so deleting the wrong row would be noticed by the
        // count on its id.
        QVERIFY(selectBarcode(list, u"B2"_s));
        MessageLog messages;
        messages.answer(yes);
        press(&list, u"删除"_s);
        QCOMPARE(messages.texts(), QStringList{u"您是否要删除\" 水浒传\""_s});
        QCOMPARE(shop.scalar(u"select count(*) from 销售库 where 商品id = ?"_s, {id}).toInt(), yes ? 0 : 1);
        QCOMPARE(count(shop, u"销售库"_s), yes ? 1 : 2);
        QCOMPARE(count(shop, u"销售记录"_s), 1);
        QVERIFY(waitReady(list));
        QCOMPARE(list.grid()->rowCount(), yes ? 1 : 2);
    }

    void printsAndExportsTheShownRows_data() { TestShop::addEngineRows(); }
    void printsAndExportsTheShownRows()
    {
        QFETCH(QString, engine);
        TestShop shop(engine);
        REQUIRE_SHOP(shop);
        QVERIFY(shop.logIn());
        addGoods(shop, u"TS-001"_s, u"三国演义"_s, u"小说"_s, u"12.5"_s, 3);
        addGoods(shop, u"TS-002"_s, u"水浒传"_s, u"小说"_s, u"20"_s, 1);
        addGoods(shop, u"MX-9"_s, u"西游记"_s, u"名著"_s, u"8"_s, 2);
        // Clears exports of earlier runs, so the file opened below comes from this one.
        QDir(TDmFm::exportFolder()).removeRecursively();
        TDmFm dm(Schema::isMoneyColumn);
        FakeSpreadsheet spreadsheet;
        TSaleKuFm window;
        QVERIFY(waitReady(window));
        dropDown(&window, u"查找列"_s)->setCurrentText(u"条形码"_s);
        box(&window, u"查找内容"_s)->setText(u"TS"_s);
        click(&window, u"查找"_s);
        // Descending order differs from the order of insertion, so print, labels and export show
        // whether they follow the grid. The search has already removed MX-9.
        window.grid()->sortBy(0, Qt::DescendingOrder);
        QVERIFY(waitReady(window));

        ImagePrinter list;
        printFrom(window, u"打印"_s, list);
        // Texts are joined without separators: 201 is the price 20 and the stock 1, and 12.53 is
        // the price 12.5 and the stock 3.
        QCOMPARE(list.texts(), u"条形码商品名称商品类型存放位置定价库存"_s
                                   u"TS-002水浒传小说一号架201"_s
                                   u"TS-001三国演义小说一号架12.53"_s);

        ImagePrinter labels;
        printFrom(window, u"打印条码"_s, labels);
        QVERIFY(labels.texts().startsWith(u"水浒传"_s));
        QVERIFY(labels.texts().contains(u"三国演义"_s));
        QVERIFY(!labels.texts().contains(u"西游记"_s));
        // The decoded codes are sorted, so TS-001 comes first here although the label of 水浒传 is
        // drawn first.
        QCOMPARE(decode(labels.pages()), QStringList({u"TS-001"_s, u"TS-002"_s}));

        press(&window, u"EXCEL"_s);
        QCOMPARE(spreadsheet.opened.size(), 1);
        QString error;
        const auto book = Workbook::read(spreadsheet.opened.first(), &error);
        QVERIFY2(book, qPrintable(error));
        // A heading row and the two found goods. The 14 columns are more than the list shows, so
        // the export includes hidden ones.
        QCOMPARE(book->lastRow(), 3);
        QCOMPARE(book->lastColumn(), 14);
        QCOMPARE(book->row(1, 3), QStringList({u"商品id"_s, u"条形码"_s, u"商品名称"_s}));
        // The first cell is the generated id, whose value the test does not know, so it is
        // skipped.
        QCOMPARE(book->row(2, 3).mid(1), QStringList({u"TS-002"_s, u"水浒传"_s}));
        QCOMPARE(book->row(3, 3).mid(1), QStringList({u"TS-001"_s, u"三国演义"_s}));
        QCOMPARE(book->row(3, 7).mid(4), QStringList({u"小说"_s, u"12.5"_s, u"3"_s}));
    }

    void commandsNeedTheirPermission_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("编辑") << u"编辑"_s;
        QTest::newRow("删除") << u"删除"_s;
        QTest::newRow("转入出租库") << u"转入出租库"_s;
    }
    void commandsNeedTheirPermission()
    {
        QFETCH(QString, command);
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        // The account may view the sales stock and has none of the rights for the commands tried
        // here.
        QVERIFY(shop.logInWith({u"销售库查看"_s}));
        addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"20"_s, 3);
        TSaleKuFm list;
        QVERIFY(waitReady(list));
        ModalLog modals;
        MessageLog messages;
        press(&list, command);
        QCOMPARE(messages.texts(), QStringList{u"没有权限!"_s});
        // The refusal comes before a dialog opens, and the single message shows that no question
        // was asked either.
        QVERIFY(modals.opened().isEmpty());
        QCOMPARE(count(shop, u"销售库"_s), 1);
        QCOMPARE(count(shop, u"出租库"_s), 0);

        // Searching and stock-in stay open to the account.
        messages.clear();
        press(&list, u"新增商品"_s);
        press(&list, u"商品进货"_s);
        QCOMPARE(modals.opened(), QStringList({u"TSaleAddFm"_s, u"TPurchaseFm"_s}));
        QVERIFY(messages.shown().isEmpty());
    }

    void stockCorrectionNeedsItsPermission()
    {
        TestShop shop(u"embedded"_s);
        REQUIRE_SHOP(shop);
        // The right to edit goods does not include correcting the stock: the edit window can be
        // used, but its stock button is refused.
        QVERIFY(shop.logInWith({u"销售库查看"_s, u"销售库修改"_s}));
        const qlonglong id = addGoods(shop, u"A1"_s, u"三国演义"_s, u"小说"_s, u"20"_s, 3);
        TSaleEditFm window(nullptr, row(shop, u"销售库"_s, u"商品id = ?"_s, {id}));
        ModalLog modals;
        MessageLog messages;
        click(&window, u"修改库存"_s);
        QCOMPARE(messages.texts(), QStringList{u"没有权限!"_s});
        QVERIFY(modals.opened().isEmpty());
    }
};

// Creates the application object and runs the test class. The moc file has to be included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSaleStock)
#include "tst_salestock.moc"
