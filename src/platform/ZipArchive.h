#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// The entries of a zip file (a spreadsheet workbook is one), read whole into memory. Entries stored
// as they are or deflated; no encryption, no archives split over several files.
class ZipArchive
{
public:
    // Nothing, with error saying why, when the file cannot be read or is no zip.
    static std::optional<ZipArchive> open(const QString &file, QString *error);
    static std::optional<ZipArchive> fromBytes(QByteArray bytes, QString *error);

    bool contains(const QString &name) const { return m_entries.contains(name); }
    // The entry's unpacked bytes; nothing when it is missing or damaged.
    std::optional<QByteArray> entry(const QString &name) const;

private:
    struct Entry
    {
        qint64 headerOffset = 0;
        qint64 packedSize = 0;
        qint64 size = 0;
        int method = 0;
    };

    bool readDirectory(QString *error);

    QByteArray m_bytes;
    QHash<QString, Entry> m_entries;
};
