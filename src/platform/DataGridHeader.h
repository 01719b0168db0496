#pragma once

#include <QHeaderView>
#include <QSet>

// The grid's column titles: a click on a title sorts, a click on the small arrow at its right end
// opens the column's value filter. Filtered columns show their arrow highlighted.
class DataGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit DataGridHeader(QWidget *parent = nullptr);

    void setFiltered(const QSet<int> &columns);
    // The width a section needs for its title, sort indicator and arrow.
    int fittedWidth(int column) const { return sectionSizeFromContents(column).width(); }
    // The arrow's place within a section's rectangle.
    static QRect arrowRect(const QRect &section);

Q_SIGNALS:
    void filterClicked(int column);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int arrowColumnAt(const QPoint &pos) const;

    QSet<int> m_filtered;
    bool m_arrowPressed = false;
};
