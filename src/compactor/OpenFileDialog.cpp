/*
 * Sends each file choice to a replaceable function, or to Qt's own dialog while none is set.
 */
#include "OpenFileDialog.h"

#include <QFileDialog>

#include <utility>

namespace squeezo {

QString OpenFileDialog::choose(QWidget *parent, const QString &folder, const QString &filter)
{
    if (current())
        return current()(parent, folder, filter);
    return QFileDialog::getOpenFileName(parent, QString(), folder, filter);
}

OpenFileDialog::Chooser OpenFileDialog::setChooser(Chooser chooser)
{
    return std::exchange(current(), std::move(chooser));
}

OpenFileDialog::Chooser &OpenFileDialog::current()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static Chooser chooser;
    return chooser;
}

} // namespace squeezo
