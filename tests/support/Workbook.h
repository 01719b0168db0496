#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// A workbook the program wrote, read back from its zip (with the unzip tool): the first sheet's
// cells, their kinds and the column widths.
class Workbook
{
public:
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
