/*
 * Turns an ADO-style connection string into an open QSqlDatabase and takes it down again. parse()
 * splits the text, picks the engine by provider and reveals the password; open() hands the
 * resulting Target to the matching Qt driver and, for a server, sets the session limits and starts
 * StatementWatch. reopen() repeats this on the same connection, and close() runs the registered
 * hooks before removing it by name. Strings are written through joinPairs(), whose quoting
 * splitPairs() undoes, so built text can be read back.
 */
#include "Connection.h"

#include "SecretBox.h"
#include "SqlCipherDriver.h"
#include "StatementWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The value is held without its quotes; joinPairs() puts them back where they are needed.
struct Pair
{
    QString key;
    QString value;
};

// Splits "a=1;b='x;y';c" into pairs; a value may be enclosed in single or double quotes, with the
// quote doubled inside.
QList<Pair> splitPairs(const QString &text)
{
    QList<Pair> pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype eq = text.indexOf(u'=', i);
        const qsizetype semi = text.indexOf(u';', i);
        // A piece with no "=" before its semicolon is skipped: "a=1;junk;b=2" gives only a and b.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            i = semi < 0 ? n : semi + 1;
            continue;
        }
        Pair p{text.mid(i, eq - i).trimmed(), {}};
        i = eq + 1;
        while (i < n && text[i] == u' ')
            ++i;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar quote = text[i++];
            while (i < n) {
                // A doubled quote stands for one quote, so 'it''s' gives it's. A single one ends
                // the value; if none comes, the value runs to the end of the text.
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        p.value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                p.value += text[i++];
            }
            // The semicolon is searched for again because the one found earlier may lie inside the
            // quotes. Text between the closing quote and that semicolon is dropped.
            const qsizetype next = text.indexOf(u';', i);
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype end = semi < 0 ? n : semi;
            p.value = text.mid(i, end - i).trimmed();
            i = end + 1;
        }
        if (!p.key.isEmpty())
            pairs.append(p);
    }
    return pairs;
}

QString quoted(const QString &value)
{
    // Outer blanks need quotes too, since splitPairs() trims a bare value. A value such as a;"b is
    // written as "a;""b".
    if (!value.contains(u';') && !value.contains(u'"') && !value.contains(u'\'')
        && value.trimmed() == value)
        return value;
    QString inner = value;
    inner.replace(u'"', u"\"\""_s);
    return u'"' + inner + u'"';
}

QString joinPairs(const QList<Pair> &pairs)
{
    QString out;
    for (const Pair &p : pairs)
        out += p.key + u'=' + quoted(p.value) + u';';
    return out;
}

QString firstOf(const QList<Pair> &pairs, std::initializer_list<const char16_t *> keys)
{
    // The order of the keys given decides, not their order in the text, and the first match is
    // returned even when its value is empty. A missing key gives an empty string as well.
    for (const char16_t *key : keys) {
        const QString k = QString::fromUtf16(key);
        for (const Pair &p : pairs) {
            if (p.key.compare(k, Qt::CaseInsensitive) == 0)
                return p.value;
        }
    }
    return {};
}

bool isEmbeddedProvider(const QString &provider)
{
    // The Jet and ACE names are matched by their beginning, so a version number may follow;
    // SQLCipher has to match in full.
    return provider.startsWith(u"Microsoft.Jet.OLEDB"_s, Qt::CaseInsensitive)
        || provider.startsWith(u"Microsoft.ACE.OLEDB"_s, Qt::CaseInsensitive)
        || provider.compare(u"SQLCipher"_s, Qt::CaseInsensitive) == 0;
}

bool isServerProvider(const QString &provider)
{
    return provider.compare(u"PostgreSQL"_s, Qt::CaseInsensitive) == 0
        || provider.compare(u"PgSQL"_s, Qt::CaseInsensitive) == 0;
}

void fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

std::optional<QString> revealed(const QString &value, QString *error)
{
    const auto clear = SecretBox::reveal(value);
    if (!clear)
        fail(error, u"连接字符串中的密码无法解密（它是在另一个用户下保存的？）"_s);
    return clear;
}

