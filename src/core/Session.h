#pragma once

#include "core/Installation.h"
#include "platform/Connection.h"
#include "platform/IniFile.h"

#include <QSqlDatabase>
#include <QString>

// What the windows and bookings of one run share: the connection every window uses, the operator
// logged in with his rights, and the shop's settings. The login window keeps them; the rest of the
// program takes them from here.
namespace Session {

QSqlDatabase db();
Connection::Engine engine();
// The engine as the settings file names it ("a" for the data file, "s" for the server).
QString dbKind();
IniFile &settings();
const Installation::Settings &installation();

QString operatorName();
// The operator's permission flag of that column of 管理员, as loaded at the login.
bool can(const QString &permission);

} // namespace Session
