#pragma once

#include <QString>

namespace squeezo {

// Compacts the data file in place with its password and shows "成功!" or "失败!".
// Returns whether the compacted file was put in place.
bool compactAccess(const QString &path, const QString &password);

} // namespace squeezo
