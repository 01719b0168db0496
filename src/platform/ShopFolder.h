#pragma once

#include <QString>

// Where Rentavo and Squeezo keep the shop's files (de.ini, the data file, the backups, Squeezo.ini)
// and where the shipped files lie.
//
// A folder installation (~/Rentavo, made by `./rentavo run`) keeps them beside the programs, as it
// always has. An installed package cannot: its programs lie in /usr/bin, which the shop may not
// write, and there the shop lives in the user's data folder, ~/.local/share/Rentavo.
namespace ShopFolder {

// The program's own folder when it is a folder installation (de.ini or Squeezo.ini lies there, or for
// a first set-up the shipped defaults.ini) and can be written; otherwise userFolder.
QString choose(const QString &programFolder, const QString &userFolder);
// ~/.local/share/Rentavo (under $XDG_DATA_HOME when that is set); the same for both programs.
QString userFolder();
// choose() for the running program.
QString ofThisProgram();
// The shipped defaults.ini for the shop's folder: the one in it, else the one beside the program,
// else the package's in share/rentavo.
QString defaultsFile(const QString &shopFolder);

} // namespace ShopFolder
