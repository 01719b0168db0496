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

QString shippedFile(const QString &name)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString beside = programFolder + u'/' + name;
    if (QFileInfo::exists(beside))
        return beside;
    return QFileInfo(programFolder + u"/../share/rentavo/"_s + name).absoluteFilePath();
}

} // namespace ShopFolder
