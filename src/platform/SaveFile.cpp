/*
 * Runs a save dialog through Modal::showModal and returns what its fileSelected signal delivered.
 */
#include "SaveFile.h"

#include "platform/Modal.h"

#include <QDir>
#include <QFileDialog>

QString chooseFileToSave(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix,
                         const QString &suggestedName)
{
    auto *dialog = new QFileDialog(parent, caption, QDir::homePath(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(suffix);
    if (!suggestedName.isEmpty())
        dialog->selectFile(suggestedName);
    QString chosen;
    // The lambda writes to a local by reference, so the dialog must be done with before this
    // function returns.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&chosen](const QString &file) { chosen = file; });
    Modal::showModal(dialog);
    return chosen;
}
