#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>
#include <utility>
#include <zlib.h>

// The bytes of a zip file made of the given parts (name inside the zip, bytes), each deflated or
// stored as it is: workbooks as a damaged or hostile file may hold them. Header only, for the fuzz
// targets too.
namespace ZipBytes {

inline QByteArray deflated(const QByteArray &bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return done ? out : QByteArray();
}

template<typename T>
void put(QByteArray &out, T value)
{
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof little);
}

// The fields a local header and a directory entry share, from "version needed" to the name's length.
inline QByteArray commonFields(const QByteArray &name, const QByteArray &bytes, const QByteArray &packed, bool deflate)
{
    QByteArray out;
    put<quint16>(out, 20);
    put<quint16>(out, 0);
    put<quint16>(out, deflate ? 8 : 0);
    put<quint32>(out, 0);
    put<quint32>(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()))));
    put<quint32>(out, quint32(packed.size()));
    put<quint32>(out, quint32(bytes.size()));
    put<quint16>(out, quint16(name.size()));
    return out;
}

inline QByteArray of(const QList<std::pair<QString, QByteArray>> &parts, bool deflate)
{
    QByteArray zip, directory;
    for (const auto &[partName, bytes] : parts) {
        const QByteArray name = partName.toUtf8();
        const QByteArray packed = deflate ? deflated(bytes) : bytes;
        const QByteArray common = commonFields(name, bytes, packed, deflate);
        put<quint32>(directory, 0x02014b50);
        put<quint16>(directory, 20);
        directory += common;
        for (int field = 0; field < 4; ++field)   // extra and comment lengths, disk, internal attributes
            put<quint16>(directory, 0);
        put<quint32>(directory, 0);
        put<quint32>(directory, quint32(zip.size()));
        directory += name;
        put<quint32>(zip, 0x04034b50);
        zip += common;
        put<quint16>(zip, 0);
        zip += name + packed;
    }
    const quint32 directoryAt = quint32(zip.size());
    zip += directory;
    put<quint32>(zip, 0x06054b50);
    put<quint32>(zip, 0);
    put<quint16>(zip, quint16(parts.size()));
    put<quint16>(zip, quint16(parts.size()));
    put<quint32>(zip, quint32(directory.size()));
    put<quint32>(zip, directoryAt);
    put<quint16>(zip, 0);
    return zip;
}

} // namespace ZipBytes
