#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Every file in a folder with a digest of its bytes: two equal snapshots mean nothing was changed,
// added or left behind.
class FolderSnapshot
{
public:
    static QMap<QString, QByteArray> take(const QString &folder);
    // The names in the folder that start with "~CP".
    static QStringList compactLeftovers(const QString &folder);
};
