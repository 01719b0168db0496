#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// Runs the Squeezo program as its own process, the way a nightly job does.
class SqueezoProcess
{
public:
    struct Result
    {
        int exitCode = -1;
        QString output;
    };

    // The built program, or a copy of it in `folder` (beside which it looks for its settings).
    static QString program();
    static QString copyInto(const QString &folder);

    // Runs `program` with `args`; `input` is written to its standard input, which is then closed.
    // `inChild` runs in the new process just before the program starts.
    static Result run(const QString &program, const QStringList &args, const QByteArray &input,
                      const QProcessEnvironment &env, const std::function<void()> &inChild = {});
};
