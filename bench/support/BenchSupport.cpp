/*
 * Runs SQL through the command-line tools sqlcipher and psql and reads the times they print, and
 * prepares the shops that benchmarks work on. For timings, the statements are written out as one
 * script, fed to the tool's standard input, and the figures picked from its output by a pattern.
 * The order of the times is the order of the script, which is what lets runs be paired as cold and
 * warm afterwards. The server helpers share one short notation for host, port and user, turned
 * into psql arguments or into a connection string.
 */
#include "BenchSupport.h"

#include "core/Installation.h"
#include "platform/Connection.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Bench {

// Sleeps until an event comes (a worker's answer, a timer): a loop that polled would keep a core busy
// that the measured work needs (the grid's two workers, the server's processes) on a small machine.
// The timer wakes it to look at done() and the time.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QTimer wake;
    wake.start(5);
    QElapsedTimer clock;
    clock.start();
    // done() is asked before the clock, so a condition that already holds succeeds even with a
    // timeout of 0. The time is looked at only between rounds of events, so a slow handler can
    // carry the wait past the limit.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double median(QList<double> values)
{
    // The list is a copy, so sorting leaves the caller's run order alone, which coldAndWarm needs.
    // Of 1, 2, 3, 4 the index 4 / 2 = 2 picks 3.
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

namespace {

// Each statement `runs` times in a row, a line each.
QString repeated(const QStringList &statements, int runs)
{
    // Statements A and B with two runs give A, A, B, B. The semicolon is added here, so they come
    // without one.
    QString script;
    for (const QString &s : statements) {
        for (int i = 0; i < runs; ++i)
            script += s + u";\n"_s;
    }
    return script;
}

// The times a tool wrote (the figure `line` captures, in units of `unit` seconds); what it wrote is
// shown when they are not one a statement run.
QList<double> timesIn(const QString &output, const QRegularExpression &line, double unit, qsizetype expected,
                      const char *tool)
{
    QList<double> times;
    for (auto it = line.globalMatch(output); it.hasNext();)
        times.append(it.next().captured(1).toDouble() * unit);
    // A wrong count is shown but the list is still returned, so a caller that needs one time per
    // run has to check the size itself.
    if (times.size() != expected)
        QTextStream(stdout) << tool << " said: " << output.left(2000) << Qt::endl;
    return times;
}


// host, port and user of "host=H;port=P;user=U".
QStringList serverParts(const QString &server)
{
    // The port stays 5432 unless named. Any key other than host and port fills the user, so the
    // text should carry these three only.
    QString host, port = u"5432"_s, user;
    for (const QString &part : server.split(u';', Qt::SkipEmptyParts)) {
        const QString key = part.section(u'=', 0, 0).trimmed();
        const QString value = part.section(u'=', 1).trimmed();
        (key == u"host"_s ? host : key == u"port"_s ? port : user) = value;
    }
    return {host, port, user};
}

} // namespace

QString psql(const QString &server, const QString &database, const QString &script)
{
    const QStringList parts = serverParts(server);
    QProcess tool;
    tool.start(u"psql"_s, {u"-X"_s, u"-q"_s, u"-h"_s, parts[0], u"-p"_s, parts[1], u"-U"_s, parts[2], u"-d"_s, database});
    tool.write(script.toUtf8());
    // End of input is what makes psql finish; with the channel open it would wait for more script.
    tool.closeWriteChannel();
    tool.waitForFinished(3600000);
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}

QList<double> rawToolSeconds(const QString &file, const QString &key, const QStringList &statements, int runs)
{
    // The key has to be the first statement. Counting sqlite_master makes the tool read the file,
    // so the key derivation is over before the timer is switched on. A negative cache size is in
    // KiB: 65536 KiB are 64 MiB. Rows go to /dev/null, which keeps them out of the output searched
    // for times.
    const QString script = u"PRAGMA key='"_s + key + u"';\nPRAGMA cache_size=-65536;\n"
                           "select count(*) from sqlite_master;\n.output /dev/null\n.timer on\n"_s
        + repeated(statements, runs);
    QProcess tool;
    tool.start(u"sqlcipher"_s, {file});
    tool.write(script.toUtf8());
    tool.closeWriteChannel();
    tool.waitForFinished(600000);
    const QString output = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    static const QRegularExpression runTime(u"Run Time: real ([0-9.]+)"_s);
    return timesIn(output, runTime, 1, statements.size() * runs, "sqlcipher");
}

QList<double> rawPsqlSeconds(const QString &server, const QString &database, const QStringList &statements, int runs)
{
    const QString output = psql(server, database, u"\\timing on\n\\o /dev/null\n"_s + repeated(statements, runs));
    // psql reports milliseconds, hence the unit 0.001: 12.5 becomes 0.0125 seconds.
    static const QRegularExpression runTime(u"Time: ([0-9.]+) ms"_s);
    return timesIn(output, runTime, 0.001, statements.size() * runs, "psql");
}

QString serverConnection(const QString &server, const QString &database)
{
    // Host db1 with port 5432 becomes "db1:5432"; a list with commas passes through as it stands.
    const QStringList parts = serverParts(server);
    // A list of servers carries a port with each.
    const QString source = parts[0].contains(u',') ? parts[0] : parts[0] + u':' + parts[1];
    return Connection::serverConnectionString(source, database, parts[2], QString());
}

bool runOn(const QString &connection, const QString &sql, QString *error)
{
    const QString name = u"bench-admin"_s;
    bool ok = false;
    {
        // The inner block ends the query and the database handle before the connection is closed
        // by name, as Qt expects no handle to be in use when a connection is removed.
        const auto db = Connection::open(*Connection::parse(connection, {}), name, {}, error);
        if (!db)
            return false;
        QSqlQuery q(*db);
        ok = q.exec(sql);
        if (!ok)
            *error = q.lastError().text();
    }
    Connection::close(name);
    return ok;
}

QList<std::pair<double, double>> coldAndWarm(const QList<double> &times)
{
    QList<std::pair<double, double>> pairs;
    // A last time without a partner is dropped: 5, 1, 6 gives the single pair (5, 1).
    for (qsizetype i = 0; i + 1 < times.size(); i += 2)
        pairs.append({times[i], times[i + 1]});
    return pairs;
}

bool setUpInstallation(const QString &folder, const QString &key)
{
    QDir().mkpath(folder);
    QFile defaults(folder + u"/defaults.ini"_s);
    if (!defaults.open(QIODevice::WriteOnly))
        return false;
    defaults.write("[install]\nDatabasePassword=" + key.toUtf8() + "\nDefaultAdminPassword=8888\n"
                   "InitialMemberPassword=8888\n");
    // Closing flushes the buffered text, so the defaults are on disk before the set-up starts.
    defaults.close();
    QString report;
    if (!Installation::setUp(folder, &report)) {
        QTextStream(stdout) << report << Qt::endl;
        return false;
    }
    return true;
}

bool makeServerShop(const QString &folder, const QString &server, const QString &database,
                    const std::function<bool(const QString &connection)> &fill)
{
    QDir().mkpath(folder);
    // de.ini is written last, after the database has been created and filled, so its presence
    // marks a folder that got that far.
    if (QFile::exists(folder + u"/de.ini"_s))
        return true;
    const QString connection = serverConnection(server, database);
    QString error;
    // The new database cannot be connected to yet, so the statement runs from the postgres
    // database. template0 allows an encoding other than that of the server's default template.
    if (!runOn(serverConnection(server, u"postgres"_s),
               u"create database "_s + database + u" encoding 'UTF8' template template0"_s, &error)) {
        QTextStream(stdout) << error << Qt::endl;
        return false;
    }
    if (!fill(connection))
        return false;
    IniFile ini(folder + u"/de.ini"_s);
    // The value "s" under abc selects csSql as the connection to use, as installedTarget in the
    // command line reads it.
    return ini.setValue(u"part1"_s, u"softname"_s, u"测试书店"_s) && ini.setValue(u"part1"_s, u"abc"_s, u"s"_s)
           && ini.setValue(u"part1"_s, u"csSql"_s, connection)
           && ini.setValue(u"install"_s, u"DefaultAdminPassword"_s, u"8888"_s);
}

bool generateData(const QStringList &arguments)
{
    // QProcess::execute gives a negative number when the program cannot start or crashes, so these
    // count as failure as well.
    return QProcess::execute(QCoreApplication::applicationDirPath() + u"/generate_data"_s, arguments) == 0;
}

} // namespace Bench
