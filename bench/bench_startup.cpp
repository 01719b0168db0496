// Time from launch to the login window shown (beside a bare Qt dialog's, bench_bare_dialog), to the
// connection open, and from 登录 to the main window shown, on an installation folder (de.ini and its
// data file), e.g. one filled by generate_data. Both programs are started several times in turn, timed
// from the moment they are launched on the monotonic clock; the medians are shown.
//
//   xvfb-run -a bench_startup [--runs N] FOLDER [ADMIN PASSWORD]
#include "app/Application.h"
#include "app/MUt.h"
#include "system/LgUt.h"

#include "support/BenchSupport.h"
#include "support/LaunchClock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextStream>


using namespace Qt::StringLiterals;

namespace {

// One start of the program on the folder, as Rentavo starts: the window first, then the connection and
// the main window; then the login.
int startOnce(QApplication &app, const QString &folder, const QString &password)
{
    prepareApplication(app);
    QTextStream out(stdout);
    TLgFm login(folder + u"/de.ini"_s);
    Bench::FirstPaint painted(&login);
    TMFm *main = nullptr;
    double connectedAt = -1;
    showLoginThenConnect(login, [&] {
        main = new TMFm;
        connectedAt = Bench::secondsSinceLaunch();
    });
    while (!main)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    out << "login window shown: " << QString::number(painted.at, 'f', 4) << " s\n";
    out << "connection open: " << QString::number(connectedAt, 'f', 4) << " s\n";
    QElapsedTimer timer;
    timer.start();
    if (!password.isEmpty())
        login.findChild<QLineEdit *>()->setText(password);
    if (!login.login())
        return 1;
    main->showForOperator();
    QApplication::processEvents();
    out << "main window shown: " << QString::number(timer.nsecsElapsed() / 1e9, 'f', 4) << " s\n";
    return 0;
}

// The seconds a child wrote after "what: ", or -1.
double figure(const QString &output, const QString &what)
{
    const QRegularExpression line(QRegularExpression::escape(what) + u": ([0-9.]+) s"_s);
    const QRegularExpressionMatch match = line.match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(u"folder"_s, u"installation folder"_s);
    parser.addPositionalArgument(u"password"_s, u"administrator password"_s, u"[password]"_s);
    parser.addOption({u"runs"_s, u"starts of each program (the median is shown)"_s, u"N"_s, u"7"_s});
    parser.addOption({u"once"_s, u"start once and print the times (what each run does)"_s});
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        parser.showHelp(2);
    if (parser.isSet(u"once"_s))
        return startOnce(app, arguments[0], arguments.value(1));

    // Each run starts a bare Qt dialog and the program in turn, so that both meet the same machine.
    QTextStream out(stdout);
    const QString self = QCoreApplication::applicationFilePath();
    const QString bareDialog = QCoreApplication::applicationDirPath() + u"/bench_bare_dialog"_s;
    QList<double> shown, bare, connected, mainShown;
    for (int run = 0; run < qMax(1, parser.value(u"runs"_s).toInt()); ++run) {
        bare.append(figure(Bench::launch(bareDialog, {}), u"bare dialog shown"_s));
        const QString own = Bench::launch(self, QStringList{u"--once"_s} + arguments);
        shown.append(figure(own, u"login window shown"_s));
        connected.append(figure(own, u"connection open"_s));
        mainShown.append(figure(own, u"main window shown"_s));
        out << "run " << run + 1 << ": login window shown " << QString::number(shown.last(), 'f', 3)
            << " s, bare dialog " << QString::number(bare.last(), 'f', 3) << " s, ratio "
            << QString::number(shown.last() / bare.last(), 'f', 2) << Qt::endl;
    }
    out << "\nmedians of " << shown.size() << " runs, seconds from launch\n";
    out << "login window shown: " << QString::number(Bench::median(shown), 'f', 3) << "\n";
    out << "bare Qt dialog:     " << QString::number(Bench::median(bare), 'f', 3) << " (reference, the same widgets)\n";
    out << "ratio shown/bare:   " << QString::number(Bench::median(shown) / Bench::median(bare), 'f', 2) << "\n";
    out << "connection open:    " << QString::number(Bench::median(connected), 'f', 3) << " (the window is shown before it)\n";
    out << "main window shown:  " << QString::number(Bench::median(mainShown), 'f', 3) << " after 登录\n";
    return 0;
}
