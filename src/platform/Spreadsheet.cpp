/*
 * Finds a program for workbooks in two stages: the desktop's default through xdg-open, else the
 * first known program on the path. The search runs anew on each call, and functions set as a
 * replacement come before it.
 */
#include "Spreadsheet.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString WorkbookType = u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s;

Spreadsheet::Program &replacement()
{
    static Spreadsheet::Program program;
    return program;
}

// The desktop's own choice for workbooks, as xdg-mime tells it.
bool hasDesktopDefault()
{
    if (QStandardPaths::findExecutable(u"xdg-mime"_s).isEmpty()
        || QStandardPaths::findExecutable(u"xdg-open"_s).isEmpty())
        return false;
    QProcess query;
    query.start(u"xdg-mime"_s, {u"query"_s, u"default"_s, WorkbookType});
    // Blocks the caller for up to five seconds; a query that fails or takes longer counts as no
    // default.
    if (!query.waitForFinished(5000) || query.exitCode() != 0)
        return false;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

// A spreadsheet program on the path, when the desktop names none.
QString knownProgram()
{
    for (const QString &name : {u"libreoffice"_s, u"localc"_s, u"soffice"_s, u"gnumeric"_s, u"et"_s}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace

namespace Spreadsheet {

bool available()
{
    // Each function is tested by itself, so a replacement that sets only one leaves the other to
    // the desktop.
    if (replacement().available)
        return replacement().available();
    return hasDesktopDefault() || !knownProgram().isEmpty();
}

bool open(const QString &file)
{
    if (replacement().open)
        return replacement().open(file);
    if (hasDesktopDefault())
        return QProcess::startDetached(u"xdg-open"_s, {file});
    const QString program = knownProgram();
    QStringList arguments{file};
    // These two launchers serve the whole office suite, so they are told to use Calc;
    // /usr/bin/localc matches neither ending and gets only the file.
    if (program.endsWith(u"/libreoffice"_s) || program.endsWith(u"/soffice"_s))
        arguments.prepend(u"--calc"_s);
    return !program.isEmpty() && QProcess::startDetached(program, arguments);
}

void setProgram(Program program)
{
    replacement() = std::move(program);
}

} // namespace Spreadsheet
