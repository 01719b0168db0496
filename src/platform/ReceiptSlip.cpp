/*
 * Lays a slip out twice with one routine: layOut() first runs without a painter to learn the
 * height, printOn() makes a page of that length, and layOut() runs again to draw. saveAsPdf()
 * takes the same path with a printer object that writes to a file.
 */
#include "ReceiptSlip.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

using namespace Qt::StringLiterals;

namespace {

// What a roll printer cannot print on, at each side and at the ends.
constexpr qreal SlipMarginMm = 2.0;
constexpr qreal MmPerInch = 25.4;

QFont slipFont(qreal points, bool bold)
{
    QFont font;
    font.setFamilies({u"Noto Sans CJK SC"_s, u"Noto Serif CJK SC"_s});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// For example, 2 mm at 203 dpi is 2 * 203 / 25.4, about 16 pixels.
qreal pixels(qreal mm, const QPaintDevice &device) { return mm * device.logicalDpiX() / MmPerInch; }

} // namespace

ReceiptSlip::ReceiptSlip(QList<Line> lines, int rollWidthMm)
    : m_lines(std::move(lines)), m_rollWidthMm(rollWidthMm == NarrowRollMm ? NarrowRollMm : WideRollMm)
{
}

// Whatever changes y must do so with and without a painter alike, or the drawn lines would no
// longer fit the measured page.
qreal ReceiptSlip::layOut(QPaintDevice &device, QPainter *painter) const
{
    const bool narrow = m_rollWidthMm == NarrowRollMm;
    const QFont body = slipFont(narrow ? 7.5 : 9, false);
    const QFont heading = slipFont(narrow ? 10 : 12, true);
    const qreal left = pixels(SlipMarginMm, device);
    // The margin comes off both sides: 54 mm are left of a 58 mm roll, 76 mm of an 80 mm one.
    const qreal width = pixels(m_rollWidthMm - 2 * SlipMarginMm, device);
    // TextWrapAnywhere lets a text without spaces, such as a long number, break at the edge.
    const int wrap = Qt::TextWordWrap | Qt::TextWrapAnywhere;
    qreal y = pixels(SlipMarginMm, device);
    for (const Line &line : m_lines) {
        const QFont &font = line.kind == Line::Kind::Heading ? heading : body;
        const QFontMetricsF metrics(font, &device);
        if (painter)
            painter->setFont(font);
        // The box has no height yet: boundingRect() finds the height the wrapped text needs, and
        // drawing uses that.
        QRectF textBox(left, y, width, 0);
        int flags = wrap | Qt::AlignLeft;
        switch (line.kind) {
        case Line::Kind::Rule:
            if (painter)
                painter->drawLine(QPointF(left, y + metrics.height() / 2), QPointF(left + width, y + metrics.height() / 2));
            // A rule takes one line of body text, drawn halfway down, and skips the text handling
            // below.
            y += metrics.height();
            continue;
        case Line::Kind::Heading:
            flags = wrap | Qt::AlignHCenter;
            break;
        case Line::Kind::Amount:
            // Keeps wrapped text clear of the amount: with a width of 400, an amount of 60 and an
            // average character of 10, the text gets 330.
            textBox.setWidth(width - metrics.horizontalAdvance(line.amount) - metrics.averageCharWidth());
            break;
        case Line::Kind::Text:
            break;
        }
        const QRectF used = metrics.boundingRect(textBox, flags, line.text);
        if (painter) {
            painter->drawText(textBox.adjusted(0, 0, 0, used.height()), flags, line.text);
            if (line.kind == Line::Kind::Amount)
                painter->drawText(QRectF(left, y, width, metrics.height()), Qt::AlignRight, line.amount);
        }
        // An empty text still advances by one line.
        y += std::max(used.height(), metrics.height());
    }
    return y + pixels(SlipMarginMm, device);
}

bool ReceiptSlip::printOn(QPrinter &printer) const
{
    // Coordinates start at the paper's edge, so the margins in layOut() are not added to the
    // printer's own.
    printer.setFullPage(true);
    // Back from pixels to millimetres: 812 pixels at 203 dpi make a page 101.6 mm long.
    const qreal lengthMm = layOut(printer, nullptr) * MmPerInch / printer.logicalDpiY();
    const QPageSize page(QSizeF(m_rollWidthMm, lengthMm), QPageSize::Millimeter, u"receipt"_s, QPageSize::ExactMatch);
    // Has to come before begin(), which starts the first page with the layout set by then.
    printer.setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    layOut(printer, &painter);
    return painter.end();
}

bool ReceiptSlip::saveAsPdf(const QString &file) const
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return printOn(printer);
}
