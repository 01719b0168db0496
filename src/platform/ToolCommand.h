#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QStyle>

class QAction;
class QToolBar;
class QWidget;

// A command of a window's tool bar: its caption, its picture (a name of the desktop's icon theme, and
// the style's own picture where the theme has none) and the key that runs it without the mouse.
struct ToolCommand
{
    QString caption;
    QString themeIcon;
    QStyle::StandardPixmap fallbackIcon = QStyle::SP_CustomBase;
    QKeySequence key;
};

// The picture of a command, from the icon theme in use or the style's standard picture.
QIcon commandIcon(const QString &themeIcon, QStyle::StandardPixmap fallback, const QWidget *widget);
// Adds the command to the bar; its key works anywhere in the bar's window and is shown in its tooltip.
QAction *addToolCommand(QToolBar *bar, const ToolCommand &command);
// The tooltip of a command with a key: "保存 (Ctrl+S)".
QString commandTip(const QString &caption, const QKeySequence &key);

// Without a desktop that names an icon theme, takes the installed theme the program's pictures are
// chosen from, so every window shows one set of pictures.
void useInstalledIconTheme();
