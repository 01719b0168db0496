#include "app/Application.h"
#include "app/CommandLine.h"
#include "platform/ShopFolder.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Without TZ, glibc looks at /etc/localtime again for every local date read from the database.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    if (argc > 1 && std::strncmp(argv[1], "--", 2) == 0) {
        // The command-line forms need no display.
        QCoreApplication cli(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runCommandLine(cli.arguments(), ShopFolder::ofThisProgram(), out, err).value_or(2);
    }
    return runRentavo(argc, argv);
}
