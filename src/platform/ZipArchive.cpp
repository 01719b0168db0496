/*
 * Reads a zip file held in memory: readDirectory() indexes the entries by name from the directory
 * at the end of the file, and open() hands out a ZipEntry that unpacks on demand. Reads go through
 * readData(), which takes bytes from copied() or inflated() and holds the total against the limit.
 * The first failure is kept, and each later read returns -1.
 */
#include "ZipArchive.h"

#include <cstring>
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

// Reads a little-endian number: the bytes 50 4b 01 02 give 0x02014b50. Outside the data it gives
// 0, which matches no signature, so a cut-off file fails the signature checks.
quint32 zipNumber(const QByteArray &bytes, qint64 at, int width)
{
    if (at < 0 || at + width > bytes.size())
        return 0;
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

} // namespace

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
    // The end record is followed by a comment of up to 0xFFFF bytes, so its signature is sought
    // backwards from the last place it fits. With fewer than 22 bytes, end starts below lowest and
    // the search fails at once.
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
        // Of two entries with the same name the later one replaces the earlier.
        m_entries.insert(QString::fromUtf8(b.mid(at + DirectoryEntrySize, nameLength)), e);
        // Name, extra field and comment follow the fixed part: a name of 19 bytes with neither of
        // the others moves on by 65.
        at += DirectoryEntrySize + nameLength + zipNumber(b, at + 30, 2) + zipNumber(b, at + 32, 2);
    }
    return true;
}

std::unique_ptr<ZipEntry> ZipArchive::open(const QString &name, qint64 limit) const
{
    const auto found = m_entries.constFind(name);
    if (found == m_entries.constEnd())
        return nullptr;
    const Entry &e = *found;
    if (zipNumber(m_bytes, e.headerOffset, 4) != LocalHeaderSignature)
        return nullptr;
    // The name and extra lengths are read again from the local header, since its extra field can
    // differ from the directory's.
    const qint64 data = e.headerOffset + LocalHeaderSize + zipNumber(m_bytes, e.headerOffset + 26, 2)
                        + zipNumber(m_bytes, e.headerOffset + 28, 2);
    if (data + e.packedSize > m_bytes.size())
        return nullptr;
    // A stored entry must have equal sizes: the check above covers packedSize, while copied()
    // reads up to m_size.
    if (!(e.method == Stored && e.packedSize == e.size) && e.method != Deflated)
        return nullptr;
    // The entry holds its own QByteArray of the archive, so it can outlive the ZipArchive.
    std::unique_ptr<ZipEntry> entry(new ZipEntry(m_bytes, data, e.packedSize, e.size, e.method == Deflated, limit));
    if (!entry->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    return entry;
}

ZipEntry::ZipEntry(const QByteArray &archive, qint64 start, qint64 packedSize, qint64 size, bool deflated,
                   qint64 limit)
    : m_archive(archive), m_start(start), m_packedSize(packedSize), m_size(size), m_limit(limit)
{
    if (!deflated)
        return;
    m_stream = std::make_unique<z_stream>();
    // Negative window bits mean raw deflate data, as zip entries have no zlib header. A failure
    // here surfaces as -1 at the first read.
    if (inflateInit2(m_stream.get(), -MAX_WBITS) != Z_OK) {
        m_stream.reset();
        fail(u"无法解压"_s);
        return;
    }
    // All the packed bytes are handed over at once, so inflate() never needs a refill. zlib only
    // reads them, which is why the const can be cast away.
    m_stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_archive.constData() + start));
    m_stream->avail_in = static_cast<uInt>(packedSize);
}

ZipEntry::~ZipEntry()
{
    if (m_stream)
        inflateEnd(m_stream.get());
}

qint64 ZipEntry::fail(const QString &why)
{
    if (m_failure.isEmpty())
        m_failure = why;
    m_finished = true;
    return -1;
}

qint64 ZipEntry::readData(char *data, qint64 maxSize)
{
    if (!m_failure.isEmpty())
        return -1;
    if (m_finished || maxSize <= 0)
        return 0;
    const qint64 got = m_stream ? inflated(data, maxSize) : copied(data, maxSize);
    if (got < 0)
        return got;
    m_given += got;
    // Checked on the bytes really given, not on the size the directory claims. A limit of
    // 104857600 is reported as 100 MB.
    if (m_given > m_limit)
        return fail(u"解压后超过 %1 MB"_s.arg(m_limit / (1024 * 1024)));
    return got;
}

qint64 ZipEntry::copied(char *data, qint64 maxSize)
{
    // The last read is cut to what is left: of 10 bytes with 8 given, 2. An empty entry finishes
    // here with 0.
    const qint64 count = qMin(maxSize, m_size - m_given);
    memcpy(data, m_archive.constData() + m_start + m_given, size_t(count));
    m_finished = m_given + count == m_size;
    return count;
}

qint64 ZipEntry::inflated(char *data, qint64 maxSize)
{
    // At most 1 MiB a call, which also keeps a large maxSize within zlib's uInt.
    const uInt room = static_cast<uInt>(qMin<qint64>(maxSize, 1 << 20));
    m_stream->next_out = reinterpret_cast<Bytef *>(data);
    m_stream->avail_out = room;
    int result = Z_OK;
    // Input can be taken without output (block headers): go on until there is some, or the end.
    while (m_stream->avail_out == room && result == Z_OK)
        result = inflate(m_stream.get(), Z_NO_FLUSH);
    const qint64 produced = room - m_stream->avail_out;
    if (result == Z_STREAM_END) {
        m_finished = true;
        // A stream that ends early is damaged too, so the total must match the directory exactly.
        if (m_given + produced != m_size)
            return fail(u"已损坏（大小不符）"_s);
    } else if (result != Z_OK) {
        // Input that runs out before the stream's end lands here, as inflate() then returns
        // Z_BUF_ERROR.
        return fail(u"已损坏"_s);
    }
    // Catches a stream that outgrows its stated size before it reaches its end.
    if (m_given + produced > m_size)
        return fail(u"已损坏（大小不符）"_s);
    return produced;
}
