/*
 * Runs the window that adds money to a member card or takes it off. Enter in the card box calls
 * findMember, which fills the read-only member boxes; ChongZhi then books against the card shown
 * there, not against the text in the entry box. The sign comes from a check box and is joined to
 * the typed amount in signedText, which serves the preview label, the error message and the
 * booking. A successful booking closes the window, a failed one leaves it open with its values and
 * with m_attempt.
 */
#include "HyChongZhiUt.h"

#include "bookings/TopUpBooking.h"
#include "core/MemberCard.h"
#include "core/Session.h"
#include "platform/CloseQuestion.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Money.h"
#include "platform/NumberEdit.h"
#include "platform/WindowKeys.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

THyChongZhiFm::THyChongZhiFm(QWidget *parent)
    : QDialog(parent)
{
    // Closing deletes the window together with m_attempt, so the close question depends on whether
    // that attempt is still unsettled.
    CloseQuestion::install(this, [this] { return m_attempt.isUnsettled(); }, Booking::CloseUnsettledText);
    setAttribute(Qt::WA_DeleteOnClose);
    buildUi();
}

// Read-only, because these boxes show what findMember read from the card and ChongZhi takes the
// card number and name from them.
QLineEdit *THyChongZhiFm::addShown(const QString &name)
{
    auto *line = new QLineEdit(this);
    line->setObjectName(name);
    line->setReadOnly(true);
    return line;
}

void THyChongZhiFm::buildUi()
{
    setWindowTitle(u"会员充值"_s);
    m_cardEntry = new QLineEdit(this);
    m_cardEntry->setObjectName(u"卡号"_s);

    m_card = addShown(u"会员卡号"_s);
    m_name = addShown(u"姓名"_s);
    m_balance = addShown(u"卡内金额"_s);
    auto *member = new QGroupBox(u"会员信息:"_s, this);
    auto *memberForm = new QFormLayout(member);
    memberForm->addRow(u"会员卡号"_s, m_card);
    memberForm->addRow(u"姓名"_s, m_name);
    memberForm->addRow(u"卡内金额"_s, m_balance);

    m_amount = new NumberEdit(NumberEdit::Kind::Decimal, this);
    m_amount->setObjectName(u"充值金额"_s);
    m_negative = new QCheckBox(u"充负数"_s, this);
    m_signedAmount = new QLabel(this);
    m_signedAmount->setObjectName(u"金额显示"_s);
    // Both the amount and the tick change the signed text, so both signals refresh the label; the
    // slot ignores their arguments.
    connect(m_amount, &QLineEdit::textChanged, this, &THyChongZhiFm::showSignedAmount);
    connect(m_negative, &QCheckBox::toggled, this, &THyChongZhiFm::showSignedAmount);
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(m_amount);
    amountRow->addWidget(m_negative);
    amountRow->addWidget(m_signedAmount, 1);
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(u"说明"_s);
    m_note->setTabChangesFocus(true);

    auto *form = new QFormLayout;
    form->addRow(u"卡号:"_s, m_cardEntry);
    form->addRow(member);
    form->addRow(u"充值金额"_s, amountRow);
    form->addRow(u"说明"_s, m_note);

    auto *topUp = new QPushButton(u"充值"_s, this);
    auto *close = new QPushButton(u"关闭"_s, this);
    connect(topUp, &QPushButton::clicked, this, &THyChongZhiFm::ChongZhi);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(topUp);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(400, 400);
    // Enter in 卡号 looks the card up; Enter in the amount (the last box) tops up.
    WindowKeys::apply(this, {.main = topUp, .cancel = close, .actions = {{m_cardEntry, [this] { findMember(); }}}});
}

void THyChongZhiFm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The cast gives the list a single element type; NumberEdit pointers beside QLineEdit pointers
    // would not compile.
    for (QLineEdit *line : {m_cardEntry, m_card, m_name, m_balance, static_cast<QLineEdit *>(m_amount)})
        line->clear();
    // Comes after the boxes, because clearing a filled amount runs showSignedAmount, which with
    // 充负数 ticked would leave a lone "-" in the label.
    m_signedAmount->clear();
    m_note->clear();
    m_cardEntry->setFocus();
}

// With 50 in the box this gives "50", or "-50" when 充负数 is ticked. The text is not checked here;
// an empty box with the tick gives "-".
QString THyChongZhiFm::signedText() const
{
    return (m_negative->isChecked() ? u"-"_s : QString()) + m_amount->text();
}

void THyChongZhiFm::showSignedAmount()
{
    m_signedAmount->setText(signedText());
}

void THyChongZhiFm::findMember()
{
    if (m_cardEntry->text().trimmed().isEmpty())
        return;
    QString error;
    // An empty result has two meanings, told apart by the error text: empty when no card matches,
    // filled when the lookup itself failed.
    const std::optional<MemberCard> member = MemberCard::find(Session::db(), m_cardEntry->text(), &error);
    if (!member) {
        if (error.isEmpty())
            Messages::inform(this, u"没有找到,请检查收入的是否正确!"_s);
        else
            Messages::error(this, error);
        return;
    }
    // The number comes from the row found, not from the entry box, and is the one ChongZhi books
    // against.
    m_card->setText(member->cardNumber);
    m_name->setText(member->name);
    m_balance->setText(member->balance.toString());
    m_amount->setFocus();
}

bool THyChongZhiFm::ChongZhi()
{
    // No member has been looked up yet, so there is nothing to top up; this ends without a
    // message.
    if (m_card->text().isEmpty())
        return false;
    // The box holds no sign: a deduction is a tick of 充负数, never a pasted "-".
    const std::optional<Money> entered = m_amount->money();
    // An entry of 50 with the tick becomes 0 - 50 = -50. An amount that cannot be read stays empty
    // and is not dereferenced, as the test for it comes first.
    const auto amount = entered && m_negative->isChecked() ? Money().minus(*entered) : entered;
    if (!amount) {
        Messages::warn(this, u"\""_s + signedText() + u"\" 不是正确的金额!"_s);
        return false;
    }
    // Carries the amount twice: as a number, and as the text typed with its sign. The struct is
    // not const because the attempt key is filled in later.
    TopUpBooking::TopUp topUp{.cardNumber = m_card->text(),
                                    .memberName = m_name->text(),
                                    .amount = *amount,
                                    .amountText = signedText(),
                                    .note = m_note->toPlainText(),
                                    .operatorName = Session::operatorName(),
                                    .moment = Clock::now()};
    const Booking::Result<std::optional<Money>> booked = Booking::once<std::optional<Money>>(
        m_attempt, Session::db, [&](const QSqlDatabase &db, const QString &key) {
            // The key is known only once the booking calls back, so it is set here, before the row
            // is booked.
            topUp.attemptKey = key;
            return TopUpBooking::book(db, topUp);
        });
    // The window stays open with its boxes untouched, and the next press uses the same m_attempt.
    if (!booked.ok()) {
        Messages::tellWhyNot(this, Booking::isNotice(booked.failure()), booked.failure().text);
        return false;
    }
    // The value is itself optional: a booking can succeed without returning a balance, and then
    // the box keeps the one read before.
    if (booked.value())
        m_balance->setText(booked.value()->toString());
    Messages::inform(this, Booking::doneText(booked.note()));
    // Accepting also deletes the window, by way of WA_DeleteOnClose, so it comes after the last
    // use of the boxes.
    accept();
    return true;
}

