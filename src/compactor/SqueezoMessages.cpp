/*
 * Passes each text to the installed handler, or shows it in a message box over the active window
 * when there is none.
 */
#include "SqueezoMessages.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace squeezo {

void Messages::show(const QString &text)
{
    if (current()) {
        current()(text);
        return;
    }
    QMessageBox::information(QApplication::activeWindow(), QCoreApplication::applicationName(), text);
}

Messages::Handler Messages::setHandler(Handler handler)
{
    return std::exchange(current(), std::move(handler));
}

Messages::Handler &Messages::current()
{
    // Created on the first call and empty until setHandler() fills it.
    static Handler handler;
    return handler;
}

} // namespace squeezo
