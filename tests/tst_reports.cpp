// Band reports, their preview and the Code 128 barcode labels. Labels are read back from the
// rendered page with zbarimg, the way a scanner at the counter would read them.
#include "platform/BandReport.h"
#include "platform/Code128.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// A row source over rows held in the test.
class ListRows : public ReportRows
{
public:
    // The field count is given apart from the rows, so a row may be shorter than it:
    // longTextsStayInTheirCells announces four fields and passes an empty second row.
    explicit ListRows(QList<QVariantList> rows, int fields = 2) : m_rows(std::move(rows)), m_fields(fields) {}
    int fieldCount() const override { return m_fields; }
    QString fieldName(int field) const override { return u"f%1"_s.arg(field); }
    // Each call walks from the first row again and stops as soon as the visitor returns false, so
    // one source can be measured for its column widths and then painted.
    void forEachRow(const std::function<bool(const QVariantList &)> &visit) const override
    {
        for (const QVariantList &row : m_rows) {
            if (!visit(row))
                return;
        }
    }

private:
    QList<QVariantList> m_rows;
    int m_fields;
};

// A row source that makes its rows as they are walked: "名称 n", n.
class GeneratedRows : public ReportRows
{
public:
    explicit GeneratedRows(int count) : m_count(count) {}
    int fieldCount() const override { return 2; }
    QString fieldName(int field) const override { return field == 0 ? u"名称"_s : u"编号"_s; }
    void forEachRow(const std::function<bool(const QVariantList &)> &visit) const override
    {
        // Counting starts at 1, so a count of 0 visits nothing and stands for an empty source. No
        // row is kept, which lets the PDF test ask for 10000 of them cheaply.
        for (int i = 1; i <= m_count; ++i) {
            if (!visit({u"名称 %1"_s.arg(i), i}))
                return;
        }
    }

private:
    int m_count;
};

// Pixels per inch of every rendered page. Layout rectangles must be asked for at this same value,
// or they will not line up with the image. 20 mm is about 157 pixels here.
constexpr int Dpi = 200;

// Renders the pages of a report into A4 images, margins as on paper.
QList<QImage> renderPages(const BandReport &report, const ReportRows &rows)
{
    // The image covers the whole sheet, while painting is confined to the rectangle inside the
    // margins, so pixel positions on the page match positions on paper.
    const QPageLayout layout = BandReport::pageLayout();
    QImage page(layout.fullRectPixels(Dpi).size(), QImage::Format_RGB32);
    // An inch is 0.0254 m, so 200 dpi becomes 7874 dots per metre. Fonts sized in points take
    // their pixel size from this; with the default resolution the text would not fit the layout's
    // scale.
    page.setDotsPerMeterX(qRound(Dpi / 0.0254));
    page.setDotsPerMeterY(qRound(Dpi / 0.0254));
    // A new QImage holds undefined pixels, which the ink checks could take for print.
    page.fill(Qt::white);
    QList<QImage> pages;
    QPainter painter(&page);
    // The callback runs between two pages: it keeps the finished one, wipes the canvas for the
    // next and returns true to go on. The last page has no break after it, so it is appended
    // below.
    report.paint(rows, painter, QRectF(layout.paintRectPixels(Dpi)), [&] {
        pages.append(page.copy());
        painter.fillRect(page.rect(), Qt::white);
        return true;
    });
    // The painter has to let go of the image before the last page is taken from it.
    painter.end();
    pages.append(page);
    return pages;
}

bool inked(const QImage &image, int x, int y)
{
    // Middle grey is the limit, so the pale edge pixels of smoothed text count as paper.
    return qGray(image.pixel(x, y)) < 128;
}

