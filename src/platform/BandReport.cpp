/*
 * Lays rows out on pages, either as a captioned list or as barcode labels. renderOnLayout() opens
 * a painter on the device and gives paint() the printable area and a callback that starts the next
 * page; paint() chooses labels when m_label is set, the list otherwise. Both leave page breaks to
 * PageFlow, where each band must call reserve(), paint at y() and then advance(). A list also
 * walks a sample of rows beforehand to size its columns, so the row source must be able to start
 * again from its first row.
 */
#include "BandReport.h"

#include "Code128.h"
#include "Modal.h"
#include "ReportPreview.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int SampleRows = 100;   // rows measured for the column widths
constexpr int MaxLines = 3;       // lines a cell wraps to; the rest is cut off
constexpr int WrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// The vertical resolution serves for both directions. At 1200 dpi a millimetre is 1200 / 25.4,
// about 47.2 pixels.
qreal pixelsPerMm(const QPaintDevice &device)
{
    return device.logicalDpiY() / 25.4;
}

QFont reportFont()
{
    QFont font;
    font.setFamilies({u"Noto Sans CJK SC"_s, u"Noto Serif CJK SC"_s});
    return font;
}

// A field outside the row gives a null value, which cellText() turns into an empty text. A column
// whose field is -1, the answer of fieldIndex() for an unknown name, therefore prints blank.
QVariant fieldOf(const QVariantList &values, int field)
{
    return field >= 0 && field < values.size() ? values.at(field) : QVariant();
}

// Fonts and spacing of a list report on one device.
struct ListStyle
{
    explicit ListStyle(const QPaintDevice &device)
        : body(reportFont()), header(reportFont()), padding(pixelsPerMm(device)),
          minWidth(12 * pixelsPerMm(device)), rule(0.3 * pixelsPerMm(device))
    {
        body.setPointSizeF(10);
        header.setPointSizeF(10);
        header.setBold(true);
    }

    QFont body;
    QFont header;
    qreal padding;
    qreal minWidth;
    qreal rule;   // thickness of the line under the captions
};

// One band of text cells side by side; a text wraps inside its cell up to MaxLines and is cut off
// at the cell's edges.
class CellBand
{
public:
    // The widths are kept by reference, so the list must outlive the band. The metrics are taken
    // on the painter's own device, so that the lines counted here match what drawText() wraps.
    CellBand(QPainter &painter, qreal left, const QList<qreal> &widths, const QFont &font, qreal padding)
        : m_painter(painter), m_left(left), m_widths(widths), m_font(font),
          m_metrics(font, painter.device()), m_padding(padding)
    {
    }

    // The cell with the most lines sets the height for the whole band, with padding above and
    // below. Empty texts still take one line.
    qreal height(const QStringList &texts) const
    {
        int lines = 1;
        for (qsizetype i = 0; i < texts.size(); ++i)
            lines = std::max(lines, linesOf(texts.at(i), innerWidth(i)));
        return lines * m_metrics.height() + 2 * m_padding;
    }

    void paint(qreal top, qreal height, const QStringList &texts) const
    {
        m_painter.setFont(m_font);
        qreal x = m_left;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QRectF inner(x + m_padding, top + m_padding, innerWidth(i), height - 2 * m_padding);
            // drawText() cuts off what does not fit the rectangle.
            m_painter.drawText(inner, WrapFlags, texts.at(i));
            x += m_widths.at(i);
        }
    }

private:
    qreal innerWidth(qsizetype column) const { return m_widths.at(column) - 2 * m_padding; }

    int linesOf(const QString &text, qreal width) const
    {
        // Most of the cost of wrapping is avoided for a text without line breaks that fits as it
        // is.
        if (!text.contains(u'\n') && m_metrics.horizontalAdvance(text) <= width)
            return 1;
        // The huge height leaves the text room to wrap fully, so its height divided by the line
        // height is its line count. A text of five lines comes out as 5 and is clamped to 3.
        const QRectF wrapped = m_metrics.boundingRect(QRectF(0, 0, width, 1e9), WrapFlags, text);
        return std::clamp(int(std::lround(wrapped.height() / m_metrics.height())), 1, MaxLines);
    }

    QPainter &m_painter;
    qreal m_left;
    const QList<qreal> &m_widths;
    QFont m_font;
    QFontMetricsF m_metrics;
    qreal m_padding;
};

// Bands going down the pages: a band that does not fit goes to the next page, which starts with
// the header band (if any).
class PageFlow
{
public:
    using Header = std::function<qreal(qreal top)>;   // paints the header band, returns its height

    // The callback is held by reference and must outlive the flow. The first header is painted
    // right here, so the painter has to be active already.
    PageFlow(const QRectF &area, const std::function<bool()> &nextPage, Header header = {})
        : m_area(area), m_nextPage(nextPage), m_header(std::move(header))
    {
        startPage();
    }

