/*
 * Paints a strip of texts lined up with the sections of a header view that it only points to. It
 * stores no positions: each paint reads them from the header, so a resized or moved section needs
 * just a repaint. Scrolling is not among the signals it connects to, so its owner has to trigger
 * that repaint.
 */
#include "DataGridFooter.h"

#include <QHeaderView>
#include <QPainter>

DataGridFooter::DataGridFooter(QHeaderView *header, QWidget *parent)
    : QWidget(parent), m_header(header)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(header, &QHeaderView::sectionCountChanged, this, repaint);
}

void DataGridFooter::setTexts(const QMap<int, QString> &textByColumn)
{
    m_texts = textByColumn;
    update();
}

QSize DataGridFooter::sizeHint() const
{
    return {100, fontMetrics().height() + 8};
}

void DataGridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().topLeft(), rect().topRight());
    painter.setPen(palette().color(QPalette::ButtonText));
    // The header's viewport sits where the grid's cells start.
    const int origin = m_header->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        if (m_header->isSectionHidden(it.key()))
            continue;
        // With origin 0, a section at 120 that is 80 wide gives its text 72 pixels from 124 on,
        // right-aligned.
        const QRect cell(origin + m_header->sectionViewportPosition(it.key()), 0,
                         m_header->sectionSize(it.key()), height());
        painter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, it.value());
    }
}
