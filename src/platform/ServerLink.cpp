#include "ServerLink.h"

#include "Connection.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

namespace ServerLink {

State of(const QSqlDatabase &db)
{
    if (Connection::engineOf(db) != Connection::Engine::Postgres)
        return State::Up;
    if (!db.isOpen())
        return State::Lost;
    const QVariant handle = db.driver()->handle();
    // Qt's driver hands out its PGconn, named by the struct behind the typedef.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return State::Up;
    PGconn *link = *static_cast<PGconn *const *>(handle.constData());
    if (!link || PQstatus(link) == CONNECTION_BAD)
        return State::Lost;
    // A server that ended the session has sent its last words and closed the socket. Reading what
    // is there never waits: the first read takes the words, the second finds the socket closed.
    for (int read = 0; read < 2 && PQstatus(link) == CONNECTION_OK; ++read)
        PQconsumeInput(link);
    return PQstatus(link) == CONNECTION_BAD ? State::LostUnnoticed : State::Up;
}

} // namespace ServerLink
