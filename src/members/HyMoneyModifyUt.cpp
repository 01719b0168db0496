/*
 * Takes a new balance and points total for the member being edited and hands them to the edit
 * window to store. The constructor fills both boxes from that window. QueDing() checks the texts,
 * passes the parsed values to saveWithMoney() and closes only when that returns true; QuXiao() has
 * the window discard its changes and then closes. m_edit is a plain pointer used up to that point,
 * so the edit window must outlive this dialog.
 */
#include "HyMoneyModifyUt.h"

#include "HyEditUt.h"
#include "platform/Messages.h"
#include "platform/NumberEdit.h"
#include "platform/WindowKeys.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

THyMoneyModifyFm::THyMoneyModifyFm(QWidget *parent, THyEditFm *edit)
    : QDialog(parent), m_edit(edit)
{
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
    m_balance->setText(edit->balance().toString());
    m_points->setText(QString::number(edit->points()));
}

void THyMoneyModifyFm::buildUi()
{
    setWindowTitle(u"会员-金额,积分"_s);
    m_balance = new NumberEdit(NumberEdit::Kind::SignedDecimal, this);
    m_balance->setObjectName(u"卡内金额"_s);
    m_balance->installEventFilter(this);
    m_points = new NumberEdit(NumberEdit::Kind::Whole, this);
    m_points->setObjectName(u"会员积分"_s);
    auto *form = new QFormLayout;
    form->addRow(u"卡内金额"_s, m_balance);
    form->addRow(u"积分:"_s, m_points);

    auto *ok = new QPushButton(u"确定"_s, this);
    auto *cancel = new QPushButton(u"取消"_s, this);
    WindowKeys::apply(this, {.main = ok, .cancel = cancel});
    connect(ok, &QPushButton::clicked, this, &THyMoneyModifyFm::QueDing);
    connect(cancel, &QPushButton::clicked, this, &THyMoneyModifyFm::QuXiao);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(280, 140);
}

// A click in the balance box selects all of it, so a new amount replaces the old one.
bool THyMoneyModifyFm::eventFilter(QObject *watched, QEvent *event)
{
    // The selection waits for the next turn of the event loop, because the box handles this
    // release only after the filter returns and could otherwise change the selection again.
    if (watched == m_balance && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, m_balance, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

bool THyMoneyModifyFm::QueDing()
{
    const QString balanceText = m_balance->text().trimmed();
    const QString pointsText = m_points->text().trimmed();
    if (balanceText.isEmpty() || pointsText.isEmpty()) {
        Messages::inform(this, u"填写数量!"_s);
        return false;
    }
    const auto balance = Money::parse(balanceText);
    bool whole = false;
    // "12.5" or a number beyond 64 bits leaves whole false, so the check below stops before
    // anything is saved.
    const qint64 points = pointsText.toLongLong(&whole);
    if (!balance || !whole) {
        Messages::inform(this, u"请填写正确的金额和积分!"_s);
        return false;
    }
    if (!m_edit->saveWithMoney(*balance, points))
        return false;
    accept();
    return true;
}

void THyMoneyModifyFm::QuXiao()
{
    m_edit->discardChanges();
    reject();
}
