#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A table the operator brings from elsewhere: a CSV text (UTF-8 or GBK, told apart by its bytes) or
// the first sheet of an .xlsx workbook. The first row that is not empty gives the titles; empty rows
// are left out; a row keeps no more cells than there are titles.
namespace TableFile {

// The largest file read: a shop's lists are thousands of rows, not millions. A file beyond one of
// these is refused as a whole, with the limit named.
constexpr qint64 MaxFileBytes = 20 * 1024 * 1024;
constexpr int MaxRows = 50000;
constexpr int MaxColumns = 100;
// The columns a sheet can have at all: A to XFD.
constexpr int SheetColumns = 16384;

// Texts kept one after the other in one string, with where each ends: a row of cells costs little
// more than its text, however many short cells it has.
class TextList
{
public:
    TextList() = default;
    TextList(const QStringList &texts);   // implicit: a row written out by hand is a row

    qsizetype size() const { return m_ends.size(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    // The text at i; empty beyond the end.
    QString value(qsizetype i) const;
    QStringList toList() const;
    void append(QStringView text);
    qsizetype textSize() const { return m_text.size(); }

private:
    QString m_text;
    QList<int> m_ends;
};

using Row = TextList;

struct Table
{
    QStringList titles;
    QList<Row> rows;      // a row shorter than the titles is empty in the cells it lacks
    QList<int> lines;     // the line (CSV) or row (sheet) number of each row, as the operator sees it
    QString format;       // "UTF-8", "GBK" or "xlsx"
};

// Reads a regular file (no device, pipe or folder, nothing beyond MaxFileBytes), choosing the reader
// by its ending (.xlsx; anything else is taken for CSV). Nothing, with error saying why in the
// operator's words, when it cannot be read or passes a limit.
std::optional<Table> read(const QString &file, QString *error);
// The same on bytes already read.
std::optional<Table> fromCsv(QByteArray bytes, QString *error);
std::optional<Table> fromWorkbook(QByteArray bytes, QString *error);

// The text of CSV bytes: UTF-8 (with or without its mark) when they are valid UTF-8, else GBK;
// encoding is set to the one used.
QString decoded(const QByteArray &bytes, QString *encoding);

} // namespace TableFile
