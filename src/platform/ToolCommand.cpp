/*
 * Turns a command's caption, picture name and key into a tool-bar action, and picks an icon theme
 * when the desktop gives none. commandIcon() settles between the theme's picture and the style's
 * at the moment it is called, so useInstalledIconTheme() has to run before the tool bars are
 * filled.
 */
#include "ToolCommand.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// Debian's default desktop theme; its full-colour pictures hold every name the windows use.
const QString PreferredTheme = u"Adwaita"_s;

QStringList iconFolders()
{
    // The folders Qt already searches stay in front, so they win when a theme is installed in
    // several places.
    QStringList folders = QIcon::themeSearchPaths();
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString folder = data + u"/icons"_s;
        if (!folders.contains(folder) && QDir(folder).exists())
            folders.append(folder);
    }
    return folders;
}

} // namespace

QIcon commandIcon(const QString &themeIcon, QStyle::StandardPixmap fallback, const QWidget *widget)
{
    const QIcon standard = widget->style()->standardIcon(fallback, nullptr, widget);
    return themeIcon.isEmpty() ? standard : QIcon::fromTheme(themeIcon, standard);
}

QString commandTip(const QString &caption, const QKeySequence &key)
{
    if (key.isEmpty())
        return caption;
    return caption + u" ("_s + key.toString(QKeySequence::NativeText) + u')';
}

QAction *addToolCommand(QToolBar *bar, const ToolCommand &command)
{
    QAction *action = bar->addAction(commandIcon(command.themeIcon, command.fallbackIcon, bar), command.caption);
    action->setShortcut(command.key);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setToolTip(commandTip(command.caption, command.key));
    return action;
}

void useInstalledIconTheme()
{
    const QString current = QIcon::themeName();
    // hicolor is the fallback theme of the icon theme standard, so it does not count as the
    // desktop's choice.
    if (!current.isEmpty() && current != u"hicolor"_s)
        return;
    const QStringList folders = iconFolders();
    // Set before the theme name, so that a theme found only in an added folder can be loaded.
    QIcon::setThemeSearchPaths(folders);
    for (const QString &folder : folders) {
        if (QFileInfo::exists(folder + u'/' + PreferredTheme + u"/index.theme"_s)) {
            QIcon::setThemeName(PreferredTheme);
            return;
        }
    }
}
