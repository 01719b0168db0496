#include "TableFile.h"

#include "platform/ZipArchive.h"

#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using TableFile::MaxColumns;
using TableFile::MaxFileBytes;
using TableFile::MaxRows;

// No part of a workbook within the limits comes near this once unpacked; a larger one is a damaged or
// hostile file, and is never unpacked further.
constexpr qint64 LargestPart = 64 * 1024 * 1024;
constexpr int Megabyte = 1024 * 1024;

bool isBlankRow(const QStringList &cells)
{
    for (const QString &cell : cells) {
        if (!cell.trimmed().isEmpty())
            return false;
    }
    return true;
}

// Builds the table row by row and refuses the file once it passes a limit: the titles from the first
// row with a value, each later row with a value cut to the titles' width.
class TableBuilder
{
public:
    // The cells of a row worth keeping: as many as there are titles, or one more than the limit while
    // the titles are not known yet (so that a title row too wide is seen).
    int keptWidth() const { return m_table.titles.isEmpty() ? MaxColumns + 1 : int(m_table.titles.size()); }

    // A row of the file, with whether it has a value beyond the kept width; false, with error saying
    // why, when it passes a limit.
    bool add(const QStringList &cells, bool valueBeyond, int line, QString *error)
    {
        if (!valueBeyond && isBlankRow(cells))
            return true;
        if (m_table.titles.isEmpty())
            return setTitles(cells, valueBeyond, line, error);
        if (m_table.rows.size() == MaxRows) {
            *error = u"文件超过 %1 行（不算标题行和空行），超过导入的上限，请分成几个文件导入。"_s.arg(MaxRows);
            return false;
        }
        TableFile::Row row;
        for (qsizetype c = 0; c < cells.size() && c < m_table.titles.size(); ++c)
            row.append(cells[c]);
        m_textSize += row.textSize();
        if (m_textSize > MaxFileBytes) {
            *error = u"文件中的文字超过导入的上限（%1 MB）。"_s.arg(MaxFileBytes / Megabyte);
            return false;
        }
        m_table.rows.append(row);
        m_table.lines.append(line);
        return true;
    }

    TableFile::Table take(const QString &format)
    {
        m_table.format = format;
        return std::move(m_table);
    }

private:
    bool setTitles(const QStringList &cells, bool valueBeyond, int line, QString *error)
    {
        QStringList titles;
        for (const QString &title : cells)
            titles.append(title.trimmed());
        while (!titles.isEmpty() && titles.last().isEmpty())
            titles.removeLast();
        if (valueBeyond || titles.size() > MaxColumns) {
            *error = u"第 %1 行（标题行）超过 %2 列，超过导入的上限。"_s.arg(line).arg(MaxColumns);
            return false;
        }
        m_table.titles = titles;
        return true;
    }

    TableFile::Table m_table;
    qint64 m_textSize = 0;
};

QString openFailure(const QString &file, int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return u"文件 %1 不存在。"_s.arg(file);
    case EACCES:
    case EPERM:
        return u"没有读取文件 %1 的权限。"_s.arg(file);
    default:
        return u"无法打开文件 %1（错误代码 %2）。"_s.arg(file).arg(error);
    }
}

// The bytes of a regular file, read into one buffer of the file's size. A device, a pipe or a folder
// is refused before a byte is read (a pipe would keep the reader waiting, a device never end), and so
// is a file beyond the limit.
std::optional<QByteArray> regularFileBytes(const QString &file, QString *error)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = openFailure(file, errno);
        return std::nullopt;
    }
    QFile f;
    f.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = u"%1 不是普通文件，不能导入。"_s.arg(file);
        return std::nullopt;
    }
    if (info.st_size > MaxFileBytes) {
        *error = u"文件 %1 有 %2 字节，超过导入的上限（%3 MB）。"_s.arg(file).arg(info.st_size).arg(MaxFileBytes / Megabyte);
        return std::nullopt;
    }
    QByteArray bytes(info.st_size, Qt::Uninitialized);
    const qint64 got = f.read(bytes.data(), bytes.size());
    if (got < 0) {
        *error = u"无法读取文件 %1。"_s.arg(file);
        return std::nullopt;
    }
    bytes.truncate(got);
    return bytes;
}

