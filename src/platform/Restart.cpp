/*
 * Raises a flag while the windows close, then launches the program through the starter or QProcess
 * and asks the event loop to quit.
 */
#include "Restart.h"

#include <QApplication>
#include <QProcess>

namespace {

bool underway = false;

Restart::Starter &starter()
{
    static Restart::Starter theStarter;
    return theStarter;
}

} // namespace

namespace Restart {

bool closeAndStartAgain()
{
    underway = true;
    QApplication::closeAllWindows();
    underway = false;
    const QString program = QCoreApplication::applicationFilePath();
    // The first argument is the program's own name, so only those after it are handed on.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool started = starter() ? starter()(program, arguments) : QProcess::startDetached(program, arguments);
    QCoreApplication::quit();
    return started;
}

bool isUnderway() { return underway; }

void setStarter(Starter newStarter) { starter() = std::move(newStarter); }

} // namespace Restart
