/*
 * Starts the program, feeds it its input, waits for it to end and gives back its exit code and
 * output.
 */
#include "SqueezoProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

QString SqueezoProcess::program()
{
    return QString::fromUtf8(SQUEEZO_PROGRAM);
}

QString SqueezoProcess::copyInto(const QString &folder)
{
    const QString copy = QDir(folder).filePath(u"Squeezo"_s);
    // QFile::copy does not overwrite, so a copy already there gives an empty path too.
    return QFile::copy(program(), copy) ? copy : QString();
}

SqueezoProcess::Result SqueezoProcess::run(const QString &program, const QStringList &args, const QByteArray &input,
                                           const QProcessEnvironment &env, const std::function<void()> &inChild)
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(program, args);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    // A crash or a kill gives the same default Result as a failed start: exit code -1 and no
    // output.
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}
