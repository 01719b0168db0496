#pragma once

class QSqlDatabase;
class QString;
struct sqlite3;

namespace SqlCipher {

inline constexpr auto DriverName = "QSQLCIPHER";

// Registers the driver with QSqlDatabase::registerSqlDriver (idempotent).
void registerDriver();

// Pages the connection has had to read from the file so far (those not found in its cache).
long long pagesRead(const QSqlDatabase &db);
// Empties the connection's page cache.
void releaseCache(const QSqlDatabase &db);

// The engine's own handle of an open connection of this driver; null for any other connection.
sqlite3 *handleOf(const QSqlDatabase &db);

}
