#pragma once

#include <QHeaderView>
#include <QMap>

// The grid's column titles: a click on a title sorts, a click on the small arrow at its right end
// opens the column's value filter. A filtered column shows its arrow highlighted and the value it is
// filtered by in its title ("类型 = 收入").
class DataGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit DataGridHeader(QWidget *parent = nullptr);

    // The filtered columns with the text of the value each is filtered by.
    void setFiltered(const QMap<int, QString> &values);
    // The title as shown, with the filter's value.
    QString shownTitle(int column) const;
    // The width a section needs for its title, sort indicator and arrow.
    int fittedWidth(int column) const { return sectionSizeFromContents(column).width(); }
    // The arrow's place within a section's rectangle.
    static QRect arrowRect(const QRect &section);

Q_SIGNALS:
    void filterClicked(int column);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int arrowColumnAt(const QPoint &pos) const;

    QMap<int, QString> m_filtered;
    bool m_arrowPressed = false;
};
