/*
 * Runs one compaction without a window and returns 0 or 1 as the exit code. The password is
 * settled first, from input or else from the settings. Messages then go to standard output until
 * the compaction ends and the earlier handler is back.
 */
#include "CompactCommand.h"

#include "CompactRoutine.h"
#include "SqueezoMessages.h"
#include "SqueezoSettings.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <utility>

namespace squeezo {

CompactCommand::CompactCommand(QString settingsFolder)
    : m_settingsFolder(std::move(settingsFolder))
{
}

int CompactCommand::run(const QString &file) const
{
    const QString pass = password();
    const Messages::Handler previous = Messages::setHandler([](const QString &text) {
        std::fputs(text.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
    const bool compacted = compactAccess(file, pass);
    Messages::setHandler(previous);
    return compacted ? 0 : 1;
}

QString CompactCommand::password() const
{
    // An empty first line counts as no password given, just like a terminal or the end of input.
    const QString given = passwordFromInput();
    return given.isEmpty() ? SqueezoSettings(m_settingsFolder).password() : given;
}

// Only the first line is read; a terminal is never asked, so a nightly job cannot hang on it.
QString CompactCommand::passwordFromInput()
{
    if (::isatty(STDIN_FILENO))
        return QString();
    std::string line;
    std::getline(std::cin, line);
    // Input with CRLF line endings leaves a carriage return behind: "abc\r" becomes "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace squeezo
