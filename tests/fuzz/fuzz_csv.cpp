// The CSV reader: any bytes read without harm into a table within the limits, its lines rising; the
// table written out again as CSV, every cell quoted, reads back to the same titles and rows.
// Input: the file's bytes.
#include "TableChecks.h"

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

QString quoted(const QString &cell)
{
    return u'"' + QString(cell).replace(u"\""_s, u"\"\""_s) + u'"';
}

QString line(const QStringList &cells, QChar separator)
{
    QStringList out;
    for (const QString &cell : cells)
        out.append(quoted(cell));
    return out.join(separator);
}

// The table as CSV, with commas between cells unless the title line holds more tabs than commas
// (the reader would take it for tab-separated).
QByteArray written(const TableFile::Table &table)
{
    for (const QChar separator : {u',', u'\t'}) {
        QString text = line(table.titles, separator) + u'\n';
        const QString titleLine = text.section(u'\n', 0, 0);
        if (separator == u',' && titleLine.count(u'\t') > titleLine.count(u','))
            continue;
        for (const TableFile::Row &row : table.rows)
            text += line(row.toList(), separator) + u'\n';
        return text.toUtf8();
    }
    return {};
}

bool isBlank(const TableFile::Row &row)
{
    for (qsizetype c = 0; c < row.size(); ++c) {
        if (!row.value(c).trimmed().isEmpty())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QString error;
    const auto table = TableFile::fromCsv(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &error);
    if (!table) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    checkTable(*table);
    for (qsizetype r = 1; r < table->lines.size(); ++r) {
        if (table->lines[r] <= table->lines[r - 1])
            std::abort();
    }
    if (table->titles.isEmpty())
        return 0;
    const auto again = TableFile::fromCsv(written(*table), &error);
    if (!again || again->titles != table->titles)
        std::abort();
    // A row whose values all lay beyond the titles is kept blank; written out, it is a blank line.
    QList<QStringList> rows;
    for (const TableFile::Row &row : table->rows) {
        if (!isBlank(row))
            rows.append(row.toList());
    }
    QList<QStringList> rowsAgain;
    for (const TableFile::Row &row : again->rows)
        rowsAgain.append(row.toList());
    if (rowsAgain != rows)
        std::abort();
    return 0;
}