// "host", "host:port", "[address]:port" or a bare IPv6 address (whose colons are no port); a port
// that is no number leaves it unusable.
std::optional<Connection::Server> serverOf(const QString &source, int defaultPort)
{
    Connection::Server server{source, defaultPort};
    const bool bracketed = source.startsWith(u'[');
    // For "[::1]:5433" the bracket is found at 4, so colon is 5, the host is the 3 characters from
    // 1 and the port is 5433. Without "]:" the -1 becomes 0, which the test below takes as no
    // port.
    const qsizetype colon = bracketed ? source.indexOf(u"]:"_s) + 1 : source.indexOf(u':');
    if (bracketed && source.endsWith(u']'))
        server.host = source.sliced(1, source.size() - 2);
    // A second colon in unbracketed text marks a bare IPv6 address: "fe80::1" stays whole and
    // keeps the default port.
    if (colon > 0 && (bracketed || source.indexOf(u':', colon + 1) < 0)) {
        bool ok = false;
        server.port = source.sliced(colon + 1).toInt(&ok);
        if (!ok)
            return std::nullopt;
        server.host = bracketed ? source.sliced(1, colon - 2) : source.left(colon);
    }
    return server;
}

// A host name, address or socket folder: nothing that libpq would read as a separator, a second
// host or a quoted value.
bool isPlainHost(const QString &host)
{
    return !host.isEmpty() && std::none_of(host.cbegin(), host.cend(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control || c == u',' || c == u';' || c == u'='
               || c == u'\'' || c == u'"' || c == u'\\' || c == u'[' || c == u']';
    });
}

// "host1[:port1],host2[:port2],…"; a server without a port of its own takes defaultPort.
std::optional<QList<Connection::Server>> serversOf(const QString &source, int defaultPort)
{
    QList<Connection::Server> servers;
    for (const QString &item : source.split(u',')) {
        const auto server = serverOf(item.trimmed(), defaultPort);
        // One unusable server rejects the whole list. An empty source splits into one empty item,
        // which is refused as well. A default port that was no number arrives as 0 and fails here
        // for a server without its own port.
        if (!server || !isPlainHost(server->host) || server->port <= 0 || server->port > 65535)
            return std::nullopt;
        servers.append(*server);
    }
    return servers;
}

// libpq's quoting of a conninfo value: in single quotes, with quote and backslash escaped.
QString conninfoValue(QString value)
{
    // Backslashes are doubled first; done second, this would also double the ones added before the
    // quotes.
    value.replace(u'\\', u"\\\\"_s);
    value.replace(u'\'', u"\\'"_s);
    return u'\'' + value + u'\'';
}

// libpq pairs hosts and ports by position, so this and joinedPorts() write one entry for each
// server in the same order: "db1,db2" goes with "5432,5433".
QString joinedHosts(const QList<Connection::Server> &servers)
{
    QStringList hosts;
    for (const Connection::Server &s : servers)
        hosts.append(s.host);
    return hosts.join(u',');
}

QString joinedPorts(const QList<Connection::Server> &servers)
{
    QStringList ports;
    for (const Connection::Server &s : servers)
        ports.append(QString::number(s.port));
    return ports.join(u',');
}

// The server session keeps moments in the counter's own zone, whatever the server's: stored times are
// the counter's clock times, as on the data file. A connect option, so the grids' clones get it too.
QString sessionTimeZoneOption()
{
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    // Such a character would end or alter the quoted option text, so the zone is then left out of
    // the options.
    if (zone.isEmpty() || zone.contains('\'') || zone.contains(' ') || zone.contains('\\'))
        return {};
    return u"options='-c TimeZone="_s + QString::fromLatin1(zone) + u'\'';
}

// A server that stops answering (its machine down, the network cut) is noticed within about 30 s,
// as a statement that runs past its limit is: probes start after 15 s of silence and three unanswered
// ones 5 s apart end the link. Data sent but never acknowledged ends it after as long (the probes only
// run while nothing is on its way). Unix sockets ignore these.
QStringList keepAliveOptions()
{
    return {u"keepalives=1"_s, u"keepalives_idle=15"_s, u"keepalives_interval=5"_s, u"keepalives_count=3"_s,
            u"tcp_user_timeout=30000"_s};
}

