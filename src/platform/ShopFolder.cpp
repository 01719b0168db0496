/*
 * Decides between the program's folder and the per-user data folder by looking at the disk on each
 * call, and finds the defaults file by trying folders in turn.
 */
#include "ShopFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Any of them beside the program makes its folder a folder installation.
const QString FolderInstallationFiles[] = {u"de.ini"_s, u"Squeezo.ini"_s, u"defaults.ini"_s};

} // namespace

namespace ShopFolder {

QString choose(const QString &programFolder, const QString &userFolder)
{
    const bool folderInstallation = std::ranges::any_of(FolderInstallationFiles, [&](const QString &name) {
        return QFileInfo::exists(programFolder + u'/' + name);
    });
    // A marker file alone is not enough: if the folder is read-only, the user's folder is taken.
    return folderInstallation && QFileInfo(programFolder).isWritable() ? programFolder : userFolder;
}

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Rentavo"_s;
}

QString ofThisProgram()
{
    return choose(QCoreApplication::applicationDirPath(), userFolder());
}

QString defaultsFile(const QString &shopFolder)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    for (const QString &folder : {shopFolder, programFolder}) {
        if (QFileInfo::exists(folder + u"/defaults.ini"_s))
            return folder + u"/defaults.ini"_s;
    }
    // Returned without checking that it exists. For a program in /usr/bin this names
    // /usr/share/rentavo/defaults.ini.
    return QFileInfo(programFolder + u"/../share/rentavo/defaults.ini"_s).absoluteFilePath();
}

} // namespace ShopFolder
