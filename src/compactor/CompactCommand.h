#pragma once

#include <QString>

namespace squeezo {

// The unattended form, "Squeezo --compact FILE": prints "成功!" or "失败!" and gives the exit code.
// The password comes from standard input when a line is given there, else from the settings; never
// from the command line, where other users could read it.
class CompactCommand
{
public:
    explicit CompactCommand(QString settingsFolder);

    int run(const QString &file) const;

private:
    QString password() const;
    static QString passwordFromInput();

    QString m_settingsFolder;
};

} // namespace squeezo