// The rows of a CSV text: separated by commas (or by tabs when the first line has more tabs than
// commas), quoted cells may hold separators, line breaks and doubled quotes. Lines are counted by rows.
bool csvInto(const QString &text, TableBuilder &builder, QString *error)
{
    const QString firstLine = text.section(u'\n', 0, 0);
    const QChar separator = firstLine.count(u'\t') > firstLine.count(u',') ? u'\t' : u',';
    QStringList cells;
    QString cell;
    bool valueBeyond = false;
    bool rowStarted = false;
    int line = 1;
    const auto endCell = [&] {
        if (cells.size() < builder.keptWidth())
            cells.append(cell);
        else if (!cell.trimmed().isEmpty())
            valueBeyond = true;
        cell.clear();
    };
    const auto endRow = [&] {
        endCell();
        const bool ok = builder.add(cells, valueBeyond, line++, error);
        cells.clear();
        valueBeyond = rowStarted = false;
        return ok;
    };
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        rowStarted = true;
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
            endCell();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            if (!endRow())
                return false;
        } else {
            cell += c;
        }
    }
    return !rowStarted || endRow();
}

// A part of the workbook read as XML, unpacked as the reader goes.
struct Part
{
    Part(const ZipArchive &zip, const QString &name)
        : name(name), entry(zip.open(name, LargestPart))
    {
        if (entry)
            xml.setDevice(entry.get());
    }
    bool exists() const { return entry != nullptr; }
    // Why the part could not be read to its end; empty when it could.
    QString problem() const
    {
        if (!entry->failure().isEmpty())
            return u"xlsx 工作簿中的 %1 %2，不能导入。"_s.arg(name, entry->failure());
        if (xml.hasError())
            return u"xlsx 工作簿已损坏（%1 不是完整的 XML）。"_s.arg(name);
        return {};
    }

    QString name;
    std::unique_ptr<ZipEntry> entry;
    QXmlStreamReader xml;
};

// The text of the element the reader is on, with every <t> inside it (rich text has several).
QString innerText(QXmlStreamReader &xml)
{
    QString text;
    const QString end = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"t")
            text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    return text;
}

bool sharedStrings(const ZipArchive &zip, TableFile::TextList *strings, QString *error)
{
    Part part(zip, u"xl/sharedStrings.xml"_s);
    if (!part.exists())
        return true;
    while (!part.xml.atEnd()) {
        part.xml.readNext();
        if (part.xml.isStartElement() && part.xml.name() == u"si")
            strings->append(innerText(part.xml));
        if (strings->size() > qsizetype(MaxRows) * MaxColumns || strings->textSize() > MaxFileBytes) {
            *error = u"xlsx 工作簿中的文字超过导入的上限（%1 MB）。"_s.arg(MaxFileBytes / Megabyte);
            return false;
        }
    }
    *error = part.problem();
    return error->isEmpty();
}

// The target of a relationship id in the workbook's relations, as a path inside the zip.
QString relationTarget(const ZipArchive &zip, const QString &id)
{
    Part rels(zip, u"xl/_rels/workbook.xml.rels"_s);
    if (!rels.exists())
        return {};
    QXmlStreamReader &xml = rels.xml;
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
    Part workbook(zip, u"xl/workbook.xml"_s);
    if (workbook.exists()) {
        QXmlStreamReader &xml = workbook.xml;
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

QString cellValue(QXmlStreamReader &xml, const TableFile::TextList &strings)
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

// The column (0-based) a cell reference such as "AB12" names; -1 when it names none a sheet can have.
int columnOfReference(QStringView reference)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference[i] >= u'A' && reference[i] <= u'Z'; ++i) {
        column = column * 26 + (reference[i].unicode() - u'A' + 1);
        if (column > TableFile::SheetColumns)
            return -1;
    }
    const QStringView row = reference.mid(i);
    const bool rowIsNumber = !row.isEmpty() && std::all_of(row.begin(), row.end(), [](QChar c) { return c.isDigit(); });
    return i > 0 && rowIsNumber ? column - 1 : -1;
}

