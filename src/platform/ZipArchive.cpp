#include "ZipArchive.h"

#include <QFile>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 EndOfDirectorySignature = 0x06054b50;
constexpr quint32 DirectoryEntrySignature = 0x02014b50;
constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr int EndOfDirectorySize = 22;
constexpr int DirectoryEntrySize = 46;
constexpr int LocalHeaderSize = 30;
constexpr int Stored = 0;
constexpr int Deflated = 8;
// No entry of a workbook comes near this; a larger one is taken for a damaged or hostile file.
constexpr qint64 LargestEntry = qint64(1) << 30;

quint32 zipNumber(const QByteArray &bytes, qint64 at, int width)
{
    if (at < 0 || at + width > bytes.size())
        return 0;
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::optional<QByteArray> inflated(const char *packed, qint64 packedSize, qint64 size)
{
    if (size == 0)
        return QByteArray();
    QByteArray out(size, Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed));
    stream.avail_in = static_cast<uInt>(packedSize);
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(size);
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.total_out == static_cast<uLong>(size);
    inflateEnd(&stream);
    if (!whole)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<ZipArchive> ZipArchive::open(const QString &file, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = u"无法打开文件: "_s + f.errorString();
        return std::nullopt;
    }
    return fromBytes(f.readAll(), error);
}

std::optional<ZipArchive> ZipArchive::fromBytes(QByteArray bytes, QString *error)
{
    ZipArchive archive;
    archive.m_bytes = std::move(bytes);
    if (!archive.readDirectory(error))
        return std::nullopt;
    return archive;
}

bool ZipArchive::readDirectory(QString *error)
{
    const QByteArray &b = m_bytes;
    qint64 end = b.size() - EndOfDirectorySize;
    const qint64 lowest = qMax<qint64>(0, end - 0xFFFF);
    while (end >= lowest && zipNumber(b, end, 4) != EndOfDirectorySignature)
        --end;
    if (end < lowest) {
        *error = u"文件不是 xlsx 工作簿（不是 zip 格式）。"_s;
        return false;
    }
    const int count = int(zipNumber(b, end + 10, 2));
    qint64 at = zipNumber(b, end + 16, 4);
    for (int i = 0; i < count; ++i) {
        if (zipNumber(b, at, 4) != DirectoryEntrySignature) {
            *error = u"xlsx 工作簿已损坏（目录不完整）。"_s;
            return false;
        }
        const int nameLength = int(zipNumber(b, at + 28, 2));
        Entry e;
        e.method = int(zipNumber(b, at + 10, 2));
        e.packedSize = zipNumber(b, at + 20, 4);
        e.size = zipNumber(b, at + 24, 4);
        e.headerOffset = zipNumber(b, at + 42, 4);
        m_entries.insert(QString::fromUtf8(b.mid(at + DirectoryEntrySize, nameLength)), e);
        at += DirectoryEntrySize + nameLength + zipNumber(b, at + 30, 2) + zipNumber(b, at + 32, 2);
    }
    return true;
}

std::optional<QByteArray> ZipArchive::entry(const QString &name) const
{
    const auto found = m_entries.constFind(name);
    if (found == m_entries.constEnd())
        return std::nullopt;
    const Entry &e = *found;
    if (zipNumber(m_bytes, e.headerOffset, 4) != LocalHeaderSignature || e.size > LargestEntry)
        return std::nullopt;
    const qint64 data = e.headerOffset + LocalHeaderSize + zipNumber(m_bytes, e.headerOffset + 26, 2)
                        + zipNumber(m_bytes, e.headerOffset + 28, 2);
    if (data + e.packedSize > m_bytes.size())
        return std::nullopt;
    if (e.method == Stored && e.packedSize == e.size)
        return m_bytes.mid(data, e.size);
    if (e.method == Deflated)
        return inflated(m_bytes.constData() + data, e.packedSize, e.size);
    return std::nullopt;
}
