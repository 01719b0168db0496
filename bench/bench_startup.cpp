// Time from process start to the login window shown (beside a bare Qt dialog's, bench_bare_dialog), to
// the connection open, and from 登录 to the main window shown, on an installation folder (de.ini and its
// data file), e.g. one filled by generate_data.
//
//   xvfb-run -a bench_startup FOLDER [ADMIN PASSWORD]
#include "app/Application.h"
#include "core/LgUt.h"
#include "app/MUt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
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

// The reference run beside this one: bench_bare_dialog, from the same folder.
double bareDialogSeconds()
{
    QProcess bare;
    bare.start(QCoreApplication::applicationDirPath() + u"/bench_bare_dialog"_s, QStringList{});
    if (!bare.waitForFinished(30000))
        return -1;
    return QString::fromUtf8(bare.readAllStandardOutput()).section(u':', 1).section(u's', 0, 0).trimmed().toDouble();
}

// Notes the moment of the watched window's first paint.
class FirstPaint : public QObject
{
public:
    double at = -1;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && at < 0)
            at = secondsSinceProcessStart();
        return false;
    }
};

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
    // As Rentavo starts: the window first, then the connection and the main window.
    TLgFm login(QString::fromLocal8Bit(argv[1]) + u"/de.ini"_s);
    FirstPaint painted;
    login.installEventFilter(&painted);
    TMFm *main = nullptr;
    double connectedAt = -1;
    showLoginThenConnect(login, [&] {
        main = new TMFm;
        connectedAt = secondsSinceProcessStart();
    });
    while (!main)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double shownAt = painted.at;
    const double bare = bareDialogSeconds();
    out << "login window shown: " << shownAt << " s after process start\n";
    out << "connection open:    " << connectedAt << " s after process start (main window made)\n";
    out << "bare Qt dialog:     " << bare << " s after process start (reference, own process)\n";
    out << "ratio shown/bare:   " << QString::number(shownAt / bare, 'f', 2) << "\n";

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
