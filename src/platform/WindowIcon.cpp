/*
 * Gathers the PNG resources named after an icon into one QIcon for the whole application; with no
 * match the icon stays unchanged.
 */
#include "WindowIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>

using namespace Qt::StringLiterals;

namespace WindowIcon {

bool set(const QString &name)
{
    const QDir folder(u":/icons"_s);
    QIcon icon;
    for (const QString &file : folder.entryList({name + u"-*.png"_s}, QDir::Files))
        icon.addFile(folder.filePath(file));
    if (icon.isNull())
        return false;
    QGuiApplication::setWindowIcon(icon);
    return true;
}

} // namespace WindowIcon
