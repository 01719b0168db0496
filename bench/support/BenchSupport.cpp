#include "BenchSupport.h"

#include "core/Installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace Bench {

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

QList<double> rawToolSeconds(const QString &file, const QString &key, const QStringList &statements, int runs)
{
    QString script = u"PRAGMA key='"_s + key + u"';\nPRAGMA cache_size=-65536;\n"
                     "select count(*) from sqlite_master;\n.output /dev/null\n.timer on\n"_s;
    for (const QString &s : statements) {
        for (int i = 0; i < runs; ++i)
            script += s + u";\n"_s;
    }
    QProcess tool;
    tool.start(u"sqlcipher"_s, {file});
    tool.write(script.toUtf8());
    tool.closeWriteChannel();
    tool.waitForFinished(600000);
    const QString output = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    static const QRegularExpression runTime(u"Run Time: real ([0-9.]+)"_s);
    QList<double> times;
    for (auto it = runTime.globalMatch(output); it.hasNext();)
        times.append(it.next().captured(1).toDouble());
    if (times.size() != statements.size() * runs)
        QTextStream(stdout) << "sqlcipher said: " << output.left(2000) << Qt::endl;
    return times;
}

QList<std::pair<double, double>> coldAndWarm(const QList<double> &times)
{
    QList<std::pair<double, double>> pairs;
    for (qsizetype i = 0; i + 1 < times.size(); i += 2)
        pairs.append({times[i], times[i + 1]});
    return pairs;
}

bool setUpInstallation(const QString &folder, const QString &key)
{
    QDir().mkpath(folder);
    QFile defaults(folder + u"/defaults.ini"_s);
    if (!defaults.open(QIODevice::WriteOnly))
        return false;
    defaults.write("[install]\nDatabasePassword=" + key.toUtf8() + "\nDefaultAdminPassword=8888\n"
                   "InitialMemberPassword=8888\n");
    defaults.close();
    QString report;
    if (!Installation::setUp(folder, &report)) {
        QTextStream(stdout) << report << Qt::endl;
        return false;
    }
    return true;
}

bool generateData(const QStringList &arguments)
{
    return QProcess::execute(QCoreApplication::applicationDirPath() + u"/generate_data"_s, arguments) == 0;
}

} // namespace Bench
