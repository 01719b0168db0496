#pragma once

#include <QString>

class IniFile;

// The settings of an installation (the shop's folder with de.ini and the data file) and its set-up.
namespace Installation {

// The product's title: the shop's title in a new installation (the main window's caption) and the
// caption of message boxes that name none.
inline constexpr char16_t ProductTitle[] = u"Rentavo 图书音像租售";

struct Settings
{
    QString databasePassword;       // key of the data file
    QString defaultAdminPassword;   // of 超级管理员 and of every new account
    QString initialMemberPassword;  // every new member card starts with it
    QString dataInitPasswordHash;   // guards the data initialisation
};

// [install] of de.ini, each missing key taken from defaults.ini beside it, or else from the shipped
// one; protected values opened.
Settings read(const IniFile &deIni);

// First use of a shop's folder: makes the folder, writes de.ini and makes a fresh data file, each
// only where it does not exist yet. Says what it did in report.
bool setUp(const QString &folder, QString *report);

// A fresh encrypted data file with every table and the rows a new database needs; refuses an
// existing file.
bool createDataFile(const QString &file, const Settings &settings, QString *error);
// The same schema and rows in an empty PostgreSQL database.
bool createServerDatabase(const QString &connectionString, const Settings &settings, QString *error);

} // namespace Installation