QString beyondTheSheet(const QString &reference)
{
    return u"xlsx 工作表中的单元格 %1 超出了工作表的范围（最多 %2 列，到 XFD 列），不能导入。"_s
        .arg(reference.left(20))
        .arg(TableFile::SheetColumns);
}

// The rows of the sheet into the table. A cell without its reference follows the one before it.
bool sheetInto(Part &sheet, const TableFile::TextList &strings, TableBuilder &builder, QString *error)
{
    QXmlStreamReader &xml = sheet.xml;
    QStringList cells;
    bool valueBeyond = false;
    bool inRow = false;
    int line = 0;
    int nextColumn = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"row") {
            bool numbered = false;
            const int r = xml.attributes().value("r"_L1).toInt(&numbered);
            line = numbered && r > 0 ? r : qMin(line, INT_MAX - 1) + 1;
            inRow = true;
            nextColumn = 0;
        } else if (xml.isStartElement() && xml.name() == u"c" && inRow) {
            const QString reference = xml.attributes().value("r"_L1).toString();
            const int column = reference.isEmpty() ? nextColumn : columnOfReference(reference);
            if (column < 0 || column >= TableFile::SheetColumns) {
                *error = beyondTheSheet(reference.isEmpty() ? u"第 %1 行第 %2 列"_s.arg(line).arg(column + 1) : reference);
                return false;
            }
            nextColumn = column + 1;
            const QString value = cellValue(xml, strings);
            if (column < builder.keptWidth()) {
                while (cells.size() <= column)
                    cells.append(QString());
                cells[column] = value;
            } else if (!value.trimmed().isEmpty()) {
                valueBeyond = true;
            }
        } else if (xml.isEndElement() && xml.name() == u"row") {
            if (!builder.add(cells, valueBeyond, line, error))
                return false;
            cells.clear();
            valueBeyond = inRow = false;
        }
    }
    *error = sheet.problem();
    return error->isEmpty();
}

} // namespace

namespace TableFile {

TextList::TextList(const QStringList &texts)
{
    for (const QString &text : texts)
        append(text);
}

QString TextList::value(qsizetype i) const
{
    if (i < 0 || i >= m_ends.size())
        return {};
    const int start = i == 0 ? 0 : m_ends[i - 1];
    return m_text.sliced(start, m_ends[i] - start);
}

QStringList TextList::toList() const
{
    QStringList texts;
    for (qsizetype i = 0; i < size(); ++i)
        texts.append(value(i));
    return texts;
}

void TextList::append(QStringView text)
{
    m_text += text;
    m_ends.append(int(m_text.size()));
}

QString decoded(const QByteArray &bytes, QString *encoding)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        *encoding = u"UTF-8"_s;
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    *encoding = u"GBK"_s;
    QStringDecoder gbk("GBK");
    return gbk.decode(bytes);
}

std::optional<Table> fromCsv(QByteArray bytes, QString *error)
{
    QString encoding;
    const QString text = decoded(bytes, &encoding);
    bytes = QByteArray();
    TableBuilder builder;
    if (!csvInto(text, builder, error))
        return std::nullopt;
    return builder.take(encoding);
}

std::optional<Table> fromWorkbook(QByteArray bytes, QString *error)
{
    const auto zip = ZipArchive::fromBytes(std::move(bytes), error);
    if (!zip)
        return std::nullopt;
    TextList strings;
    if (!sharedStrings(*zip, &strings, error))
        return std::nullopt;
    Part sheet(*zip, firstSheet(*zip));
    if (!sheet.exists()) {
        *error = u"xlsx 工作簿中没有可读的工作表。"_s;
        return std::nullopt;
    }
    TableBuilder builder;
    if (!sheetInto(sheet, strings, builder, error))
        return std::nullopt;
    return builder.take(u"xlsx"_s);
}

std::optional<Table> read(const QString &file, QString *error)
{
    std::optional<QByteArray> bytes = regularFileBytes(file, error);
    if (!bytes)
        return std::nullopt;
    if (file.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
        return fromWorkbook(std::move(*bytes), error);
    return fromCsv(std::move(*bytes), error);
}

} // namespace TableFile
