/*
 * Writes small workbooks as zip files and reads workbooks back through the unzip program. read()
 * fetches the sheet and the styles, turns the styles into a list of date flags, then fills the
 * cells, widths and bounds in one pass over the sheet; the other readers only look things up in
 * these. Reading needs both parts, so a file from writeSheet(), which has no styles, gives an
 * error.
 */
#include "Workbook.h"

#include "ZipBytes.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

std::optional<QByteArray> member(const QString &file, const QString &name, QString *error)
{
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, file, name});
    // Covers a program that does not start or takes over 30 seconds, and a name the zip does not
    // hold.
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
    // xf elements also occur outside cellXfs, but a cell's style index counts only those inside
    // it. A format id without a numFmt element counts as no date.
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

// Letters are digits from 1 to 26 in base 26: "AB12" gives 1, then 1 * 26 + 2 = 28, and row 12. A
// reference of another form gives 0 and 0.
void splitRef(const QString &ref, int *row, int *column)
{
    static const QRegularExpression parts(u"^([A-Z]+)(\\d+)$"_s);
    const QRegularExpressionMatch m = parts.match(ref);
    *column = 0;
    for (const QChar c : m.captured(1))
        *column = *column * 26 + (c.unicode() - u'A' + 1);
    *row = m.captured(2).toInt();
}

// The inverse of splitRef(). The 1 is subtracted because there is no zero digit: 28 gives B, then
// 27 / 26 = 1 gives A, so "AB"; 26 gives just "Z". Zero gives an empty name.
QString columnName(int column)
{
    QString name;
    for (; column > 0; column = (column - 1) / 26)
        name.prepend(QChar(u'A' + (column - 1) % 26));
    return name;
}

} // namespace

bool Workbook::writeParts(const QString &file, const QList<std::pair<QString, QByteArray>> &parts)
{
    const QByteArray zip = ZipBytes::of(parts, true);
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(zip) == zip.size();
}

bool Workbook::writeSheet(const QString &file, const QByteArray &sheetData)
{
    // sheetData goes in unescaped, so the caller supplies the row and cell markup, well formed or
    // not.
    const QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<sheetData>" + sheetData + "</sheetData></worksheet>";
    return writeParts(file, {{u"xl/worksheets/sheet1.xml"_s, sheet}});
}

std::optional<Workbook> Workbook::read(const QString &file, QString *error)
{
    const auto sheet = member(file, u"xl/worksheets/sheet1.xml"_s, error);
    // Skipped when the sheet failed, so the error text stays that of the first failure.
    const auto styles = sheet ? member(file, u"xl/styles.xml"_s, error) : std::nullopt;
    if (!sheet || !styles)
        return std::nullopt;
    const QList<bool> isDate = dateStyles(*styles);
    Workbook book;
    QXmlStreamReader xml(*sheet);
    // These carry the attributes of the current cell to the value element inside it.
    QString ref, type;
    int style = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"col") {
            const QXmlStreamAttributes a = xml.attributes();
            // One element can cover several columns: min 2 and max 4 set the width for 2, 3 and 4.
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
            // Only cells with a value get here, so empty formatted cells do not extend the bounds.
            int row = 0, column = 0;
            splitRef(ref, &row, &column);
            book.m_lastRow = qMax(book.m_lastRow, row);
            book.m_lastColumn = qMax(book.m_lastColumn, column);
        }
    }
    // A parse error also ends the loop; the cells read up to then are dropped.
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
