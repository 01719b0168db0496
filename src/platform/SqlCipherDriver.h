#pragma once

class QString;

namespace SqlCipher {

inline constexpr auto DriverName = "QSQLCIPHER";

// Registers the driver with QSqlDatabase::registerSqlDriver (idempotent).
void registerDriver();

}
