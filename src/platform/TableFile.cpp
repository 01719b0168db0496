#include "TableFile.h"

#include "platform/ZipArchive.h"

#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

bool isBlankRow(const QStringList &row)
{
    for (const QString &cell : row) {
        if (!cell.trimmed().isEmpty())
            return false;
    }
    return true;
}

// The rows of the file as a table: the titles from the first row with a value, the others after it.
TableFile::Table tableOf(const QList<QStringList> &rows, const QList<int> &lines)
{
    TableFile::Table table;
    for (int i = 0; i < rows.size(); ++i) {
        if (isBlankRow(rows[i]))
            continue;
        if (table.titles.isEmpty()) {
            for (const QString &title : rows[i])
                table.titles.append(title.trimmed());
            continue;
        }
        QStringList row = rows[i].mid(0, table.titles.size());
        while (row.size() < table.titles.size())
            row.append(QString());
        table.rows.append(row);
        table.lines.append(lines[i]);
    }
    return table;
}

// Column index (0-based) of a cell reference such as "AB12".
int columnOfReference(QStringView reference)
{
    int column = 0;
    for (QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
    }
    return column - 1;
}

// The text of the element the reader is on, with every <t> inside it (rich text has several).
QString innerText(QXmlStreamReader &xml)
{
    QString text;
    const QStringView end = xml.name();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"t")
            text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    return text;
}

QStringList sharedStrings(const ZipArchive &zip)
{
    QStringList strings;
    const auto xmlBytes = zip.entry(u"xl/sharedStrings.xml"_s);
    if (!xmlBytes)
        return strings;
    QXmlStreamReader xml(*xmlBytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si")
            strings.append(innerText(xml));
    }
    return strings;
}

// The target of a relationship id in the workbook's relations, as a path inside the zip.
QString relationTarget(const ZipArchive &zip, const QString &id)
{
    const auto rels = zip.entry(u"xl/_rels/workbook.xml.rels"_s);
    if (!rels)
        return {};
    QXmlStreamReader xml(*rels);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"Relationship" || xml.attributes().value("Id"_L1) != id)
            continue;
        const QString target = xml.attributes().value("Target"_L1).toString();
        return target.startsWith(u'/') ? target.mid(1) : u"xl/"_s + target;
    }
    return {};
}

// The path of the workbook's first sheet.
QString firstSheet(const ZipArchive &zip)
{
    if (const auto workbook = zip.entry(u"xl/workbook.xml"_s)) {
        QXmlStreamReader xml(*workbook);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"sheet") {
                for (const QXmlStreamAttribute &a : xml.attributes()) {
                    if (a.name() == u"id")
                        return relationTarget(zip, a.value().toString());
                }
            }
        }
    }
    return u"xl/worksheets/sheet1.xml"_s;
}

QString cellValue(QXmlStreamReader &xml, const QStringList &strings)
{
    const QString type = xml.attributes().value("t"_L1).toString();
    QString value;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"c")
            break;
        if (xml.isStartElement() && xml.name() == u"v")
            value = xml.readElementText();
        else if (xml.isStartElement() && xml.name() == u"is")
            value = innerText(xml);
    }
    if (type == u"s")
        return strings.value(value.toInt());
    bool number = false;
    const double asNumber = value.toDouble(&number);
    // A number as the spreadsheet shows it: 15 digits, without the binary tail (12.3, not 12.300000000000001).
    if ((type.isEmpty() || type == u"n") && number)
        return QString::number(asNumber, 'g', 15);
    return value;
}

QList<QStringList> sheetRows(const QByteArray &sheet, const QStringList &strings, QList<int> *lines)
{
    QList<QStringList> rows;
    QXmlStreamReader xml(sheet);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            rows.append(QStringList());
            lines->append(xml.attributes().value("r"_L1).toInt());
        } else if (xml.name() == u"c" && !rows.isEmpty()) {
            const int column = columnOfReference(xml.attributes().value("r"_L1));
            const QString value = cellValue(xml, strings);
            QStringList &row = rows.last();
            const int at = column >= 0 ? column : int(row.size());
            while (row.size() <= at)
                row.append(QString());
            row[at] = value;
        }
    }
    return rows;
}

std::optional<TableFile::Table> workbookTable(const QString &file, QString *error)
{
    const auto zip = ZipArchive::open(file, error);
    if (!zip)
        return std::nullopt;
    const auto sheet = zip->entry(firstSheet(*zip));
    if (!sheet) {
        *error = u"xlsx 工作簿中没有可读的工作表。"_s;
        return std::nullopt;
    }
    QList<int> lines;
    const QList<QStringList> rows = sheetRows(*sheet, sharedStrings(*zip), &lines);
    TableFile::Table table = tableOf(rows, lines);
    table.format = u"xlsx"_s;
    return table;
}

} // namespace

namespace TableFile {

QString decoded(const QByteArray &bytes, QString *encoding)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        *encoding = u"UTF-8"_s;
        return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    }
    *encoding = u"GBK"_s;
    QStringDecoder gbk("GBK");
    return gbk.decode(bytes);
}

QList<QStringList> csvRows(const QString &text)
{
    const QString firstLine = text.section(u'\n', 0, 0);
    const QChar separator = firstLine.count(u'\t') > firstLine.count(u',') ? u'\t' : u',';
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                cell += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                cell += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == separator) {
            row.append(cell);
            cell.clear();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            row.append(cell);
            rows.append(row);
            row.clear();
            cell.clear();
        } else {
            cell += c;
        }
    }
    if (!cell.isEmpty() || !row.isEmpty()) {
        row.append(cell);
        rows.append(row);
    }
    return rows;
}

std::optional<Table> read(const QString &file, QString *error)
{
    if (file.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
        return workbookTable(file, error);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = u"无法打开文件: "_s + f.errorString();
        return std::nullopt;
    }
    QString encoding;
    const QList<QStringList> rows = csvRows(decoded(f.readAll(), &encoding));
    QList<int> lines;
    for (int i = 0; i < rows.size(); ++i)
        lines.append(i + 1);
    Table table = tableOf(rows, lines);
    table.format = encoding;
    return table;
}

} // namespace TableFile
