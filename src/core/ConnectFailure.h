#pragma once

#include "platform/Connection.h"

#include <QString>

// Why the shared connection could not be opened, in the shop's own words, from what the driver said.
namespace ConnectFailure {

QString reason(Connection::Engine engine, const QString &driverText);

} // namespace ConnectFailure
