#pragma once

#include <QString>

class QWidget;

// The file dialogs of the program, each shown as a modal window (so that tests answer it).

// An existing file to open, of the filter's kinds; empty when none was chosen.
QString chooseFileToOpen(QWidget *parent, const QString &caption, const QString &filter);

// Where to save a new file: the chosen file, ending in the suffix, or empty when none was chosen. The
// dialog starts in the home folder with the suggested name.
QString chooseFileToSave(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix,
                         const QString &suggestedName = {});
