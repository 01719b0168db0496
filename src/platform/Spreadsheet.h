#pragma once

#include <QString>
#include <functional>

// The desktop's spreadsheet program: whether there is one, and opening a workbook with it. Tests put
// their own in its place.
namespace Spreadsheet {

bool available();
// Starts the program on the file without waiting for it; false when it could not be started.
bool open(const QString &file);

struct Program
{
    std::function<bool()> available;
    std::function<bool(const QString &)> open;
};
// Test hook: while set, the given functions answer instead of the desktop.
void setProgram(Program program);

} // namespace Spreadsheet
