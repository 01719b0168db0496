/*
 * Splits each column title into a sorting part and a filter arrow at its right end. Painting,
 * width and mouse handling all count on the same ArrowWidth strip, so they have to change
 * together. A press on the arrow emits filterClicked() and never reaches QHeaderView; other
 * presses take its usual path to sorting. The filters are only displayed here, as handed over by
 * setFiltered().
 */
#include "DataGridHeader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

using namespace Qt::StringLiterals;

namespace {

constexpr int ArrowWidth = 16;

} // namespace

DataGridHeader::DataGridHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    setSortIndicator(-1, Qt::AscendingOrder);
    setHighlightSections(false);
}

void DataGridHeader::setFiltered(const QMap<int, QString> &values)
{
    m_filtered = values;
    viewport()->update();
}

QString DataGridHeader::shownTitle(int column) const
{
    const QString title = model() ? model()->headerData(column, orientation()).toString() : QString();
    if (!m_filtered.contains(column))
        return title;
    return title + u" = "_s + m_filtered.value(column);
}

void DataGridHeader::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The base class has put in the plain title; its paintSection() draws this text instead.
    option->text = shownTitle(logicalIndex);
}

QRect DataGridHeader::arrowRect(const QRect &section)
{
    // QRect::right() is the last pixel inside, hence the + 1: a section at 100 that is 80 wide
    // ends at 179, and its arrow covers 164 to 179.
    return QRect(section.right() - ArrowWidth + 1, section.top(), ArrowWidth, section.height());
}

void DataGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const QRect arrow = arrowRect(rect);
    painter->save();
    QHeaderView::paintSection(painter, rect.adjusted(0, 0, -ArrowWidth, 0), logicalIndex);
    painter->restore();

    QStyleOptionHeader button;
    initStyleOption(&button);
    button.rect = arrow;
    button.state |= m_filtered.contains(logicalIndex) ? QStyle::State_On : QStyle::State_None;
    style()->drawControl(QStyle::CE_HeaderSection, &button, painter, this);

    QStyleOption indicator;
    indicator.initFrom(this);
    // An arrow strip 24 high loses 8 above and below and 3 on each side, which leaves a mark 10
    // wide and 8 high.
    indicator.rect = arrow.adjusted(3, arrow.height() / 2 - 4, -3, -(arrow.height() / 2 - 4));
    if (m_filtered.contains(logicalIndex))
        indicator.palette.setColor(QPalette::ButtonText, palette().color(QPalette::Highlight));
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &indicator, painter, this);
}

QSize DataGridHeader::sectionSizeFromContents(int logicalIndex) const
{
    // Makes up for the strip that paintSection() takes from the title.
    return QHeaderView::sectionSizeFromContents(logicalIndex) + QSize(ArrowWidth, 0);
}

int DataGridHeader::arrowColumnAt(const QPoint &pos) const
{
    const int column = logicalIndexAt(pos);
    if (column < 0)
        return -1;
    const QRect section(sectionViewportPosition(column), 0, sectionSize(column), height());
    return arrowRect(section).contains(pos) ? column : -1;
}

void DataGridHeader::mousePressEvent(QMouseEvent *event)
{
    const int column = event->button() == Qt::LeftButton ? arrowColumnAt(event->position().toPoint()) : -1;
    m_arrowPressed = column >= 0;
    if (!m_arrowPressed) {
        QHeaderView::mousePressEvent(event);
        return;
    }
    event->accept();
    Q_EMIT filterClicked(column);
}

void DataGridHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class did not see the press, so the release that belongs to it is held back as
    // well.
    if (m_arrowPressed) {
        m_arrowPressed = false;
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}
