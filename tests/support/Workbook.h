#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// A workbook the program wrote, read back from its zip (with the unzip tool): the first sheet's
// cells, their kinds and the column widths. And workbooks written part by part, as a damaged or hostile
// file may hold them.
class Workbook
{
public:
    // A zip of the given parts (name inside the zip, bytes), each deflated; false when it could not be written.
    static bool writeParts(const QString &file, const QList<std::pair<QString, QByteArray>> &parts);
    // A workbook whose only part is its first sheet, holding sheetData inside <sheetData>.
    static bool writeSheet(const QString &file, const QByteArray &sheetData);

    enum class Kind { Number, Text, Boolean, Date };
    struct Cell
    {
        Kind kind;
        QString value;   // as stored: a number's or a date's serial number, a text
    };

    static std::optional<Workbook> read(const QString &file, QString *error);

    std::optional<Cell> cell(const QString &ref) const;
    // The values of one row (1-based) from column A on, "" for an empty cell.
    QStringList row(int row, int columns) const;
    int lastRow() const { return m_lastRow; }
    int lastColumn() const { return m_lastColumn; }
    // The width set for a column (1-based), 0 when none is set.
    double width(int column) const { return m_widths.value(column); }

private:
    QMap<QString, Cell> m_cells;
    QMap<int, double> m_widths;
    int m_lastRow = 0;
    int m_lastColumn = 0;
};
