/*
 * Asks for an item, a name, an amount and a note, and books them as one row in the table that the
 * setup names. 确定 runs QueDing, which checks the boxes and passes the amount to writeRow; the
 * dialog is accepted only once the row is written. writeRow books through Booking::once with
 * m_attempt, the same member that the close question looks at. The boxes are reset in showEvent,
 * not in the constructor.
 */
#include "CashEntry.h"

#include "bookings/CashBooking.h"
#include "core/Session.h"
#include "platform/CloseQuestion.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Money.h"
#include "platform/NumberEdit.h"
#include "platform/WindowKeys.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The largest whole amount a money column holds (ten-thousandths in a signed 64-bit count).
constexpr qint64 LargestAmount = std::numeric_limits<qint64>::max() / Money::Scale;

} // namespace

CashEntryWindow::CashEntryWindow(const CashEntrySetup &setup, QWidget *parent)
    : QDialog(parent)
    , m_setup(setup)
{
    // The check is handed over as a function because m_attempt changes long after the constructor
    // has run.
    CloseQuestion::install(this, [this] { return m_attempt.isUnsettled(); }, Booking::CloseUnsettledText);
    // Qt deletes the window once it closes, so it must be made with new and its pointer not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(setup.caption);
    buildUi();
}

void CashEntryWindow::buildUi()
{
    m_item = new QComboBox(this);
    m_item->setObjectName(u"项目"_s);
    m_item->setEditable(true);
    // A typed item can be booked without being added to the list that the box offers.
    m_item->setInsertPolicy(QComboBox::NoInsert);
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"姓名"_s);
    m_amount = new NumberEdit(NumberEdit::Kind::Whole, this);
    m_amount->setObjectName(u"金额"_s);
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(u"说明"_s);
    // Tab moves on to the next widget instead of putting a tab character into the note.
    m_note->setTabChangesFocus(true);

    auto *form = new QFormLayout;
    form->addRow(m_setup.itemLabel, m_item);
    form->addRow(u"姓名:"_s, m_name);
    form->addRow(u"金额"_s, m_amount);
    form->addRow(u"说明"_s, m_note);

    auto *ok = new QPushButton(u"确定"_s, this);
    auto *close = new QPushButton(u"关闭"_s, this);
    WindowKeys::apply(this, {.main = ok, .cancel = close});
    // When QueDing returns false the window stays open with the input as typed, ready to be
    // corrected.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (QueDing())
            accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(380, 300);
}

void CashEntryWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    IniData();
    m_item->setFocus();
}

void CashEntryWindow::IniData()
{
    m_name->clear();
    m_amount->clear();
    m_note->clear();
    m_item->clear();
    QSqlQuery q(Session::db());
    q.prepare(u"select 名称 from 收支类型 where 类型 = ?"_s);
    q.addBindValue(m_setup.itemKind);
    // After a failed query the loop below finds no row: the list stays empty, but an item can
    // still be typed.
    if (!q.exec())
        Messages::databaseError(this, q.lastError());
    while (q.next())
        m_item->addItem(q.value(0).toString());
    // Comes after the items are added, since the first item put into an empty combo box becomes
    // its current text. An empty preset therefore leaves the box blank instead of showing the
    // first item.
    m_item->setEditText(m_setup.presetItem);
}

bool CashEntryWindow::QueDing()
{
    const QString item = m_item->currentText().trimmed();
    if (m_setup.itemRequired && item.isEmpty()) {
        Messages::inform(this, u"选择项目!"_s);
        return false;
    }
    // The box takes digits only; a pasted text is checked here all the same.
    bool whole = false;
    // An empty text, "12.5" or a number beyond 64 bits leaves whole false.
    const qint64 amount = m_amount->text().toLongLong(&whole);
    // The upper bound keeps the multiplication in writeRow from overflowing: at ten-thousandths
    // 922337203685477 still fits and 922337203685478 does not.
    if (!whole || amount < 1 || amount > LargestAmount) {
        Messages::inform(this, u"请输入正确的金额!"_s);
        return false;
    }
    if (!writeRow(amount))
        return false;
    Messages::inform(this, u"完成!"_s);
    return true;
}

bool CashEntryWindow::writeRow(qint64 amount)
{
    // The amount is scaled to stored units first: 25 becomes 250000 ten-thousandths. QueDing must
    // have checked its range before.
    const CashBooking::Entry entry{m_setup.table, m_item->currentText().trimmed(),
                                   Money::fromStored(amount * Money::Scale), m_setup.nameColumn,
                                   m_name->text().trimmed(), m_note->toPlainText(), m_setup.fixedValues};
    // Read outside the lambda, so that every run of the lambda books the same time.
    const QDateTime moment = Clock::now();
    const Booking::Result<Booking::Done> entered =
        Booking::once<Booking::Done>(m_attempt, Session::db, [&](const QSqlDatabase &db, const QString &key) {
            return CashBooking::enter(db, entry, Session::operatorName(), moment, key);
        });
    // A booking that succeeded may still carry a note, which is shown before QueDing reports 完成!.
    if (!entered.ok())
        Messages::error(this, entered.failure().text);
    else if (!entered.note().isEmpty())
        Messages::inform(this, entered.note());
    return entered.ok();
}
