#include "Messages.h"

#include <QApplication>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace {

Messages::Handler &handler()
{
    static Messages::Handler h;
    return h;
}

QString captionOr(const QString &caption)
{
    return caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
}

bool show(QWidget *parent, Messages::Kind kind, const QString &text, const QString &caption)
{
    if (handler())
        return handler()({kind, text, caption});
    const QString title = captionOr(caption);
    switch (kind) {
    case Messages::Kind::Information:
        QMessageBox::information(parent, title, text);
        return true;
    case Messages::Kind::Warning:
        QMessageBox::warning(parent, title, text);
        return true;
    case Messages::Kind::Error:
        QMessageBox::critical(parent, title, text);
        return true;
    case Messages::Kind::Question:
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No)
            == QMessageBox::Yes;
    }
    return false;
}

} // namespace

namespace Messages {

void inform(QWidget *parent, const QString &text, const QString &caption)
{
    show(parent, Kind::Information, text, caption);
}

void warn(QWidget *parent, const QString &text, const QString &caption)
{
    show(parent, Kind::Warning, text, caption);
}

void error(QWidget *parent, const QString &text, const QString &caption)
{
    show(parent, Kind::Error, text, caption);
}

bool ask(QWidget *parent, const QString &text, const QString &caption)
{
    return show(parent, Kind::Question, text, caption);
}

void setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace Messages
