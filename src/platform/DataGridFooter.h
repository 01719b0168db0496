#pragma once

#include <QMap>
#include <QWidget>

class QHeaderView;

// The strip under a grid that shows the row count and sums, each under its column, following the
// columns as they are resized, moved or scrolled.
class DataGridFooter : public QWidget
{
    Q_OBJECT

public:
    DataGridFooter(QHeaderView *header, QWidget *parent = nullptr);

    void setTexts(const QMap<int, QString> &textByColumn);
    QString text(int column) const { return m_texts.value(column); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHeaderView *m_header;
    QMap<int, QString> m_texts;
};
