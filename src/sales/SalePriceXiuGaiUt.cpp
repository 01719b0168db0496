/*
 * Asks for a new amount, starting from the current one, and returns it through the static ask.
 * XiuGaiAll checks the box and puts the amount into m_total, which stays empty on any other way
 * out, so a cancel cannot be mistaken for an amount.
 */
#include "SalePriceXiuGaiUt.h"

#include "platform/Messages.h"
#include "platform/Modal.h"
#include "platform/NumberEdit.h"
#include "platform/WindowKeys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TSalePriceXiuGaiFm::TSalePriceXiuGaiFm(Money current, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"请输入"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    buildUi(current);
}

std::optional<Money> TSalePriceXiuGaiFm::ask(Money current, QWidget *parent)
{
    // Shown modal, the dialog deletes itself on closing; the total is taken as it closes.
    std::optional<Money> total;
    auto *dialog = new TSalePriceXiuGaiFm(current, parent);
    connect(dialog, &QDialog::finished, dialog, [&total, dialog] { total = dialog->total(); });
    Modal::showModal(dialog);
    return total;
}

void TSalePriceXiuGaiFm::buildUi(Money current)
{
    m_box = new NumberEdit(NumberEdit::Kind::Decimal, this);
    m_box->setObjectName(u"修改价格"_s);
    m_box->setText(current.toString());
    // With the old amount selected, the first key typed replaces it.
    m_box->selectAll();
    auto *ok = new QPushButton(u"确定"_s, this);
    auto *cancel = new QPushButton(u"取消"_s, this);
    WindowKeys::apply(this, {.main = ok, .cancel = cancel});
    connect(ok, &QPushButton::clicked, this, &TSalePriceXiuGaiFm::XiuGaiAll);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"修改价格"_s, this));
    layout->addWidget(m_box);
    layout->addLayout(buttons);
}

void TSalePriceXiuGaiFm::XiuGaiAll()
{
    // An empty box is passed over without a message; a text that is no amount gets one. Both leave
    // the dialog open.
    if (m_box->text().trimmed().isEmpty())
        return;
    // The box takes digits and points only; two points or more than four decimals are refused here.
    const std::optional<Money> total = m_box->money();
    if (!total) {
        Messages::inform(this, u"请输入正确的金额!"_s);
        return;
    }
    // The order matters: accept emits finished, and the handler in ask reads total() right then,
    // so an amount set afterwards would be lost.
    m_total = total;
    accept();
}
