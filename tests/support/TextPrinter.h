/*
 * Stands in for a printer and keeps the strings drawn on it, with no device or output file behind
 * it. The printer installs two engines of its own: one answers for page layout and resolution, the
 * other takes the paint calls and appends each text item to one string. Paint on it with a
 * QPainter first, then read the string; nothing here clears it, so a second job adds to the first.
 */
#pragma once

#include <QHash>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPrintEngine>
#include <QPrinter>
#include <QTextItem>
#include <climits>

// A printer that keeps the texts drawn on it, in the order they are drawn.
class TextPaintEngine : public QPaintEngine
{
public:
    TextPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    // Items are joined without a separator: "ab" followed by "cd" reads as "abcd".
    void drawTextItem(const QPointF &, const QTextItem &item) override { texts += item.text(); }
    Type type() const override { return QPaintEngine::User; }

    QString texts;
};

class TextPrintEngine : public QPrintEngine
{
public:
    static constexpr int Dpi = 300;

    void setProperty(PrintEnginePropertyKey key, const QVariant &value) override
    {
        if (key == PPK_QPageLayout)
            m_layout = value.value<QPageLayout>();
        else
            m_properties.insert(key, value);
    }
    QVariant property(PrintEnginePropertyKey key) const override
    {
        switch (key) {
        case PPK_QPageLayout: return QVariant::fromValue(m_layout);
        // Fixed, whatever was set, because metric() also computes its pixels with Dpi.
        case PPK_Resolution: return Dpi;
        default: return m_properties.value(key);
        }
    }
    bool newPage() override { return true; }
    bool abort() override { return false; }
    int metric(QPaintDevice::PaintDeviceMetric metric) const override
    {
        const QRect paint = m_layout.paintRectPixels(Dpi);
        // With the initial layout this is A4 less 10 mm on each side: 190 by 277 mm, about 2244 by
        // 3272 pixels.
        const QRectF mm = m_layout.paintRect(QPageLayout::Millimeter);
        switch (metric) {
        case QPaintDevice::PdmWidth: return paint.width();
        case QPaintDevice::PdmHeight: return paint.height();
        case QPaintDevice::PdmWidthMM: return int(mm.width());
        case QPaintDevice::PdmHeightMM: return int(mm.height());
        case QPaintDevice::PdmNumColors: return INT_MAX;
        case QPaintDevice::PdmDepth: return 32;
        case QPaintDevice::PdmDevicePixelRatio: return 1;
        case QPaintDevice::PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return Dpi;
        }
    }
    QPrinter::PrinterState printerState() const override { return QPrinter::Active; }

private:
    QPageLayout m_layout{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                         QPageLayout::Millimeter};
    QHash<int, QVariant> m_properties;
};

// A base listed before QPrinter, so the engines exist before the printer and outlive it; as
// members they would be destroyed first.
struct TextEngines
{
    TextPrintEngine print;
    TextPaintEngine paint;
};

class TextPrinter : private TextEngines, public QPrinter
{
public:
    TextPrinter() { setEngines(&this->print, &this->paint); }
    const QString &texts() const { return TextEngines::paint.texts; }
};
