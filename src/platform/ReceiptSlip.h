#pragma once

#include <QList>
#include <QString>

class QPaintDevice;
class QPainter;
class QPrinter;

// A slip for a receipt printer: lines of text across the width of the paper roll (58 or 80 mm), the
// page as long as the lines need. Headings are centred; an amount stands at the right of its text;
// long texts wrap.
class ReceiptSlip
{
public:
    struct Line
    {
        enum class Kind { Heading, Text, Amount, Rule };
        Kind kind = Kind::Text;
        QString text;
        QString amount;   // Amount lines: at the right edge
    };

    static constexpr int NarrowRollMm = 58;
    static constexpr int WideRollMm = 80;

    ReceiptSlip() = default;
    // A width other than the narrow roll's is taken for the wide roll.
    ReceiptSlip(QList<Line> lines, int rollWidthMm);

    bool isEmpty() const { return m_lines.isEmpty(); }
    const QList<Line> &lines() const { return m_lines; }
    int rollWidthMm() const { return m_rollWidthMm; }

    // Gives the printer the roll's page for this slip and prints it; false when the printer did not start.
    bool printOn(QPrinter &printer) const;
    // The slip as a PDF file of the roll's page; false when the file could not be written.
    bool saveAsPdf(const QString &file) const;

private:
    // The height the lines take on the device, in its pixels; paints them too when a painter is given.
    qreal layOut(QPaintDevice &device, QPainter *painter) const;

    QList<Line> m_lines;
    int m_rollWidthMm = WideRollMm;
};
