/*
 * Builds the open and save dialogs on the heap and runs both through one helper that turns the
 * outcome into a path.
 */
#include "FileChoice.h"

#include "platform/Modal.h"

#include <QDir>
#include <QFileDialog>

namespace {

QString chosenIn(QFileDialog *dialog)
{
    // Filled by the lambda; stays empty when the dialog closes without emitting fileSelected.
    QString chosen;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&chosen](const QString &file) { chosen = file; });
    Modal::showModal(dialog);
    return chosen;
}

} // namespace

QString chooseFileToOpen(QWidget *parent, const QString &caption, const QString &filter)
{
    auto *dialog = new QFileDialog(parent, caption, QString(), filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return chosenIn(dialog);
}

QString chooseFileToSave(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix,
                         const QString &suggestedName)
{
    auto *dialog = new QFileDialog(parent, caption, QDir::homePath(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Qt adds it only to a name without a suffix: with "xlsx", "list" becomes "list.xlsx".
    dialog->setDefaultSuffix(suffix);
    if (!suggestedName.isEmpty())
        dialog->selectFile(suggestedName);
    return chosenIn(dialog);
}
