#pragma once

#include <QString>

// The program's icon on every window it shows (title bar, task bar, window switcher), from the PNG
// sizes the program carries as resources, :/icons/NAME-SIZE.png: the installed Qt loads no SVG.
namespace WindowIcon {

// False when the resources hold no size of that icon.
bool set(const QString &name);

} // namespace WindowIcon
