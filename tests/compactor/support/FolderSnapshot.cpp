/*
 * Lists and hashes what lies directly in one folder, without going into its subfolders.
 */
#include "FolderSnapshot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QMap<QString, QByteArray> FolderSnapshot::take(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(dir.filePath(name));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // A FIFO is named, never opened: opening it would wait for a writer.
        if (QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        // A FIFO or a file that cannot be opened gets the digest of no bytes, so its name still
        // counts in a comparison.
        files.insert(name, hash.result().toHex());
    }
    return files;
}

QStringList FolderSnapshot::compactLeftovers(const QString &folder)
{
    return QDir(folder).entryList({u"~CP*"_s}, QDir::AllEntries | QDir::Hidden | QDir::System);
}
