#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

// The connection layer: reads the ADO-style connection strings of the settings file and opens
// either the encrypted data file or a PostgreSQL database behind one QSqlDatabase.
namespace Connection {

enum class Engine { Embedded, Postgres };

// One server of a target: host name, address or socket folder, and port.
struct Server
{
    QString host;
    int port = 5432;
};

struct Target
{
    Engine engine = Engine::Embedded;
    QString file;            // embedded: absolute path of the data file
    QList<Server> servers;   // server: tried in turn; the first that takes writes is used
    QString database;
    QString user;
    QString password;   // clear text, also the data file's key
};

// Parses "Provider=...;Data Source=...;..." (keys without regard to case, values optionally quoted).
// Provider Microsoft.Jet.OLEDB.4.0 or SQLCipher opens the data file named by Data Source with the
// password of "Jet OLEDB:Database Password"; Provider PostgreSQL reaches the servers named by Data Source
// (host or host:port, several separated by commas: a primary and its standby, [address]:port for an
// IPv6 address with a port), the database of Initial Catalog, User ID and Password. A relative data file
// is taken from baseFolder. Protected passwords are opened here. Nothing when the text names no usable
// target, or a server that is no plain host name, address or folder (no typed text reaches the driver's
// own options).
std::optional<Target> parse(const QString &connectionString, const QString &baseFolder,
                            QString *error = nullptr);

// The connection string of a PostgreSQL target, in the form parse() reads; values that hold a
// separator or quote are quoted, so no typed text can add keys. The password goes in as given.
QString serverConnectionString(const QString &host, const QString &database, const QString &user,
                               const QString &password);
// The same string with the password shown as a fixed mask of asterisks.
QString maskedServerConnectionString(const QString &host, const QString &database, const QString &user,
                                     const QString &password);
// A server target as libpq's conninfo text (for pg_dump's --dbname), every value quoted, the password
// left out: it goes into the environment, never onto a command line.
QString serverConnInfo(const Target &target);
// Reads the value of one key of a connection string ("" when absent).
QString valueOf(const QString &connectionString, const QString &key);
// Replaces (or adds) one key's value.
QString withValue(const QString &connectionString, const QString &key, const QString &value);

// How long a server session's statements may wait for another session's lock, and run in all;
// 0 leaves the server's own setting.
struct SessionLimits
{
    int lockSeconds = 0;
    int statementSeconds = 0;
};

struct OpenOptions
{
    bool createFile = false;   // embedded: make a new file instead of failing on a missing one
    int timeoutSeconds = 0;    // server: connect time-out, 0 = the driver's default
    SessionLimits limits;      // server: set on the session once it is open
};

// Adds a connection under the given name and opens it. On failure the connection is removed again
// and error says why. A server connection has TCP keep-alives, so a link that went dead while the
// program waits for an answer is noticed within half a minute. Of several servers it takes the first
// that accepts writes, so after a fail-over it lands on the new primary.
std::optional<QSqlDatabase> open(const Target &target, const QString &connectionName,
                                 const OpenOptions &options, QString *error);
// Opens a server connection again in place, with the same settings and limits, after its link was
// lost: every copy of it (a window's, a model's) goes on over the new link.
bool reopen(QSqlDatabase db, const SessionLimits &limits, QString *error);
void close(const QString &connectionName);
// Calls hook with the connection's name whenever close() is about to close one: whatever holds
// clones of that connection lets go of them there.
void whenClosing(std::function<void(const QString &)> hook);

Engine engineOf(const QSqlDatabase &db);

} // namespace Connection