bool setLimits(QSqlDatabase &db, const Connection::SessionLimits &limits, QString *error)
{
    QStringList settings;
    // A limit of 0 writes no statement. Limits of 5 and 30 are sent together as "set lock_timeout
    // = '5s'; set statement_timeout = '30s'".
    if (limits.lockSeconds > 0)
        settings.append(u"set lock_timeout = '%1s'"_s.arg(limits.lockSeconds));
    if (limits.statementSeconds > 0)
        settings.append(u"set statement_timeout = '%1s'"_s.arg(limits.statementSeconds));
    if (settings.isEmpty())
        return true;
    QSqlQuery q(db);
    if (q.exec(settings.join(u"; "_s)))
        return true;
    fail(error, q.lastError().text());
    return false;
}

} // namespace

namespace Connection {

std::optional<Target> parse(const QString &connectionString, const QString &baseFolder, QString *error)
{
    const QList<Pair> pairs = splitPairs(connectionString);
    const QString provider = firstOf(pairs, {u"Provider"});
    Target t;
    if (isEmbeddedProvider(provider)) {
        t.engine = Engine::Embedded;
        const QString source = firstOf(pairs, {u"Data Source"});
        if (source.isEmpty()) {
            fail(error, u"连接字符串没有指定数据文件"_s);
            return std::nullopt;
        }
        // An absolute source is kept and baseFolder then has no effect.
        t.file = QFileInfo(QDir(baseFolder), source).absoluteFilePath();
        // The Jet key is looked for first; if it is present, Password is not read, even when the
        // Jet value is empty.
        const auto password = revealed(firstOf(pairs, {u"Jet OLEDB:Database Password", u"Password"}), error);
        if (!password)
            return std::nullopt;
        t.password = *password;
        return t;
    }
    if (isServerProvider(provider)) {
        t.engine = Engine::Postgres;
        const QString port = firstOf(pairs, {u"Port"});
        const QString source = firstOf(pairs, {u"Data Source", u"Server", u"Host"});
        // Port is only the default for servers that name none: "Port=5433;Data Source=a,b:5440"
        // gives a on 5433 and b on 5440.
        const auto servers = serversOf(source, port.isEmpty() ? 5432 : port.toInt());
        // An empty source passes here so that the check further down can report it as missing, not
        // as invalid.
        if (!source.isEmpty() && !servers) {
            fail(error, u"连接字符串中的服务器地址无效: "_s + source);
            return std::nullopt;
        }
        t.servers = servers.value_or(QList<Server>());
        t.database = firstOf(pairs, {u"Initial Catalog", u"Database"});
        t.user = firstOf(pairs, {u"User ID", u"User"});
        const auto password = revealed(firstOf(pairs, {u"Password"}), error);
        if (!password)
            return std::nullopt;
        t.password = *password;
        if (t.servers.isEmpty() || t.database.isEmpty()) {
            fail(error, u"连接字符串缺少服务器或数据库名"_s);
            return std::nullopt;
        }
        return t;
    }
    fail(error, u"连接字符串无效"_s);
    return std::nullopt;
}

QString serverConnectionString(const QString &host, const QString &database, const QString &user,
                               const QString &password)
{
    // The host text becomes Data Source as it stands, so it may list several servers with their
    // ports.
    return joinPairs({{u"Provider"_s, u"PostgreSQL"_s},
                      {u"Password"_s, password},
                      {u"Persist Security Info"_s, u"True"_s},
                      {u"User ID"_s, user},
                      {u"Initial Catalog"_s, database},
                      {u"Data Source"_s, host}});
}

QString maskedServerConnectionString(const QString &host, const QString &database, const QString &user,
                                     const QString &password)
{
    // A fixed mask: not even the password's length is shown. An empty password stays empty, so a
    // password left out can be seen.
    return serverConnectionString(host, database, user, password.isEmpty() ? QString() : u"******"_s);
}

QString serverConnInfo(const Target &target)
{
    // Asks for a session that takes writes, as open() does, so that of a primary and its standby
    // the same kind of server is chosen.
    return u"host="_s + conninfoValue(joinedHosts(target.servers)) + u" port="_s
           + conninfoValue(joinedPorts(target.servers)) + u" dbname="_s + conninfoValue(target.database)
           + u" user="_s + conninfoValue(target.user) + u" target_session_attrs=read-write"_s;
}

QString valueOf(const QString &connectionString, const QString &key)
{
    for (const Pair &p : splitPairs(connectionString)) {
        if (p.key.compare(key, Qt::CaseInsensitive) == 0)
            return p.value;
    }
    return {};
}

QString withValue(const QString &connectionString, const QString &key, const QString &value)
{
    QList<Pair> pairs = splitPairs(connectionString);
    // Only the first match is changed, which is also the one valueOf() and parse() read. Since the
    // text is rebuilt from its pairs, pieces without "=" disappear from it.
    for (Pair &p : pairs) {
        if (p.key.compare(key, Qt::CaseInsensitive) == 0) {
            p.value = value;
            return joinPairs(pairs);
        }
    }
    pairs.append({key, value});
    return joinPairs(pairs);
}

std::optional<QSqlDatabase> open(const Target &target, const QString &connectionName,
                                 const OpenOptions &options, QString *error)
{
    QSqlDatabase db;
    if (target.engine == Engine::Embedded) {
        // Qt looks the driver up by name in addDatabase(), so it has to be registered before that.
        SqlCipher::registerDriver();
        db = QSqlDatabase::addDatabase(QString::fromLatin1(SqlCipher::DriverName), connectionName);
        db.setDatabaseName(target.file);
        if (options.createFile)
            db.setConnectOptions(u"CREATE"_s);
    } else {
        db = QSqlDatabase::addDatabase(u"QPSQL"_s, connectionName);
        // The driver quotes the host text; the ports (one for each host) go among the options, where
        // only numbers are written, and the driver's own port stays unset, so libpq reads it once.
        db.setHostName(joinedHosts(target.servers));
        db.setDatabaseName(target.database);
        db.setUserName(target.user);
        QStringList connectOptions{u"port="_s + joinedPorts(target.servers), u"target_session_attrs=read-write"_s,
                                   sessionTimeZoneOption()};
        connectOptions.append(keepAliveOptions());
        if (options.timeoutSeconds > 0)
            connectOptions.append(u"connect_timeout="_s + QString::number(options.timeoutSeconds));
        db.setConnectOptions(connectOptions.join(u';'));
    }
    db.setPassword(target.password);
    const bool opened = db.open();
    if (!opened)
        fail(error, db.lastError().text());
    // A server session that refuses its limits counts as not opened, so none is handed out that
    // could wait longer than the caller allows.
    if (!opened || (target.engine == Engine::Postgres && !setLimits(db, options.limits, error))) {
        db.close();
        // The local copy is let go first, because removeDatabase() expects that no copy of the
        // connection is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return std::nullopt;
    }
    if (target.engine == Engine::Postgres)
        StatementWatch::watch(db, options.limits.statementSeconds);
    return db;
}

bool reopen(QSqlDatabase db, const SessionLimits &limits, QString *error)
{
    // Copies of a QSqlDatabase share one driver, so closing and opening this one acts on all of
    // them. The watch ends before the old link goes and starts again only once the new session has
    // its limits.
    StatementWatch::unwatch(db);
    db.close();
    if (!db.open()) {
        fail(error, db.lastError().text());
        return false;
    }
    // The limits belonged to the old session and are gone with it, while the connect options stay
    // with the connection. After a failure the connection is closed but still registered, so
    // reopen() can be called again.
    if (setLimits(db, limits, error)) {
        StatementWatch::watch(db, limits.statementSeconds);
        return true;
    }
    db.close();
    return false;
}

namespace {

QList<std::function<void(const QString &)>> &closeHooks()
{
    // Created on first use, so a hook can be added even while static objects are being set up.
    // Hooks stay for the life of the program and run in the order they were added.
    static QList<std::function<void(const QString &)>> hooks;
    return hooks;
}

} // namespace

void whenClosing(std::function<void(const QString &)> hook)
{
    closeHooks().append(std::move(hook));
}

void close(const QString &connectionName)
{
    // The hooks run while the connection is still registered, so that clones are gone by the time
    // it is removed.
    for (const auto &hook : std::as_const(closeHooks()))
        hook(connectionName);
    {
        // The false keeps database() from opening a closed connection just to close it. The inner
        // block ends this copy's life before removeDatabase() runs.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        StatementWatch::unwatch(db);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

Engine engineOf(const QSqlDatabase &db)
{
    // Any other driver counts as embedded, and so does a connection without a valid driver.
    return db.driverName() == u"QPSQL"_s ? Engine::Postgres : Engine::Embedded;
}

} // namespace Connection
