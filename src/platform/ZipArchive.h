#pragma once

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct z_stream_s;

// One entry of a zip file, unpacked as it is read: a large entry never sits in memory whole. A read
// fails (and failure() says why) once the entry proves damaged or gives more bytes than its limit.
class ZipEntry : public QIODevice
{
public:
    ~ZipEntry() override;
    bool isSequential() const override { return true; }
    const QString &failure() const { return m_failure; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    friend class ZipArchive;
    ZipEntry(const QByteArray &archive, qint64 start, qint64 packedSize, qint64 size, bool deflated, qint64 limit);
    qint64 fail(const QString &why);
    qint64 copied(char *data, qint64 maxSize);
    qint64 inflated(char *data, qint64 maxSize);

    QByteArray m_archive;
    qint64 m_start;
    qint64 m_packedSize;
    qint64 m_size;        // as the archive's directory gives it
    qint64 m_limit;
    qint64 m_given = 0;
    std::unique_ptr<z_stream_s> m_stream;   // none for an entry stored as it is
    bool m_finished = false;
    QString m_failure;
};

// The entries of a zip file (a spreadsheet workbook is one), held in memory as the file's bytes.
// Entries stored as they are or deflated; no encryption, no archives split over several files.
class ZipArchive
{
public:
    // Nothing, with error saying why, when the bytes are no zip.
    static std::optional<ZipArchive> fromBytes(QByteArray bytes, QString *error);

    bool contains(const QString &name) const { return m_entries.contains(name); }
    QStringList names() const { return m_entries.keys(); }
    // The entry opened for reading, at most `limit` bytes of it; nothing when it is missing or packed
    // in a way this reader does not know.
    std::unique_ptr<ZipEntry> open(const QString &name, qint64 limit) const;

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
