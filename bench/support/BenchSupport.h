#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

// What the benchmarks share: waiting for a window while its events run, and timing statements on
// the raw sqlcipher tool.
namespace Bench {

// Runs the event loop until done() holds; false after timeoutMs.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 600000);

// The middle value (the upper of the two middle ones), 0 for none.
double median(QList<double> values);

// Each statement run `runs` times in a row in one sqlcipher process on the data file, with the cache
// the program's own connection has; the times the tool reports, in seconds, in order.
QList<double> rawToolSeconds(const QString &file, const QString &key, const QStringList &statements, int runs);
// Runs a psql script on a database of the server ("host=H;port=P;user=U"); what psql wrote.
QString psql(const QString &server, const QString &database, const QString &script);
// The same on a PostgreSQL database with psql.
QList<double> rawPsqlSeconds(const QString &server, const QString &database, const QStringList &statements, int runs);
// The times of statements run twice each, as (cold, warm).
QList<std::pair<double, double>> coldAndWarm(const QList<double> &times);

// Writes the installation's defaults (the data file key, the administrator's and members' first
// password 8888) and sets the folder up; false with the report printed when that fails.
bool setUpInstallation(const QString &folder, const QString &key);
// "host=H;port=P;user=U" as the program's own connection string to a database of that server.
QString serverConnection(const QString &server, const QString &database);
// Runs one statement on its own connection; false with the error set when it fails.
bool runOn(const QString &connection, const QString &sql, QString *error);

// An installation folder whose de.ini reaches the database of that name on the server
// ("host=H;port=P;user=U"), the database made and filled by fill(its connection string) on first use;
// a folder made by an earlier run is taken as it is.
bool makeServerShop(const QString &folder, const QString &server, const QString &database,
                    const std::function<bool(const QString &connection)> &fill);

// Runs generate_data (next to the benchmark) with these arguments; true when it succeeded.
bool generateData(const QStringList &arguments);

} // namespace Bench