    // Makes room for a band; false when a new page was needed and refused.
    bool reserve(qreal height)
    {
        // A page without bands takes the next one even if it is too tall; moving it on would leave
        // a page with nothing but the header and gain no room.
        if (m_pageEmpty || m_y + height <= m_area.bottom())
            return true;
        if (!m_nextPage())
            return false;
        // Counted only once the page has really started, so a refused page is not part of pages().
        ++m_pages;
        startPage();
        return true;
    }

    void advance(qreal height)
    {
        m_y += height;
        m_pageEmpty = false;
    }

    qreal y() const { return m_y; }
    int pages() const { return m_pages; }

private:
    void startPage()
    {
        m_y = m_area.top();
        m_pageEmpty = true;
        // The header moves m_y down but leaves m_pageEmpty true: only advance() marks a page as
        // used.
        if (m_header)
            m_y += m_header(m_y);
    }

    QRectF m_area;
    const std::function<bool()> &m_nextPage;
    Header m_header;
    qreal m_y = 0;
    bool m_pageEmpty = true;
    int m_pages = 1;
};

// A barcode label is 80 report pixels high, a report pixel being a quarter millimetre; the
// positions below are in report pixels from the top of the label.
struct LabelStyle
{
    static constexpr qreal Band = 80;
    static constexpr qreal NameTop = 4, NameHeight = 18, NameFont = 14;
    static constexpr qreal BarsTop = 26, BarsHeight = 36;
    static constexpr qreal TextTop = 63, TextHeight = 13, TextFont = 11;
    static constexpr qreal Module = 2;

    // At 1200 dpi a report pixel is about 11.8 device pixels, which makes the 80 of Band about 945
    // pixels, or 20 mm.
    explicit LabelStyle(const QPaintDevice &device) : unit(pixelsPerMm(device) / 4) {}

    QFont font(qreal reportPixels) const
    {
        QFont f = reportFont();
        // QFont needs a pixel size above zero, hence the lower bound on coarse devices.
        f.setPixelSize(std::max(1, int(std::lround(reportPixels * unit))));
        return f;
    }
    QRectF rect(const QRectF &label, qreal top, qreal height) const
    {
        return QRectF(label.left(), label.top() + top * unit, label.width(), height * unit);
    }

    qreal unit;   // device pixels per report pixel
};

// Module width in whole device pixels, narrowed when the symbol would not fit the width.
qreal moduleWidth(const Code128 &symbol, const LabelStyle &style, qreal width)
{
    // Whole pixels keep the proportions of bars and gaps exact. With a unit of 11.8 the wanted
    // module is 24 pixels; 400 modules, quiet zones included, would need 9600, so on a width of
    // 8976 the module drops to floor(22.44) = 22. The result is at least 1.
    const int modules = symbol.moduleCount() + 2 * Code128::QuietZone;
    const qreal wanted = std::max(1.0, std::round(LabelStyle::Module * style.unit));
    if (modules * wanted <= width)
        return wanted;
    return std::max(1.0, std::floor(width / modules));
}

