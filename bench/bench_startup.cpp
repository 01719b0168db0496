// Time from process start to the login window shown, and from 登录 to the main window shown, on an
// installation folder (de.ini and its data file), e.g. one filled by generate_data.
//
//   xvfb-run -a bench_startup FOLDER [ADMIN PASSWORD]
#include "app/Application.h"
#include "core/LgUt.h"
#include "app/MUt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Seconds since this process was started by the kernel (clock-tick resolution).
double secondsSinceProcessStart()
{
    QFile stat(u"/proc/self/stat"_s);
    QFile uptime(u"/proc/uptime"_s);
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    const double startedAt = fields.value(21).toDouble() / double(sysconf(_SC_CLK_TCK));
    return uptime.readAll().split(' ').value(0).toDouble() - startedAt;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    prepareApplication(app);
    if (argc < 2) {
        QTextStream(stderr) << "usage: bench_startup FOLDER [PASSWORD]\n";
        return 2;
    }
    QTextStream out(stdout);
    out << "application ready:  " << secondsSinceProcessStart() << " s after process start\n";
    TLgFm login(QString::fromLocal8Bit(argv[1]) + u"/de.ini"_s);
    login.startUp();
    out << "connection open:    " << secondsSinceProcessStart() << " s after process start\n";
    auto *main = new TMFm;
    login.show();
    QApplication::processEvents();
    out << "login window shown: " << secondsSinceProcessStart() << " s after process start\n";

    QElapsedTimer timer;
    timer.start();
    if (argc > 2)
        login.findChild<QLineEdit *>()->setText(QString::fromLocal8Bit(argv[2]));
    if (!login.login())
        return 1;
    main->showForOperator();
    QApplication::processEvents();
    out << "main window shown:  " << timer.nsecsElapsed() / 1e9 << " s after 登录\n";
    return 0;
}
