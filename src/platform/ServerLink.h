#pragma once

class QSqlDatabase;

// Whether a server connection still has its link, found out without a round trip to the server: the
// shared connection is checked each time a window takes it, so the check must cost next to nothing.
namespace ServerLink {

enum class State {
    Up,              // open as far as the client can tell (and any data file connection)
    Lost,            // a statement on it already failed for the lost link, or it is closed
    LostUnnoticed,   // the server ended it meanwhile (a restart) and nothing has run on it since
};

State of(const QSqlDatabase &db);

} // namespace ServerLink