// The bounding box of the ink within a region of an image (empty when there is none).
QRect inkWithin(const QImage &image, const QRect &region)
{
    // A null rectangle united with a pixel gives that pixel, so the box starts at the first ink
    // found and stays empty without any.
    QRect box;
    // Clipping keeps pixel() inside the image when a caller's region reaches past the page.
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (inked(image, x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The first pixel row that is inked across most of the width: the rule under the captions.
int ruleRow(const QImage &page)
{
    for (int y = 0; y < page.height(); ++y) {
        int ink = 0;
        for (int x = 0; x < page.width(); ++x)
            ink += inked(page, x, y) ? 1 : 0;
        // With 10 mm margins the printable width is 190 of 210 mm, about 90% of the page. A
        // full-width rule passes three quarters, and a line of text with its gaps does not.
        if (ink > page.width() * 3 / 4)
            return y;
    }
    // No rule found. The callers' check that the rule lies below the top margin fails on -1.
    return -1;
}

// The texts zbarimg reads from an image, one per barcode found, sorted.
QStringList decode(const QImage &image)
{
    // The folder and the image go when this function returns, so the scan has to be over by then.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"page.png"_s);
    // Failures come back as a text instead of an empty list, because an empty list is the right
    // answer for a label without a barcode and would let such a test pass.
    if (!image.save(file))
        return {u"<not saved>"_s};
    QProcess zbar;
    zbar.start(u"zbarimg"_s, {u"--raw"_s, u"-q"_s, file});
    // This is false as well when the program could not be started, so a machine without zbarimg
    // gets the same named failure.
    if (!zbar.waitForFinished(60000))
        return {u"<zbarimg did not finish>"_s};
    // Raw output is one line per symbol. Skipping empty parts drops the piece after the last line
    // break and makes no output an empty list.
    QStringList found = QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    found.sort();
    return found;
}

// Each page is sorted on its own, so the joined list needs sorting again. Duplicates stay in it,
// so a label printed twice makes the comparison fail.
QStringList decodePages(const QList<QImage> &pages)
{
    QStringList found;
    for (const QImage &page : pages)
        found += decode(page);
    found.sort();
    return found;
}

// Field 0 is the printed name and field 1 the code, the order in which the tests pass them to
// BandReport::labels(0, 1).
ListRows labelRows(const QStringList &codes)
{
    QList<QVariantList> rows;
    for (const QString &code : codes)
        rows.append({u"三国演义 %1"_s.arg(code), code});
    return ListRows(rows);
}

// A three-character code whose check character has the given value.
QString codeWithCheck(int check)
{
    // Codes are tried in order until one fits. "AAA" is the first and gives 103 + 1*33 + 2*33 +
    // 3*33 = 301 = 2*103 + 95, so it is the answer for 95.
    const QString chars = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"_s;
    for (QChar a : chars) {
        for (QChar b : chars) {
            for (QChar c : chars) {
                const QString code = QString(a) + b + c;
                if (Code128::encode(code)->values().last() == check)
                    return code;
            }
        }
    }
    // An empty text means no code was found; everySymbolDecodes checks for it before printing.
    return {};
}

// A file that cannot be opened reads as empty, so the page count becomes 0 and the test fails on
// the comparison.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int pdfPageCount(const QByteArray &pdf)
{
    // The word boundary keeps the "/Type /Pages" tree node out of the count. Latin-1 turns each
    // byte into one character, so compressed streams between the objects do no harm.
    return int(QString::fromLatin1(pdf).count(QRegularExpression(u"/Type\\s*/Page\\b"_s)));
}

// The preview widget inside a preview window, laid out.
QPrintPreviewWidget *previewWidget(QDialog *dialog)
{
    auto *widget = dialog->findChild<QPrintPreviewWidget *>();
    // Lays the pages out at once; pageCount() would otherwise depend on whether the window has
    // been painted yet.
    if (widget)
        widget->updatePreview();
    return widget;
}

QAction *toolBarAction(QDialog *dialog, const QString &text)
{
    // The whole caption has to match, in the language the button is shown in.
    for (QAction *action : dialog->findChild<QToolBar *>()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Each caption is paired with the index of the field it prints; the indexes fit the two fields of
// GeneratedRows.
const QList<ReportColumn> TwoColumns = {{u"名称"_s, 0}, {u"编号"_s, 1}};

} // namespace

// Pages are judged by their pixels and files by their contents: renderPages makes the images,
// decode reads the barcodes on them, and ruleRow with inkWithin finds captions and text. The label
// tests need zbarimg on the search path.
class TestReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected values begin with the start value and end with the check value; the stop
    // pattern is not among them.
    void code128Values_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<int>>("values");   // empty: no symbol
        // 103 + 1*33 + 2*16 + 3*16 + 4*17 = 284 = 2*103 + 78
        QTest::newRow("set A") << u"A001"_s << QList<int>{103, 33, 16, 16, 17, 78};
        // 104 + 1*65 + 2*66 + 3*67 + 4*13 + 5*17 + 6*18 = 747 = 7*103 + 26
        QTest::newRow("lower case: set B") << u"abc-12"_s << QList<int>{104, 65, 66, 67, 13, 17, 18, 26};
        // A tab is value 73 in set A: 103 + 1*33 + 2*73 = 282 = 2*103 + 76
        QTest::newRow("control character: set A") << u"A\t"_s << QList<int>{103, 33, 73, 76};
        // Set A has no lower case and set B no control characters, so neither can hold both and no
        // symbol is made.
        QTest::newRow("lower case and control character") << u"a\t"_s << QList<int>{};
        QTest::newRow("Chinese") << u"会员001"_s << QList<int>{};
        QTest::newRow("empty") << QString() << QList<int>{};
    }
    void code128Values()
    {
        QFETCH(QString, code);
        QFETCH(QList<int>, values);
        const auto symbol = Code128::encode(code);
        // Comparing presence first makes the early return below right: without a symbol there is
        // nothing to dereference.
        QCOMPARE(symbol.has_value(), !values.isEmpty());
        if (!symbol)
            return;
        QCOMPARE(symbol->values(), values);
        QCOMPARE(symbol->codeSet(), values.first() == Code128::StartA ? Code128::CodeSet::A : Code128::CodeSet::B);
        // Every value takes 11 modules and the stop pattern 13, so the six values of "A001" make 6
        // * 11 + 13 = 79.
        QCOMPARE(symbol->moduleCount(), values.size() * 11 + 13);
    }

    void labelDecodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("decoded");
        QTest::newRow("plain") << u"A001"_s << QStringList{u"A001"_s};
        QTest::newRow("with dash") << u"ABC-123"_s << QStringList{u"ABC-123"_s};
        QTest::newRow("digits only") << u"0123456789"_s << QStringList{u"0123456789"_s};
        QTest::newRow("several dashes") << u"HY-2024-0007"_s << QStringList{u"HY-2024-0007"_s};
        QTest::newRow("lower case") << u"abc-12"_s << QStringList{u"abc-12"_s};
        QTest::newRow("Chinese: text only") << u"会员卡一"_s << QStringList{};
    }
    void labelDecodes()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, decoded);
        const QList<QImage> pages = renderPages(BandReport::labels(0, 1), labelRows({code}));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(decode(pages.first()), decoded);
    }

    // Every pattern of the symbol table, read back: set A and set B characters as data, the values
    // only check characters reach through codes ending in them.
    void everySymbolDecodes()
    {
        QStringList codes;
        QString setA, setB;
        // Characters 32 to 95 have the values 0 to 63, in four labels of 16. The first begins with
        // a space, which decode leaves in place.
        for (char16_t c = 32; c < 96; ++c)
            setA += QChar(c);
        // Characters 96 to 126 exist as print in set B alone, with the values 64 to 94: one label
        // of 16 and one of 15.
        for (char16_t c = 96; c < 127; ++c)
            setB += QChar(c);
        for (qsizetype i = 0; i < setA.size(); i += 16)
            codes.append(setA.mid(i, 16));
        codes << setB.left(16) << setB.mid(16);
        for (int check = 95; check <= 102; ++check)
            codes.append(codeWithCheck(check));
        // Guards against a check value for which codeWithCheck found nothing.
        QVERIFY(!codes.contains(QString()));

        const QList<QImage> pages = renderPages(BandReport::labels(0, 1), labelRows(codes));
        codes.sort();
        QCOMPARE(decodePages(pages), codes);
    }

    // Thirteen 20 mm labels fit on a page: every row is printed once across the page breaks.
    void labelsAcrossPages()
    {
        QStringList codes;
        // Two digits with a leading zero keep the list in text order, L02 before L10, so it can be
        // compared with the sorted result as it is.
        for (int i = 1; i <= 30; ++i)
            codes.append(u"L%1"_s.arg(i, 2, 10, QChar(u'0')));
        const QList<QImage> pages = renderPages(BandReport::labels(0, 1), labelRows(codes));
        // 30 labels at 13 a page: 13, 13 and 4.
        QCOMPARE(pages.size(), 3);
        QCOMPARE(decodePages(pages), codes);
    }

    void cellText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("moment") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))) << u"2024-03-05 09:07:03"_s;
        // A moment at exactly midnight prints as a date alone.
        QTest::newRow("midnight") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))) << u"2024-03-05"_s;
        QTest::newRow("date") << QVariant(QDate(2024, 12, 31)) << u"2024-12-31"_s;
        QTest::newRow("double") << QVariant(2.5) << u"2.5"_s;
        QTest::newRow("whole double") << QVariant(3.0) << u"3"_s;
        // The shortest digits that read back as the same number, so nothing is rounded away for
        // looks.
        QTest::newRow("shortest double") << QVariant(0.1 + 0.2) << u"0.30000000000000004"_s;
        QTest::newRow("integer") << QVariant(qlonglong(1234567890123)) << u"1234567890123"_s;
        // A null with a type and a variant with no type at all both print as blank.
        QTest::newRow("null moment") << QVariant(QMetaType::fromType<QDateTime>()) << QString();
        QTest::newRow("invalid") << QVariant() << QString();
        QTest::newRow("formatted money") << QVariant(u"12.5"_s) << u"12.5"_s;
    }
    void cellText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(BandReport::cellText(value), text);
    }

    void columnsShareThePageWidth()
    {
        const BandReport report({{u"编号"_s, 0}, {u"说明"_s, 1}, {u"日期"_s, 2}});
        const ListRows rows({{1, u"一段很长的说明文字，比编号和日期都长得多"_s, QDate(2024, 1, 2)}}, 3);
        // Text is measured against this image, so its resolution matters and its 10 by 10 pixels
        // do not.
        QImage device(10, 10, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(Dpi / 0.0254));
        device.setDotsPerMeterY(qRound(Dpi / 0.0254));
        const qreal width = BandReport::pageLayout().paintRectPixels(Dpi).width();
        const QList<qreal> widths = report.columnWidths(rows, device, width);
        QCOMPARE(widths.size(), 3);
        // The columns fill the width exactly; QCOMPARE allows for the tiny error of adding
        // fractions.
        QCOMPARE(std::accumulate(widths.begin(), widths.end(), 0.0), width);
        QVERIFY(widths.at(1) > widths.at(0));
        QVERIFY(widths.at(1) > widths.at(2));
    }

    // Long texts stay in their cells: a wrapped text stops after three lines, a word too long
    // for its cell is cut at the cell's edge. The empty columns and rows must stay blank.
    void longTextsStayInTheirCells()
    {
        // 330 characters at 10 points need 3300 points. The full 190 mm is about 539 points, so
        // even one column over the whole page would need more than three lines.
        const QString longChinese = u"这是一段非常长的备注，"_s.repeated(30);
        const QString longWord = u"W"_s.repeated(300);
        const BandReport report({{u"备注"_s, 0}, {u"空"_s, 1}, {u"代码"_s, 2}, {u"空"_s, 3}});
        // The second row is empty, so ink below the first can come only from text that ran over.
        const ListRows rows({{longChinese, QVariant(), longWord, QVariant()}, {}}, 4);
        const QImage page = renderPages(report, rows).first();

        const QRect paintRect = BandReport::pageLayout().paintRectPixels(Dpi);
        const QList<qreal> widths = report.columnWidths(rows, page, paintRect.width());
        const int rule = ruleRow(page);
        QVERIFY(rule > paintRect.top());
        // Four pixels are skipped so that the thickness of the rule is not taken for data.
        const QRect dataArea(paintRect.left(), rule + 4, paintRect.width(), paintRect.bottom() - rule - 4);
        const QRect data = inkWithin(page, dataArea);
        QVERIFY(!data.isEmpty());

        QFont font;
        font.setFamilies({u"Noto Sans CJK SC"_s});
        font.setPointSize(10);
        // Less than four line heights leaves room for three lines and some padding, but not for a
        // fourth line.
        QVERIFY2(data.height() < 4 * QFontMetricsF(font, &page).height(), "more than three lines drawn");
        qreal left = paintRect.left();
        for (qsizetype column = 0; column < widths.size(); ++column) {
            const QRect cell(qRound(left), dataArea.top(), qRound(widths.at(column)), dataArea.height());
            // One pixel is left out on either side, since rounded cell edges may touch the
            // neighbour's text.
            const QRect ink = inkWithin(page, cell.adjusted(1, 0, -1, 0));
            // Columns 1 and 3 hold no data. Ink in one of them means that a neighbour's text
            // crossed its edge.
            QCOMPARE(ink.isEmpty(), column % 2 == 1);
            left += widths.at(column);
        }
    }

    // The captions head every page; an empty source prints them alone.
    void headerOnEveryPage_data()
    {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<bool>("severalPages");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("many") << 150 << true;
    }
    void headerOnEveryPage()
    {
        QFETCH(int, rowCount);
        QFETCH(bool, severalPages);
        const QList<QImage> pages = renderPages(BandReport(TwoColumns), GeneratedRows(rowCount));
        QCOMPARE(pages.size() > 1, severalPages);
        const QRect paintRect = BandReport::pageLayout().paintRectPixels(Dpi);
        for (const QImage &page : pages) {
            const int rule = ruleRow(page);
            QVERIFY(rule > paintRect.top());
            const QRect captions(paintRect.left(), paintRect.top(), paintRect.width(), rule - paintRect.top());
            QVERIFY(!inkWithin(page, captions).isEmpty());
        }
        // The area starts below the rule and spans half the page height, where the first rows must
        // be, or nothing for an empty source.
        const QRect belowRule(paintRect.left(), ruleRow(pages.first()) + 4, paintRect.width(), paintRect.height() / 2);
        QCOMPARE(inkWithin(pages.first(), belowRule).isEmpty(), rowCount == 0);
    }

    // A long list streams into a PDF with every page the report laid out, the Chinese font embedded.
    void largeListToPdf()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"list.pdf"_s);
        QPdfWriter writer(file);
        writer.setResolution(300);
        const int pages = BandReport(TwoColumns).render(GeneratedRows(10000), writer);
        QVERIFY(pages > 100);
        // The test set the resolution alone, so paper, orientation and margins here were put on
        // the writer by render().
        QCOMPARE(writer.pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(writer.pageLayout().orientation(), QPageLayout::Portrait);
        QCOMPARE(writer.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
        // QPdfWriter closes the file when it goes.
        const bool saved = BandReport(TwoColumns).savePdf(GeneratedRows(10000), dir.filePath(u"again.pdf"_s));
        QVERIFY(saved);
        const QByteArray pdf = readFile(dir.filePath(u"again.pdf"_s));
        // The file saved by savePdf must have as many pages as render() reported for the same
        // rows.
        QCOMPARE(pdfPageCount(pdf), pages);
        QVERIFY(pdf.contains("NotoSansCJK"));
    }

    void savePdfFailsOnAnUnwritableFile()
    {
        QVERIFY(!BandReport(TwoColumns).savePdf(GeneratedRows(3), u"/nonexistent-folder/list.pdf"_s));
    }

    // The preview is a modal window showing the pages the report lays out.
    void previewShowsThePages()
    {
        ModalLog modals;
        // Stays -1 when the window never opened or had no preview widget, which no page count
        // equals.
        int shown = -1;
        // The reaction is queued first, because preview() does not return until its modal window
        // is closed.
        modals.onNext([&](QDialog *dialog) {
            if (QPrintPreviewWidget *widget = previewWidget(dialog))
                shown = widget->pageCount();
            return QDialog::Accepted;
        });
        BandReport(TwoColumns).preview(GeneratedRows(200), nullptr);
        QCOMPARE(modals.opened(), QStringList{u"ReportPreview"_s});
        QCOMPARE(shown, renderPages(BandReport(TwoColumns), GeneratedRows(200)).size());
    }

    // "保存为PDF" asks for a file and saves the pages as the preview has them set up.
    void previewSavesPdf_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QString>("chosen");   // empty: the operator cancels
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("portrait") << false << u"预览.pdf"_s << QStringList();
        QTest::newRow("landscape") << true << u"预览.pdf"_s << QStringList();
        QTest::newRow("cancelled") << false << QString() << QStringList();
        QTest::newRow("unwritable") << false << u"没有的文件夹/预览.pdf"_s
                                    << QStringList{u"无法保存文件：%1/没有的文件夹/预览.pdf"_s};
    }
    void previewSavesPdf()
    {
        QFETCH(bool, landscape);
        QFETCH(QString, chosen);
        QFETCH(QStringList, messages);
        QTemporaryDir dir;
        // An empty path tells the second reaction to cancel and, further down, that no file may
        // exist.
        const QString file = chosen.isEmpty() ? QString() : dir.filePath(chosen);
        ModalLog modals;
        MessageLog shown;
        int previewPages = 0;
        modals.onNext([&](QDialog *dialog) {
            // The first layout is made before the orientation is switched, as it would be for an
            // operator looking at the window.
            previewWidget(dialog);
            if (landscape)
                toolBarAction(dialog, u"Landscape"_s)->trigger();
            // Counted after the switch: a landscape page holds fewer rows, so the earlier number
            // could differ from the PDF.
            previewPages = previewWidget(dialog)->pageCount();
            toolBarAction(dialog, u"保存为PDF"_s)->trigger();
            return QDialog::Accepted;
        });
        // Reactions are used in the order queued. This one serves the file dialog, which opens
        // while the first is still running.
        modals.onNext([&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files || file.isEmpty())
                return int(QDialog::Rejected);
            if (!QFileInfo(file).dir().exists()) {
                // The file dialog itself would not let this through; a folder can vanish meanwhile.
                Q_EMIT files->fileSelected(file);
                return int(QDialog::Accepted);
            }
            files->selectFile(file);
            dialog->accept();   // QFileDialog::accept(), through the base class
            return int(QDialog::Accepted);
        });
        BandReport(TwoColumns).preview(GeneratedRows(120), nullptr);
        QCOMPARE(modals.opened(), (QStringList{u"ReportPreview"_s, u"QFileDialog"_s}));
        // The expected text names the temporary folder, which does not exist yet when the data
        // rows are written.
        for (QString &m : messages)
            m = m.arg(dir.path());
        QCOMPARE(shown.texts(), messages);
        const bool saved = !file.isEmpty() && messages.isEmpty();
        QCOMPARE(QFile::exists(file), saved);
        if (!saved)
            return;
        const QByteArray pdf = readFile(file);
        QCOMPARE(pdfPageCount(pdf), previewPages);
        // A4 is 595 x 842 points.
        const QRegularExpression mediaBox(u"/MediaBox \\[0 0 (\\d+)"_s);
        const QRegularExpressionMatch box = mediaBox.match(QString::fromLatin1(pdf));
        QVERIFY(box.hasMatch());
        // The first number is the page width, so a landscape page shows 842 where a portrait one
        // shows 595.
        QCOMPARE(box.captured(1), landscape ? u"842"_s : u"595"_s);
    }
};

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
