#pragma once

#include <QEvent>
#include <QFile>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <time.h>
#include <unistd.h>

// Start-up timing shared by bench_startup and the bare dialog it compares with (which links nothing
// but Qt, so it is kept here, in a header). A program started by launch() learns the moment its
// parent started it, on the monotonic clock.
namespace Bench {

inline const char *const LaunchedAt = "RENTAVO_BENCH_LAUNCHED_NS";

inline qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Seconds since this process was launched: by launch() when it was, else since the kernel started
// it (clock-tick resolution, 10 ms).
inline double secondsSinceLaunch()
{
    bool given = false;
    const qint64 launchedAt = qEnvironmentVariable(LaunchedAt).toLongLong(&given);
    if (given)
        return double(monotonicNs() - launchedAt) / 1e9;
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    const double startedAt = fields.value(21).toDouble() / double(sysconf(_SC_CLK_TCK));
    return uptime.readAll().split(' ').value(0).toDouble() - startedAt;
}

// Notes the moment of a window's first paint (as it starts), in seconds since launch.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QObject *window) { window->installEventFilter(this); }

    double at = -1;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && at < 0)
            at = secondsSinceLaunch();
        return false;
    }
};

// Starts a program with its launch moment passed on, waits for it to end and returns what it wrote.
inline QString launch(const QString &program, const QStringList &arguments)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(LaunchedAt), QString::number(monotonicNs()));
    child.setProcessEnvironment(environment);
    child.start(program, arguments);
    child.waitForFinished(120000);
    return QString::fromUtf8(child.readAllStandardOutput());
}

} // namespace Bench
