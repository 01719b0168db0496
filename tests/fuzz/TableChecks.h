#pragma once

#include "platform/TableFile.h"

#include <cstdlib>

// What every table read from a file holds, whatever the file: within the limits, titles without a
// blank one at the end, rows no wider than the titles, a line for every row.
inline void checkTable(const TableFile::Table &table)
{
    if (table.titles.size() > TableFile::MaxColumns || table.rows.size() > TableFile::MaxRows
        || table.rows.size() != table.lines.size())
        std::abort();
    if (!table.titles.isEmpty() && table.titles.last().isEmpty())
        std::abort();
    if (table.titles.isEmpty() && !table.rows.isEmpty())
        std::abort();
    for (const TableFile::Row &row : table.rows) {
        if (row.size() > table.titles.size())
            std::abort();
    }
}
