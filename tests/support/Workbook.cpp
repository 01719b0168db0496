#include "Workbook.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtEndian>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

std::optional<QByteArray> member(const QString &file, const QString &name, QString *error)
{
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, file, name});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) {
        *error = u"unzip -p %1 %2 failed: %3"_s.arg(file, name, QString::fromLocal8Bit(unzip.readAllStandardError()));
        return std::nullopt;
    }
    return unzip.readAllStandardOutput();
}

// Per cell style index: whether its number format shows a date.
QList<bool> dateStyles(const QByteArray &styles)
{
    QMap<QString, bool> dateFormats;   // numFmtId → is a date
    QList<bool> byStyle;
    bool inCellXfs = false;
    QXmlStreamReader xml(styles);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"numFmt")
            dateFormats.insert(xml.attributes().value(u"numFmtId"_s).toString(),
                               xml.attributes().value(u"formatCode"_s).contains(u"yy"));
        else if (xml.isStartElement() && xml.name() == u"cellXfs")
            inCellXfs = true;
        else if (xml.isEndElement() && xml.name() == u"cellXfs")
            inCellXfs = false;
        else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf")
            byStyle.append(dateFormats.value(xml.attributes().value(u"numFmtId"_s).toString()));
    }
    return byStyle;
}

void splitRef(const QString &ref, int *row, int *column)
{
    static const QRegularExpression parts(u"^([A-Z]+)(\\d+)$"_s);
    const QRegularExpressionMatch m = parts.match(ref);
    *column = 0;
    for (const QChar c : m.captured(1))
        *column = *column * 26 + (c.unicode() - u'A' + 1);
    *row = m.captured(2).toInt();
}

QString columnName(int column)
{
    QString name;
    for (; column > 0; column = (column - 1) / 26)
        name.prepend(QChar(u'A' + (column - 1) % 26));
    return name;
}

QByteArray deflated(const QByteArray &bytes)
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
QByteArray commonFields(const QByteArray &name, const QByteArray &bytes, const QByteArray &packed)
{
    QByteArray out;
    put<quint16>(out, 20);
    put<quint16>(out, 0);
    put<quint16>(out, 8);
    put<quint32>(out, 0);
    put<quint32>(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()))));
    put<quint32>(out, quint32(packed.size()));
    put<quint32>(out, quint32(bytes.size()));
    put<quint16>(out, quint16(name.size()));
    return out;
}

} // namespace

bool Workbook::writeParts(const QString &file, const QList<std::pair<QString, QByteArray>> &parts)
{
    QByteArray zip, directory;
    for (const auto &[partName, bytes] : parts) {
        const QByteArray name = partName.toUtf8();
        const QByteArray packed = deflated(bytes);
        const QByteArray common = commonFields(name, bytes, packed);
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
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(zip) == zip.size();
}

bool Workbook::writeSheet(const QString &file, const QByteArray &sheetData)
{
    const QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<sheetData>" + sheetData + "</sheetData></worksheet>";
    return writeParts(file, {{u"xl/worksheets/sheet1.xml"_s, sheet}});
}

std::optional<Workbook> Workbook::read(const QString &file, QString *error)
{
    const auto sheet = member(file, u"xl/worksheets/sheet1.xml"_s, error);
    const auto styles = sheet ? member(file, u"xl/styles.xml"_s, error) : std::nullopt;
    if (!sheet || !styles)
        return std::nullopt;
    const QList<bool> isDate = dateStyles(*styles);
    Workbook book;
    QXmlStreamReader xml(*sheet);
    QString ref, type;
    int style = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"col") {
            const QXmlStreamAttributes a = xml.attributes();
            for (int c = a.value(u"min"_s).toInt(); c <= a.value(u"max"_s).toInt(); ++c)
                book.m_widths.insert(c, a.value(u"width"_s).toDouble());
        } else if (xml.name() == u"c") {
            ref = xml.attributes().value(u"r"_s).toString();
            type = xml.attributes().value(u"t"_s).toString();
            style = xml.attributes().value(u"s"_s).toInt();
        } else if (xml.name() == u"v" || xml.name() == u"t") {
            Kind kind = Kind::Number;
            if (type == u"inlineStr" || type == u"str" || type == u"s")
                kind = Kind::Text;
            else if (type == u"b")
                kind = Kind::Boolean;
            else if (isDate.value(style))
                kind = Kind::Date;
            book.m_cells.insert(ref, {kind, xml.readElementText()});
            int row = 0, column = 0;
            splitRef(ref, &row, &column);
            book.m_lastRow = qMax(book.m_lastRow, row);
            book.m_lastColumn = qMax(book.m_lastColumn, column);
        }
    }
    if (xml.hasError()) {
        *error = xml.errorString();
        return std::nullopt;
    }
    return book;
}

std::optional<Workbook::Cell> Workbook::cell(const QString &ref) const
{
    const auto it = m_cells.constFind(ref);
    return it == m_cells.cend() ? std::nullopt : std::optional(*it);
}

QStringList Workbook::row(int row, int columns) const
{
    QStringList values;
    for (int c = 1; c <= columns; ++c)
        values.append(m_cells.value(columnName(c) + QString::number(row)).value);
    return values;
}
