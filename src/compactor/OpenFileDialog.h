#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace squeezo {

// The platform's file-open dialog, reached through one function that tests can replace.
class OpenFileDialog
{
public:
    // Returns the chosen file's full path, or an empty text when the dialog was cancelled.
    using Chooser = std::function<QString(QWidget *parent, const QString &folder, const QString &filter)>;

    static QString choose(QWidget *parent, const QString &folder, const QString &filter);
    // Replaces the dialog (an empty chooser restores it); returns the previous chooser.
    static Chooser setChooser(Chooser chooser);

private:
    static Chooser &current();
};

} // namespace squeezo
