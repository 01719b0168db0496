#pragma once

#include <QString>

class QWidget;

// Asks where to save a new file, in the file dialog shown as a modal window (so that tests answer it);
// the chosen file, ending in the suffix, or empty when none was chosen. The dialog starts in the home
// folder with the suggested name.
QString chooseFileToSave(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix,
                         const QString &suggestedName = {});
