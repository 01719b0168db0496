/*
 * Asks for one amount in a modal dialog and hands the result back as text. ask() connects to
 * amountEntered, shows the dialog and returns what the signal delivered; confirm() emits the
 * signal before it accepts. Cancelling, or confirming an empty box, emits nothing, so the caller
 * gets no value.
 */
#include "AmountEntry.h"

#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/Money.h"
#include "platform/NumberEdit.h"
#include "platform/WindowKeys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AmountEntryWindow::AmountEntryWindow(const QString &caption, const QString &label,
                                     const QString &current, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(caption);
    buildUi(label, current);
}

void AmountEntryWindow::buildUi(const QString &label, const QString &current)
{
    m_amount = new NumberEdit(NumberEdit::Kind::Decimal, this);
    m_amount->setObjectName(label);
    m_amount->setText(current);
    // With the old amount selected, the first key typed replaces it.
    m_amount->selectAll();
    auto *ok = new QPushButton(u"确定"_s, this);
    auto *cancel = new QPushButton(u"取消"_s, this);
    WindowKeys::apply(this, {.main = ok, .cancel = cancel});
    connect(ok, &QPushButton::clicked, this, &AmountEntryWindow::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(label, this));
    row->addWidget(m_amount);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

void AmountEntryWindow::confirm()
{
    const QString text = m_amount->text().trimmed();
    // The box lets a second point through; such a text is no amount and is not taken.
    const std::optional<Money> amount = m_amount->money();
    // An unreadable text keeps the dialog open; an empty one goes on to accept() without a signal.
    if (!text.isEmpty() && !amount) {
        Messages::error(this, u"\"%1\" 不是有效的金额!"_s.arg(text));
        return;
    }
    if (amount)
        Q_EMIT amountEntered(amount->toString());
    accept();
}

std::optional<QString> AmountEntryWindow::ask(AmountEntryWindow *dialog)
{
    std::optional<QString> entered;
    // The lambda writes to a local variable by reference, which holds because the dialog has
    // closed by the time showModal() returns.
    connect(dialog, &AmountEntryWindow::amountEntered, dialog, [&entered](const QString &amount) { entered = amount; });
    Modal::showModal(dialog);
    return entered;
}
