#pragma once

#include <QString>

class QSqlDatabase;

// The program's own bound on a server statement. The server ends a statement that runs past its
// statement_timeout, but not one it never gets to: a server process that is stopped, or a machine
// whose network still answers while the server does not. A watched connection whose statement has
// had no answer for the limit and a grace is cancelled from here (libpq's cancel request); when the
// cancel brings no answer either, the link is dropped, so the statement fails as a lost link and the
// next action connects again. The watch runs on a thread of its own.
namespace StatementWatch {

// How long past the statement limit the cancel is sent, so that the server's own time-out comes first,
// and how long after the cancel the link is dropped.
constexpr int CancelAfterLimitSeconds = 2;
constexpr int DropAfterCancelSeconds = 3;

// Starts watching the open server connection: a statement unanswered after limitSeconds is cancelled.
void watch(const QSqlDatabase &db, int limitSeconds);
// Stops watching the connection; called before it is closed or opened again.
void unwatch(const QSqlDatabase &db);

} // namespace StatementWatch
