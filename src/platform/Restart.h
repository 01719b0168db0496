#pragma once

#include <QStringList>
#include <functional>

// The end of a run that must start anew (its data file was replaced): every window closes without
// the questions of an ordinary end, the program starts itself again with the same arguments, and this
// run ends.
namespace Restart {

// False when the new run could not be started (this one ends all the same).
bool closeAndStartAgain();
// While the windows close for a restart: they ask nothing.
bool isUnderway();

// Test hook: while set, the new run is handed to the starter instead of being started; empty restores
// the real start.
using Starter = std::function<bool(const QString &program, const QStringList &arguments)>;
void setStarter(Starter starter);

} // namespace Restart
