/*
 * Filters the window's events and holds back a close while the condition is true and the operator
 * does not agree. The Guard is the window's child, so Qt deletes it along with the window.
 */
#include "CloseQuestion.h"

#include "Messages.h"

#include <QDialog>
#include <QEvent>
#include <QObject>

namespace {

class Guard : public QObject
{
public:
    Guard(QWidget *window, std::function<bool()> pending, const QString &question)
        : QObject(window)
        , m_window(window)
        , m_pending(std::move(pending))
        , m_question(question)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::Close || !m_pending())
            return false;
        if (Messages::ask(m_window, m_question))
            return false;
        // QWidget::close() looks at the accepted flag, and returning true keeps the event from the
        // window's own handler.
        event->ignore();
        return true;
    }

private:
    QWidget *m_window;
    std::function<bool()> m_pending;
    QString m_question;
};

} // namespace

namespace CloseQuestion {

void install(QWidget *window, std::function<bool()> pending, const QString &question)
{
    window->installEventFilter(new Guard(window, std::move(pending), question));
}

} // namespace CloseQuestion
