#pragma once

#include "core/FirstStartUpgrade.h"
#include "core/Installation.h"
#include "platform/Connection.h"
#include "platform/IniFile.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <functional>

// What the windows and bookings of one run share: the settings file, the connection every window
// uses, the shop's texts, and the operator logged in with his rights. The login window begins it
// and ends it; the rest of the program takes them from here.
namespace Session {

inline const QString ConnectionName = QStringLiteral("AdoCs1");
// How long a server may take to answer a connection, at start-up and in the settings window's test.
constexpr int ConnectTimeoutSeconds = 10;
// The shared server session's waits. A write that waits for another counter's lock gives up after
// as long as it would on the data file (its busy wait); no window's statement runs half a minute
// on a healthy server, so past that the counter is told rather than left hanging. The grids' long
// reads run on connections of their own, without these limits.
constexpr Connection::SessionLimits ServerLimits{5, 30};
// After a reconnection that did not succeed, the next one is tried no sooner than this: an action
// takes the connection several times, and each try may wait the whole connect time-out.
constexpr int ReconnectPauseSeconds = 5;

struct ShopTexts
{
    QString softName, tel, company, web, email, addr;
};

// A run on the settings file at iniPath; ends (and closes the connection) with end().
void begin(const QString &iniPath);
void end();
bool isActive();

// Reads de.ini: the shop's texts, the engine and connection string, the installation's values.
void readSettings();
// Opens the shared connection; false (and failureReason() says why) when it did not open. An older
// database is copied and upgraded first, off this thread, which meanwhile goes on handling its events
// and is told how far the work has got.
bool open(const FirstStartUpgrade::ProgressHandler &upgradeProgress = {});
// Lets go of the data file (to put a copy back in its place); open() takes it up again.
void close();
bool isConnected();
// Why the shared connection did not open, in the shop's words (empty while it is open).
QString failureReason();

// The shared connection. A server connection whose link was lost (a restart) is opened again here, at
// the next action that takes it; when the operator has not yet seen a statement fail for it, the
// notice handler tells them once what happened.
QSqlDatabase db();
Connection::Engine engine();
// The engine as the settings file names it ("a" for the data file, "s" for the server).
QString dbKind();
QString connectionString();
IniFile &settings();
const Installation::Settings &installation();
const ShopTexts &shop();

// What the operator is told about the shared connection outside any one window's action.
using NoticeHandler = std::function<void(const QString &text, bool isError)>;
void setNoticeHandler(NoticeHandler handler);

// The operator who logged in, with the permission flags of his row of 管理员.
void logIn(const QString &operatorName, const QHash<QString, bool> &permissions);
QString operatorName();
bool can(const QString &permission);

} // namespace Session
