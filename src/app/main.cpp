#include "core/Application.h"
#include "core/CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strncmp(argv[1], "--", 2) == 0) {
        // The command-line forms need no display.
        QCoreApplication cli(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runCommandLine(cli.arguments(), QCoreApplication::applicationDirPath(), out, err).value_or(2);
    }
    return runRentavo(argc, argv);
}