void paintLabel(QPainter &painter, const QRectF &label, const QString &name, const QString &code,
                const LabelStyle &style)
{
    // Saving and restoring keeps this label's clip and fonts from carrying over to the next one.
    painter.save();
    painter.setClipRect(label);
    painter.setFont(style.font(LabelStyle::NameFont));
    painter.drawText(style.rect(label, LabelStyle::NameTop, LabelStyle::NameHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.setFont(style.font(LabelStyle::TextFont));
    if (const auto symbol = Code128::encode(code)) {
        const qreal module = moduleWidth(*symbol, style, label.width());
        // The bars start one quiet zone in from the left edge, since the symbol's own module count
        // does not include that margin.
        const QRectF bars = style.rect(label, LabelStyle::BarsTop, LabelStyle::BarsHeight)
                                .adjusted(Code128::QuietZone * module, 0, 0, 0);
        symbol->paint(painter, bars.topLeft(), module, bars.height());
        QRectF text = style.rect(label, LabelStyle::TextTop, LabelStyle::TextHeight);
        // The text box spans exactly the bars, so the code is centred under them and not under the
        // full label width.
        text.setLeft(bars.left());
        text.setWidth(symbol->moduleCount() * module);
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, code);
    } else {
        // No symbol can hold this code: print it as text only.
        painter.drawText(style.rect(label, LabelStyle::BarsTop, LabelStyle::BarsHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, code);
    }
    painter.restore();
}

} // namespace

int ReportRows::fieldIndex(const QString &name) const
{
    for (int field = 0; field < fieldCount(); ++field) {
        if (fieldName(field).compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return -1;
}

BandReport::BandReport(QList<ReportColumn> columns) : m_columns(std::move(columns)) {}

BandReport BandReport::labels(int nameField, int codeField)
{
    BandReport report({});
    report.m_label = Label{nameField, codeField};
    return report;
}

QPageLayout BandReport::pageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

QString BandReport::cellText(const QVariant &value)
{
    // Tested before the type, because a null of type double would otherwise print as 0.
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        if (moment.time() == QTime(0, 0))
            return moment.date().toString(u"yyyy-MM-dd"_s);
        return moment.toString(u"yyyy-MM-dd hh:mm:ss"_s);
    }
    case QMetaType::QDate:
        return value.toDate().toString(u"yyyy-MM-dd"_s);
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

int BandReport::render(const ReportRows &rows, QPagedPaintDevice &device) const
{
    // Set before the painter begins, so that the first page and the area computed from the layout
    // both follow it.
    device.setPageLayout(pageLayout());
    return renderOnLayout(rows, device);
}

int BandReport::renderOnLayout(const ReportRows &rows, QPagedPaintDevice &device) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    // The painter's origin is the corner of the printable area, so only the size of that rectangle
    // is used; its offset would add the margins a second time.
    const QRectF area(QPointF(0, 0), device.pageLayout().paintRectPixels(device.logicalDpiX()).size());
    return paint(rows, painter, area, [&device] { return device.newPage(); });
}

bool BandReport::savePdf(const ReportRows &rows, const QString &file) const
{
    QPdfWriter writer(file);
    // Even an empty row source yields one page, so 0 means that painting could not begin on the
    // file.
    return render(rows, writer) > 0;
}

void BandReport::preview(const ReportRows &rows, QWidget *parent) const
{
    Modal::showModal(new ReportPreview(*this, rows, parent));
}

int BandReport::paint(const ReportRows &rows, QPainter &painter, const QRectF &area,
                      const std::function<bool()> &nextPage) const
{
    return m_label ? paintLabels(rows, painter, area, nextPage) : paintList(rows, painter, area, nextPage);
}

QList<qreal> BandReport::columnWidths(const ReportRows &rows, const QPaintDevice &device, qreal width) const
{
    const ListStyle style(device);
    const QFontMetricsF header(style.header, &device);
    const QFontMetricsF body(style.body, &device);
    QList<qreal> widths;
    // Starting from the captions gives every column a width even when there are no rows.
    for (const ReportColumn &column : m_columns)
        widths.append(header.horizontalAdvance(column.caption));
    int sampled = 0;
    rows.forEachRow([&](const QVariantList &values) {
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            const QString text = cellText(fieldOf(values, m_columns.at(i).field));
            widths[i] = std::max(widths.at(i), body.horizontalAdvance(text));
        }
        // False on the hundredth row ends the walk, so a longer text further down wraps instead of
        // widening its column.
        return ++sampled < SampleRows;
    });
    qreal total = 0;
    for (qreal &w : widths) {
        // The cap of half the width is applied last and so wins over the minimum.
        w = std::min(std::max(w + 2 * style.padding, style.minWidth), width / 2);
        total += w;
    }
    // Stretches or shrinks the columns to fill the width exactly: 100, 300 and 100 on a width of
    // 1000 become 200, 600 and 200. The cap above thus limits a column's share before scaling, not
    // its final width. Without columns the loop never runs and nothing is divided by zero.
    for (qreal &w : widths)
        w *= width / total;
    return widths;
}

int BandReport::paintList(const ReportRows &rows, QPainter &painter, const QRectF &area,
                          const std::function<bool()> &nextPage) const
{
    const ListStyle style(*painter.device());
    const QList<qreal> widths = columnWidths(rows, *painter.device(), area.width());
    const CellBand headerBand(painter, area.left(), widths, style.header, style.padding);
    const CellBand dataBand(painter, area.left(), widths, style.body, style.padding);
    QStringList captions;
    for (const ReportColumn &column : m_columns)
        captions.append(column.caption);

    // PageFlow calls this from its constructor and after each page change. The returned height
    // includes the rule, so the first data band starts below the line.
    PageFlow flow(area, nextPage, [&](qreal top) {
        const qreal height = headerBand.height(captions);
        headerBand.paint(top, height, captions);
        painter.fillRect(QRectF(area.left(), top + height, area.width(), style.rule), Qt::black);
        return height + style.rule;
    });
    QStringList texts;
    rows.forEachRow([&](const QVariantList &values) {
        texts.clear();
        for (const ReportColumn &column : m_columns)
            texts.append(cellText(fieldOf(values, column.field)));
        const qreal height = dataBand.height(texts);
        // Must come before y() is read, as it may start a new page and move the position. A
        // refusal ends the walk and leaves the remaining rows unpainted.
        if (!flow.reserve(height))
            return false;
        dataBand.paint(flow.y(), height, texts);
        flow.advance(height);
        return true;
    });
    return flow.pages();
}

int BandReport::paintLabels(const ReportRows &rows, QPainter &painter, const QRectF &area,
                            const std::function<bool()> &nextPage) const
{
    const LabelStyle style(*painter.device());
    // Every label has the same height, so an A4 page with 277 mm between its margins holds 13 of
    // them.
    const qreal height = LabelStyle::Band * style.unit;
    PageFlow flow(area, nextPage);
    rows.forEachRow([&](const QVariantList &values) {
        if (!flow.reserve(height))
            return false;
        const QRectF label(area.left(), flow.y(), area.width(), height);
        paintLabel(painter, label, cellText(fieldOf(values, m_label->nameField)),
                   cellText(fieldOf(values, m_label->codeField)), style);
        flow.advance(height);
        return true;
    });
    return flow.pages();
}
