#include "DateBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>

using namespace Qt::StringLiterals;

DateBox::DateBox(QWidget *parent)
    : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(u"yyyy-MM-dd"_s);
    lineEdit()->installEventFilter(this);
}

// Wide enough for the widest date in the box's font, whatever the style makes of the frame and the
// calendar button.
QSize DateBox::sizeHint() const
{
    QSize hint = QDateEdit::sizeHint();
    const int text = fontMetrics().horizontalAdvance(u"8888-88-88"_s) + 2 * fontMetrics().averageCharWidth();
    const int button = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    hint.setWidth(qMax(hint.width(), text + button + frame));
    return hint;
}

QSize DateBox::minimumSizeHint() const
{
    return {sizeHint().width(), QDateEdit::minimumSizeHint().height()};
}

// A click in the text puts the cursor into a part of the date; once the text box has placed it, that
// part is selected.
bool DateBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, this, &DateBox::selectCurrentPart);
    return QDateEdit::eventFilter(watched, event);
}

void DateBox::focusInEvent(QFocusEvent *event)
{
    QDateEdit::focusInEvent(event);
    selectCurrentPart();
}

void DateBox::keyPressEvent(QKeyEvent *event)
{
    // The separator typed after a full part would move on a second time.
    if (event->text() == u"-"_s && m_movedOn) {
        m_movedOn = false;
        event->accept();
        return;
    }
    const int before = currentSectionIndex();
    QDateEdit::keyPressEvent(event);
    m_movedOn = event->text().size() == 1 && event->text().at(0).isDigit() && currentSectionIndex() != before;
}

void DateBox::selectCurrentPart()
{
    m_movedOn = false;
    setSelectedSection(currentSection());
}
