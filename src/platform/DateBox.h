#pragma once

#include <QDateEdit>

// A date box of the record windows: the whole date in view (yyyy-MM-dd, with room for the calendar
// button), a calendar to pick from, and typing that takes. Wherever the box is entered, by Tab or by
// a click, the part of the date under the cursor is selected, so typed digits replace it; a part
// once full moves on to the next one, so "20240105" and "2024-01-05" typed from the year both give
// 2024-01-05.
class DateBox : public QDateEdit
{
    Q_OBJECT

public:
    explicit DateBox(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void selectCurrentPart();

    bool m_movedOn = false;   // the last digit filled its part and moved the cursor to the next one
};
