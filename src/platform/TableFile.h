#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A table the operator brings from elsewhere: a CSV text (UTF-8 or GBK, told apart by its bytes) or
// the first sheet of an .xlsx workbook. The first row that is not empty gives the titles; empty rows
// are left out; every row holds as many cells as there are titles.
namespace TableFile {

struct Table
{
    QStringList titles;
    QList<QStringList> rows;
    QList<int> lines;     // the line (CSV) or row (sheet) number of each row, as the operator sees it
    QString format;       // "UTF-8", "GBK" or "xlsx"
};

// Chooses the reader by the file's ending (.xlsx, anything else is taken for CSV).
std::optional<Table> read(const QString &file, QString *error);

// The text of CSV bytes: UTF-8 (with or without its mark) when they are valid UTF-8, else GBK;
// encoding is set to the one used.
QString decoded(const QByteArray &bytes, QString *encoding);
// The rows of a CSV text: separated by commas (or by tabs when the first line has more tabs than
// commas), quoted cells may hold separators, line breaks and doubled quotes.
QList<QStringList> csvRows(const QString &text);

} // namespace TableFile
